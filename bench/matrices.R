# Index matrices from a table against what an R user would otherwise run:
# the similarity matrix against crossprod() with pnorm() (R's own BLAS, one
# core), the implication matrix likewise, on 300 subjects x 1 000 and 2 000
# 0/1 variables, with one thread of ours (like for like) and with all
# threads; then similarity_tree() of a table of 200 subjects x 4 000
# variables against the tree of its matrix alone (target: within 3 times).
# Medians of three runs (one for the tree); never fails on a missed target.
suppressPackageStartupMessages(library(tavex))
median_time <- function(f, times = 3L) {
  stats::median(vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], 0))
}
threads <- parallel::detectCores()
old <- options(tavex.threads = NULL)
set.seed(20261225)
for (n in c(1000L, 2000L)) {
  x <- matrix(rbinom(300L * n, 1L, rep(runif(n, 0.1, 0.6), each = 300L)), 300L, n,
              dimnames = list(NULL, paste0("v", seq_len(n))))
  storage.mode(x) <- "double"
  in_r <- median_time(function() {
    counts <- crossprod(x)
    expected <- outer(colSums(x), colSums(x)) / nrow(x)
    stats::pnorm((counts - expected) / sqrt(expected))
  })
  for (t in c(1L, threads)) {
    options(tavex.threads = t)
    sim <- median_time(function() similarity_matrix(x))
    imp <- median_time(function() implication_matrix(x))
    cat(sprintf("matrices: 300 x %d 0/1 table, %2d thread(s): similarity_matrix %.3f s, implication_matrix %.3f s; crossprod + pnorm in R %.3f s: %.1fx and %.1fx its speed (target >= 1)\n",
                n, t, sim, imp, in_r, in_r / sim, in_r / imp))
  }
  options(tavex.threads = NULL)
}

x <- matrix(rbinom(200L * 4000L, 1L, rep(runif(4000L, 0.1, 0.6), each = 200L)), 200L, 4000L,
            dimnames = list(NULL, paste0("v", seq_len(4000L))))
storage.mode(x) <- "double"
s <- similarity_matrix(x)
from_matrix <- median_time(function() similarity_tree(s), 1L)
from_table <- median_time(function() similarity_tree(x), 1L)
cat(sprintf("matrices: similarity_tree of a 200 x 4000 0/1 table %.2f s, of its matrix %.2f s: %.2fx (target <= 3)\n",
            from_table, from_matrix, from_table / from_matrix))
options(old)
