# Transaction export and dynamic cloud against what an R user would otherwise
# run, measured in this one R process:
#   - write_transactions on a 10^6 x 50 matrix of zeros, ones and fractions
#     against data.table::fwrite writing the same table with the same number
#     of threads (1, 8 and all cores); targets: the routine at least as fast
#     as fwrite, write_transactions() within 1.2 times the routine. The growth of R's
#     heap during write_transactions shows that the matrix is not copied;
#   - write_transactions on a 100 000 x 50 matrix against utils::write.table
#     (target: at least 10 times faster);
#   - dynamic_cloud on 10^6 values with k = 10 against stats::kmeans(x, 10),
#     and on 10^6 normal values with k = 50, in nanoseconds per value and pass
#     (target: at most 2.5), against stats::kmeans(x, 50) and the optimal
#     Ckmeans.1d.dp (from CRAN, in bench/.cache/lib, which make bench fills);
#     the number of passes comes from the small cloud_passes executable of the
#     CMake build (build/ by default, or TAVEX_BUILD_DIR) on the same values;
#   - cut_dynamic on 10^7 values against the bare routine.
# Times are medians of three runs. Never fails on a missed target: it only
# reports, and a peer that is not installed is skipped with a note.
suppressPackageStartupMessages(library(tavex))

local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  here <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
  peers <- file.path(here, ".cache", "lib")
  have <- function(pkg) {
    requireNamespace(pkg, quietly = TRUE) ||
      (dir.exists(peers) && requireNamespace(pkg, lib.loc = peers, quietly = TRUE))
  }
  if (dir.exists(peers)) .libPaths(c(.libPaths(), peers))
  ns <- asNamespace("tavex")
  median_time <- function(f, times = 3L) {
    stats::median(vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], numeric(1)))
  }
  quiet <- function(expr) invisible(utils::capture.output(expr))
  # Growth of resident memory (MiB) while f runs once.
  peak_growth <- function(f) {
    status <- function(field) {
      line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
      if (length(line)) as.numeric(gsub("[^0-9]", "", line)) / 1024 else NA_real_
    }
    gc()
    try(writeLines("5", "/proc/self/clear_refs"), silent = TRUE)
    base <- status("VmRSS")
    f()
    status("VmHWM") - base
  }
  cores <- parallel::detectCores()
  old_options <- options(tavex.threads = NULL)

  dir <- tempfile("tavex-bench-")
  dir.create(dir)
  old <- setwd(dir)
  on.exit({
    setwd(old)
    options(old_options)
    unlink(dir, recursive = TRUE)
  })

  table_of <- function(rows, cols) {
    m <- matrix(rbinom(rows * cols, 1L, 0.3), rows, cols,
                dimnames = list(NULL, sprintf("v%02d=%d-%d", seq_len(cols), 1:cols, 2:(cols + 1))))
    fraction <- sample.int(rows * cols, rows * cols %/% 5)
    m[fraction] <- runif(length(fraction))
    m
  }

  set.seed(20240502)
  m <- table_of(1e6, 50L)
  cat(sprintf("export: %d x %d matrix (%.0f MiB)\n", nrow(m), ncol(m), object.size(m) / 2^20))
  gc(reset = TRUE)
  heap <- sum(gc()[, 2])
  write_transactions(m, "big.tab")
  growth <- sum(gc()[, 6]) - heap
  cat(sprintf("export: transaction file %.0f MB; R heap growth during write_transactions %.1f MiB (no copy of the matrix)\n",
              file.size("big.tab") / 1e6, growth))
  if (have("data.table")) {
    dt <- data.table::as.data.table(m)
    # The routine writes a prepared table, as fwrite does; write_transactions()
    # first checks that every value lies in 0..1 (one pass in threads) and
    # writes through a link to the user's file.
    # The three run in turn, three rounds, so that the load of a shared
    # machine falls on all of them alike; medians of the rounds.
    for (t in unique(c(1L, min(8L, cores), cores))) {
      options(tavex.threads = t)
      rounds <- vapply(1:3, function(r) c(
        system.time(.Call(ns$`_tavex_write_transactions`, m))[["elapsed"]],
        system.time(write_transactions(m, "big.tab"))[["elapsed"]],
        system.time(data.table::fwrite(dt, "big.csv", nThread = t))[["elapsed"]]), numeric(3))
      routine <- stats::median(rounds[1, ])
      ours <- stats::median(rounds[2, ])
      peer <- stats::median(rounds[3, ])
      cat(sprintf("export: %2d thread(s): routine %.3f s, fwrite %.3f s (%.0f MB), %.2fx fwrite's speed (target >= 1); write_transactions() with its checks %.3f s, %.2fx the routine's time (target <= 1.2)\n",
                  t, routine, peer, file.size("big.csv") / 1e6, peer / routine, ours, ours / routine))
    }
    unlink("transaction.tab")
    rm(dt)
  } else {
    cat("export: data.table is not installed; no fwrite comparison\n")
  }
  options(tavex.threads = NULL)
  rm(m)
  unlink(c("big.tab", "big.csv"))

  small <- table_of(100000L, 50L)
  ours <- median_time(function() write_transactions(small, "small.tab"))
  base <- median_time(function() utils::write.table(small, "table.txt", row.names = FALSE))
  cat(sprintf("export: 100000 x 50: write_transactions %.3f s, write.table %.3f s, %.1fx faster (target >= 10x)\n",
              ours, base, base / ours))

  build <- Sys.getenv("TAVEX_BUILD_DIR", file.path(dirname(here), "build"))
  exe <- file.path(build, "cloud_passes")
  passes_of <- function(x, k) {
    if (!file.exists(exe)) return(NA_real_)
    writeBin(x, "values.bin")
    out <- system2(exe, c("values.bin", k), stdout = TRUE)
    fields <- strsplit(out[length(out)], " ")[[1]]
    as.numeric(fields[which(fields == "passes") + 1L])
  }
  cloud <- function(x, k) median_time(function() quiet(.Call(ns$`_tavex_dynamic_cloud`, x, k)))

  n <- 1e6
  x <- rnorm(n, sample(seq(0, 90, by = 10), n, replace = TRUE), 3)
  ours <- cloud(x, 10L)
  base <- median_time(function() suppressWarnings(stats::kmeans(x, 10L)))
  cat(sprintf("cloud: %g values in 10 groups, k = 10, %g passes: dynamic_cloud %.3f s, kmeans %.3f s, %.1fx faster (target > 1x)\n",
              n, passes_of(x, 10L), ours, base, base / ours))

  x <- rnorm(n)
  passes <- passes_of(x, 50L)
  ours <- cloud(x, 50L)
  kmeans_limit <- FALSE
  base <- median_time(function() {
    withCallingHandlers(stats::kmeans(x, 50L), warning = function(w) {
      kmeans_limit <<- TRUE
      invokeRestart("muffleWarning")
    })
  })
  cat(sprintf("cloud: %g normal values, k = 50, %g passes: dynamic_cloud %.3f s, %.2f ns per value and pass (target <= 2.5)\n",
              n, passes, ours, ours / (n * passes) * 1e9))
  cat(sprintf("cloud: kmeans(x, 50) %.3f s%s, %.2fx our time\n", base,
              if (kmeans_limit) " (stopped at its iteration limit)" else "", base / ours))
  ours_mib <- peak_growth(function() quiet(.Call(ns$`_tavex_dynamic_cloud`, x, 50L)))
  cat(sprintf("cloud: dynamic_cloud peak memory growth %.0f MiB\n", ours_mib))
  if (have("Ckmeans.1d.dp")) {
    peer <- median_time(function() Ckmeans.1d.dp::Ckmeans.1d.dp(x, 50L), 1L)
    peer_mib <- peak_growth(function() Ckmeans.1d.dp::Ckmeans.1d.dp(x, 50L))
    cat(sprintf("cloud: Ckmeans.1d.dp(x, 50) %.3f s, peak memory growth %.0f MiB, %.2fx our time\n",
                peer, peer_mib, peer / ours))
  } else {
    cat("cloud: Ckmeans.1d.dp is not installed (make bench puts it in bench/.cache/lib)\n")
  }

  x <- rnorm(1e7, sample(c(0, 10, 20), 1e7, replace = TRUE))
  bare <- cloud(x, 3L)
  wrapped <- median_time(function() quiet(cut_dynamic(x, 3L)))
  cat(sprintf("cloud: 10^7 values, k = 3: cut_dynamic %.3f s, bare dynamic_cloud %.3f s, ratio %.2f\n",
              wrapped, bare, wrapped / bare))
})
