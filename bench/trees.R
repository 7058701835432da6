# Time of the two tree builders (verbose off, no categories) against
# stats::hclust(as.dist(1 - index), method = "average") on the same matrix,
# measured in this one R process, with the peak memory of each call.
suppressPackageStartupMessages(library(tavex))

# Resident memory in MiB: the current value and the peak since the last reset.
memory <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  if (!length(line)) return(NA_real_)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}
reset_peak <- function() try(writeLines("5", "/proc/self/clear_refs"), silent = TRUE)

# Median elapsed seconds of `times` runs, and the peak resident memory above
# the starting point during them.
measure <- function(f, times) {
  gc()
  reset_peak()
  base <- memory("VmRSS")
  secs <- vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], 0)
  c(seconds = stats::median(secs), peak_mib = memory("VmHWM") - base)
}

set.seed(20240501)
subjects <- 200L
for (n in c(500L, 2000L)) {
  data <- matrix(rbinom(subjects * n, 1L, runif(n, 0.1, 0.6)), subjects, n, byrow = TRUE)
  names <- paste0("v", seq_len(n))
  dimnames(data) <- list(paste0("s", seq_len(subjects)), names)
  # A similarity in 0..1 for the tree, and the share of the subjects of a that
  # also have b as an oriented index for the hierarchy.
  similar <- (suppressWarnings(stats::cor(data)) + 1) / 2
  similar[is.na(similar)] <- 0.5
  counts <- crossprod(data)
  oriented <- counts / pmax(diag(counts), 1)
  dimnames(similar) <- dimnames(oriented) <- list(names, names)
  weights <- as.double(colSums(data))
  none <- matrix(0, subjects, 0L)
  run <- function(routine, index) {
    function() .Call(routine, index, weights, none, data, FALSE, FALSE, FALSE, PACKAGE = "tavex")
  }
  times <- if (n <= 500L) 5L else 2L
  for (case in list(list("similarity", "_tavex_similarity", similar),
                    list("hierarchy", "_tavex_hierarchy", oriented))) {
    index <- case[[3]]
    reference <- measure(function() stats::hclust(stats::as.dist(1 - index), "average"), times)
    ours <- measure(run(case[[2]], index), times)
    # The target (at most 3 times hclust) is set at n = 2000; peak is the growth
    # of resident memory during the calls, so memory freed earlier and reused
    # does not count.
    cat(sprintf("n = %4d  %-10s %7.3f s  hclust %7.3f s  ratio %5.2f%s  peak %6.1f MiB (hclust %6.1f MiB)\n",
                n, case[[1]], ours[["seconds"]], reference[["seconds"]],
                ours[["seconds"]] / reference[["seconds"]],
                if (n == 2000L) "  (target <= 3)" else "", ours[["peak_mib"]],
                reference[["peak_mib"]]))
  }
}
