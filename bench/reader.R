# Reader benchmark: reads the cached 1 000 000-transaction file (one set per
# record, as transaction.tab) with the rule miner's reader, storing every set
# as a loading run does, and prints
#   - the reading time as a ratio to `wc -w` on the same file (target <= 1.5),
#   - the peak memory of the reading process as a ratio to the file size
#     (target <= 2),
# with the load average of the machine at the start and the end. Times are
# the best of five runs, the reader's and wc's taken in turns so that both
# meet the same moments of a shared machine. The reader runs in the small read_bench
# executable of the CMake build (build/ by default, or TAVEX_BUILD_DIR).
# Never fails on a missed target: it only reports.

local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  here <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
  source(file.path(here, "generate_transactions.R"), local = TRUE)
  path <- cached_transactions(1e6, dir = file.path(here, ".cache"))
  build <- Sys.getenv("TAVEX_BUILD_DIR", file.path(dirname(here), "build"))
  exe <- file.path(build, "read_bench")
  if (!file.exists(exe)) {
    cat("reader: no", exe, "(build it with cmake --build", build, "--target read_bench)\n")
    return(invisible())
  }
  size <- file.size(path)
  load <- function() paste(strsplit(readLines("/proc/loadavg", warn = FALSE), " ")[[1]][1:3], collapse = " ")
  load_before <- load()
  wc_times <- numeric(0)
  runs <- list()
  for (i in 1:5) {
    wc_times[i] <- system.time(system2("wc", c("-w", shQuote(path)), stdout = FALSE))[["elapsed"]]
    t <- system.time(out <- system2(exe, shQuote(path), stdout = TRUE))[["elapsed"]]
    fields <- strsplit(out[length(out)], " ")[[1]]
    vals <- setNames(as.numeric(fields[c(FALSE, TRUE)]), fields[c(TRUE, FALSE)])
    runs[[i]] <- c(vals, elapsed = t)
  }
  wc_time <- min(wc_times)
  read_time <- min(vapply(runs, function(r) r[["elapsed"]], numeric(1)))
  peak <- max(vapply(runs, function(r) r[["peak_rss_bytes"]], numeric(1)))
  r <- runs[[1]]
  cat(sprintf("reader: %s, %.1f MB, %d sets, %.0f items, %d distinct\n", basename(path), size / 1e6,
              as.integer(r[["sets"]]), r[["items"]], as.integer(r[["distinct"]])))
  cat(sprintf("reader: read %.2fs, wc -w %.2fs, time ratio %.2f (target <= 1.5); load average %s, then %s\n",
              read_time, wc_time, read_time / wc_time, load_before, load()))
  cat(sprintf("reader: peak memory %.1f MB, memory ratio %.2f (target <= 2)\n",
              peak / 1e6, peak / size))
})
