# Time of the two tree builders (verbose off, no categories, one thread: the
# trees run on one core, like hclust) against
# stats::hclust(as.dist(1 - index), method = "average") and the same call of
# fastcluster::hclust on the same matrix, measured in this one R process, with
# the peak memory of each call, at n = 4000 and 8000 variables
# (TAVEX_BENCH_TREES_MAX lowers the largest n), on three kinds of matrix made
# from a table of 200 subjects:
#   table    the similarity matrix of the 0/1 table (similarity_matrix()) for
#            the similarity tree, its implication matrix for the hierarchy;
#   cor      the correlation recipe: (cor + 1) / 2 for the similarity tree, the
#            share of the subjects of a that also have b for the hierarchy;
#   uniform  a uniform random symmetric matrix for both.
# Targets: similarity at most 1.5 times hclust's time and within 4 times
# fastcluster's, hierarchy at most 2.5 times hclust's, and at n = 8000 no more
# memory than hclust (on the correlation recipe). The cases at n = 8000 run
# one after the other, each matrix freed before the next is made.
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
# The 1-, 5- and 15-minute load averages, beside every figure: on a shared
# machine the times move with them.
load_average <- function() {
  if (!file.exists("/proc/loadavg")) return("unknown")
  paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " ")
}

# Median elapsed seconds of `times` runs, and the peak resident memory above
# the starting point during them.
measure <- function(f, times) {
  gc()
  reset_peak()
  base <- memory("VmRSS")
  secs <- vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], 0)
  c(seconds = stats::median(secs), peak_mib = memory("VmHWM") - base)
}

# An index matrix without the weights of its variables (so every tree weighs
# them 1, as hclust does), marked as one for the trees.
bare <- function(m, names) {
  attributes(m) <- list(dim = dim(m), dimnames = list(names, names))
  as_index_matrix(m)
}

# The index matrices of one kind: for the similarity tree and the hierarchy.
matrices <- function(kind, data) {
  n <- ncol(data)
  names <- colnames(data)
  switch(kind,
    table = list(similarity = bare(similarity_matrix(data), names),
                 hierarchy = bare(implication_matrix(data), names)),
    cor = {
      similar <- (suppressWarnings(stats::cor(data)) + 1) / 2
      similar[is.na(similar)] <- 0.5
      counts <- crossprod(data)
      list(similarity = bare(similar, names),
           hierarchy = bare(counts / pmax(diag(counts), 1), names))
    },
    uniform = {
      u <- matrix(stats::runif(n * n), n)
      u[lower.tri(u)] <- t(u)[lower.tri(u)]
      diag(u) <- 0
      u <- bare(u, names)
      list(similarity = u, hierarchy = u)
    })
}

old <- options(tavex.threads = 1L)
set.seed(20240501)
subjects <- 200L
for (n in c(4000L, 8000L)[c(4000L, 8000L) <= largest]) {
  data <- matrix(rbinom(subjects * n, 1L, runif(n, 0.1, 0.6)), subjects, n, byrow = TRUE)
  storage.mode(data) <- "double"
  dimnames(data) <- list(paste0("s", seq_len(subjects)), paste0("v", seq_len(n)))
  weights <- as.double(colSums(data))
  none <- matrix(0, subjects, 0L)
  run <- function(routine, index) {
    function() .Call(routine, index, weights, none, data, FALSE, FALSE, FALSE, PACKAGE = "tavex")
  }
  times <- if (n <= 4000L) 3L else 1L
  for (kind in c("table", "cor", "uniform")) {
    ms <- matrices(kind, data)
    for (case in list(list("similarity", "_tavex_similarity", 1.5),
                      list("hierarchy", "_tavex_hierarchy", 2.5))) {
      index <- ms[[case[[1]]]]
      reference <- measure(function() stats::hclust(stats::as.dist(1 - index), "average"), times)
      fast <- if (have_fastcluster) {
        measure(function() fastcluster::hclust(stats::as.dist(1 - index), "average"), times)
      } else {
        c(seconds = NA_real_, peak_mib = NA_real_)
      }
      ours <- measure(run(case[[2]], index), times)
      # Peak is the growth of resident memory during the calls, so memory freed
      # earlier and reused does not count.
      cat(sprintf("n = %4d  %-10s %-7s %7.3f s  hclust %7.3f s  ratio %5.2f (target <= %.1f)  fastcluster %7.3f s  ratio %5.2f%s  load %s\n",
                  n, case[[1]], kind, ours[["seconds"]], reference[["seconds"]],
                  ours[["seconds"]] / reference[["seconds"]], case[[3]], fast[["seconds"]],
                  ours[["seconds"]] / fast[["seconds"]],
                  if (case[[1]] == "similarity") " (target <= 4)" else "", load_average()))
      cat(sprintf("          %-18s peak %6.1f MiB  hclust %6.1f MiB  fastcluster %6.1f MiB%s\n",
                  "", ours[["peak_mib"]], reference[["peak_mib"]], fast[["peak_mib"]],
                  if (n == 8000L && kind == "cor") "  (target: no more than hclust)" else ""))
      rm(index)
    }
    rm(ms)
    gc()
  }
}
options(old)
