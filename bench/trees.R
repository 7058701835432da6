# Time of the two tree builders (verbose off, no categories) against
# stats::hclust(as.dist(1 - index), method = "average") and the same call of
# fastcluster::hclust on the same matrix, measured in this one R process, with
# the peak memory of each call, at n = 500, 2000, 4000 and 8000 variables
# (TAVEX_BENCH_TREES_MAX lowers the largest n). Targets: similarity at most
# 1.5 times hclust's time and within 4 times fastcluster's, hierarchy at most
# 2.5 times hclust's, and at n = 8000 no more memory than hclust.
suppressPackageStartupMessages(library(tavex))
local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  here <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
  peers <- file.path(here, ".cache", "lib")
  if (dir.exists(peers)) .libPaths(c(.libPaths(), peers))
})
have_fastcluster <- requireNamespace("fastcluster", quietly = TRUE)
if (!have_fastcluster) cat("fastcluster is not installed: no comparison with it\n")
largest <- as.integer(Sys.getenv("TAVEX_BENCH_TREES_MAX", "8000"))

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
for (n in c(500L, 2000L, 4000L, 8000L)[c(500L, 2000L, 4000L, 8000L) <= largest]) {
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
  times <- if (n <= 500L) 5L else if (n <= 2000L) 3L else 1L
  for (case in list(list("similarity", "_tavex_similarity", similar, 1.5),
                    list("hierarchy", "_tavex_hierarchy", oriented, 2.5))) {
    index <- case[[3]]
    reference <- measure(function() stats::hclust(stats::as.dist(1 - index), "average"), times)
    fast <- if (have_fastcluster) {
      measure(function() fastcluster::hclust(stats::as.dist(1 - index), "average"), times)
    } else {
      c(seconds = NA_real_, peak_mib = NA_real_)
    }
    ours <- measure(run(case[[2]], index), times)
    # Peak is the growth of resident memory during the calls, so memory freed
    # earlier and reused does not count.
    cat(sprintf("n = %4d  %-10s %7.3f s  hclust %7.3f s  ratio %5.2f (target <= %.1f)  fastcluster %7.3f s  ratio %5.2f%s\n",
                n, case[[1]], ours[["seconds"]], reference[["seconds"]],
                ours[["seconds"]] / reference[["seconds"]], case[[4]], fast[["seconds"]],
                ours[["seconds"]] / fast[["seconds"]],
                if (case[[1]] == "similarity") " (target <= 4)" else ""))
    cat(sprintf("          %-10s peak %6.1f MiB  hclust %6.1f MiB  fastcluster %6.1f MiB%s\n",
                "", ours[["peak_mib"]], reference[["peak_mib"]], fast[["peak_mib"]],
                if (n == 8000L) "  (target: no more than hclust)" else ""))
  }
  rm(similar, oriented, counts, index)
}
