# Transaction export and dynamic cloud against the base R routines that do the
# nearest job, measured in this one R process:
#   - write_transactions on a 100 000 x 50 matrix of zeros, ones and fractions
#     against utils::write.table writing the same matrix (target: at least
#     10 times faster);
#   - dynamic_cloud on 10^6 values with k = 10 against stats::kmeans(x, 10)
#     on the same values (target: faster), with the number of passes, which
#     the small cloud_passes executable of the CMake build (build/ by default,
#     or TAVEX_BUILD_DIR) reports for the same values.
# Times are medians of three runs. dynamic_cloud prints its report on the
# process's standard output each time it runs. Never fails on a missed
# target: it only reports.
suppressPackageStartupMessages(library(tavex))

local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  here <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
  ns <- asNamespace("tavex")
  median_time <- function(f) {
    stats::median(vapply(1:3, function(i) system.time(f())[["elapsed"]], numeric(1)))
  }

  dir <- tempfile("tavex-bench-")
  dir.create(dir)
  old <- setwd(dir)
  on.exit({
    setwd(old)
    unlink(dir, recursive = TRUE)
  })

  set.seed(20240502)
  rows <- 100000L
  cols <- 50L
  m <- matrix(rbinom(rows * cols, 1L, 0.3), rows, cols,
              dimnames = list(NULL, sprintf("v%02d=[%d,%d]", seq_len(cols), 1:cols, 2:(cols + 1))))
  fraction <- sample.int(rows * cols, rows * cols %/% 5)
  m[fraction] <- runif(length(fraction))
  ours <- median_time(function() .Call(ns$`_tavex_write_transactions`, m))
  size <- file.size("transaction.tab")
  base <- median_time(function() utils::write.table(m, "table.txt", row.names = FALSE))
  cat(sprintf("export: %d x %d matrix, transaction.tab %.1f MB, write.table file %.1f MB\n",
              rows, cols, size / 1e6, file.size("table.txt") / 1e6))
  cat(sprintf("export: write_transactions %.3f s, write.table %.3f s, %.1fx faster (target >= 10x)\n",
              ours, base, base / ours))

  n <- 1e6
  k <- 10L
  centres <- seq(0, 90, by = 10)
  x <- rnorm(n, sample(centres, n, replace = TRUE), 3)
  ours <- median_time(function() .Call(ns$`_tavex_dynamic_cloud`, x, k))
  base <- median_time(function() suppressWarnings(stats::kmeans(x, k)))
  build <- Sys.getenv("TAVEX_BUILD_DIR", file.path(dirname(here), "build"))
  exe <- file.path(build, "cloud_passes")
  passes <- "unknown (no cloud_passes executable in the build)"
  if (file.exists(exe)) {
    writeBin(x, "values.bin")
    out <- system2(exe, c("values.bin", k), stdout = TRUE)
    fields <- strsplit(out[length(out)], " ")[[1]]
    passes <- fields[which(fields == "passes") + 1L]
  }
  cat(sprintf("cloud: %g values, k = %d, %s passes\n", n, k, passes))
  cat(sprintf("cloud: dynamic_cloud %.3f s, kmeans %.3f s, %.1fx faster (target > 1x)\n",
              ours, base, base / ours))
})
