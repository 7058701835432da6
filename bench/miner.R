# Miner benchmark: runs the command-line miner asirules with -l -s1 -c50 -n4 on
# the cached 1 000 000-transaction file and on a 100 000-transaction file of
# the same generator, and prints for each
#   - the total time and each phase's share of it, taken from the progress
#     messages on standard error ("reading ... done [x.xxs]." and so on),
#   - the peak memory of the process as a ratio to the file size (target <= 2),
# and then the time ratio of the two files (target <= 11, that is linear),
# and the counting and reading of 3 000 000 baskets with one thread against
# 8 threads and every core (target for the counting: at least 8x with 15
# threads).
# Times are the best of three runs. asirules comes from the CMake build
# (build/ by default, or TAVEX_BUILD_DIR). The peak memory is the maximum
# resident set size that /usr/bin/time -v reports; without it, VmHWM is sampled
# from /proc while the miner runs. Never fails on a missed target: it only
# reports.

local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  here <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
  source(file.path(here, "generate_transactions.R"), local = TRUE)
  build <- Sys.getenv("TAVEX_BUILD_DIR", file.path(dirname(here), "build"))
  exe <- file.path(build, "asirules")
  if (!file.exists(exe)) {
    cat("miner: no", exe, "(build it with cmake --build", build, "--target asirules)\n")
    return(invisible())
  }
  options <- c("-l", "-s1", "-c50", "-n4")
  gnu_time <- file.exists("/usr/bin/time") &&
    identical(suppressWarnings(system2("/usr/bin/time", c("-v", "true"), stdout = FALSE,
                                       stderr = FALSE)), 0L)
  work <- tempfile("miner-bench")
  dir.create(work)
  on.exit(unlink(work, recursive = TRUE), add = TRUE)
  err <- file.path(work, "stderr.txt")
  rules <- file.path(work, "rules.txt")

  # One run: elapsed seconds, peak resident bytes (NA when unknown) and the
  # miner's messages on standard error.
  run_once <- function(path) {
    args <- shQuote(c(exe, options, path, rules))
    if (gnu_time) {
      cmd <- paste("/usr/bin/time -v", paste(args, collapse = " "), "2>", shQuote(err))
    } else {
      # VmHWM is a high-water mark, so the last sample before the exit holds
      # the peak unless memory grew in the final few milliseconds.
      cmd <- paste0(paste(args, collapse = " "), " 2> ", shQuote(err), " & pid=$!; ",
                    "while [ -r /proc/$pid/status ]; do ",
                    "v=$(sed -n 's/^VmHWM:[^0-9]*\\([0-9]*\\) kB/\\1/p' /proc/$pid/status); ",
                    "[ -n \"$v\" ] && echo \"$v\" > ", shQuote(paste0(err, ".hwm")), "; ",
                    "sleep 0.01; done; wait $pid")
    }
    unlink(paste0(err, ".hwm"))
    seconds <- system.time(status <- system(cmd))[["elapsed"]]
    lines <- readLines(err, warn = FALSE)
    if (status != 0L) stop("asirules failed (status ", status, "):\n", paste(lines, collapse = "\n"))
    kb <- if (gnu_time) {
      sub(".*: *", "", grep("Maximum resident set size", lines, value = TRUE))
    } else {
      hwm <- paste0(err, ".hwm")
      if (file.exists(hwm)) readLines(hwm, warn = FALSE) else character()
    }
    peak <- if (length(kb)) as.numeric(kb[1]) * 1024 else NA_real_
    list(seconds = seconds, peak = peak, messages = lines)
  }

  # The phase times the miner prints: "<phase> ... done [x.xxs]." for reading,
  # sorting, recoding, checking subsets and writing.
  phases <- function(messages) {
    pattern <- "^(reading|sorting|recoding|checking|writing)\\b.*\\[([0-9.]+)s\\]\\.$"
    hits <- grep(pattern, messages, value = TRUE, perl = TRUE)
    setNames(as.numeric(sub(pattern, "\\2", hits, perl = TRUE)), sub(pattern, "\\1", hits, perl = TRUE))
  }

  bench_file <- function(n) {
    path <- cached_transactions(n, dir = file.path(here, ".cache"))
    size <- file.size(path)
    runs <- lapply(1:3, function(i) run_once(path))
    best <- runs[[which.min(vapply(runs, function(r) r$seconds, numeric(1)))]]
    peak <- max(vapply(runs, function(r) r$peak, numeric(1)))
    m <- best$messages
    counts <- regmatches(m, regexpr("\\[[0-9]+ item\\(s\\), [0-9]+ set\\(s\\)\\]", m))
    written <- regmatches(m, regexpr("\\[[0-9]+ (rule|hyperedge)\\(s\\)\\]", m))
    cat(sprintf("miner: %s, %.1f MB, %s, %s, options %s\n", basename(path), size / 1e6,
                gsub("[][]", "", counts[1]), gsub("[][]", "", written[1]),
                paste(options, collapse = " ")))
    p <- phases(m)
    other <- max(0, best$seconds - sum(p))
    shares <- sprintf("%s %.2fs (%.0f%%)", c(names(p), "other"), c(p, other),
                      100 * c(p, other) / best$seconds)
    cat(sprintf("miner: total %.2fs: %s\n", best$seconds, paste(shares, collapse = ", ")))
    cat(sprintf("miner: peak memory %.1f MB, memory ratio %.2f (target <= 2)%s\n", peak / 1e6,
                peak / size, if (gnu_time) "" else " [sampled from /proc]"))
    best$seconds
  }

  small <- bench_file(1e5)
  large <- bench_file(1e6)
  cat(sprintf("miner: time ratio 1e6/1e5 %.2f (target <= 11)\n", large / small))

  # -o (support of body and head) against the default mode at 1 %, and the
  # share of the rule file writing at 0.1 %, both on 100 000 transactions.
  path <- cached_transactions(1e5, dir = file.path(here, ".cache"))
  best_run <- function(opts) {
    options <<- opts
    runs <- lapply(1:3, function(i) run_once(path))
    best <- runs[[which.min(vapply(runs, function(r) r$seconds, numeric(1)))]]
    best$peak <- max(vapply(runs, function(r) r$peak, numeric(1)))
    best
  }
  plain <- best_run(c("-l", "-s1", "-c50"))
  joint <- best_run(c("-l", "-s1", "-c50", "-o"))
  cat(sprintf("miner: -o at 1%%: %.2fs and %.1f MB against %.2fs and %.1f MB: time %.2fx, memory %.2fx (target <= 1.5)\n",
              joint$seconds, joint$peak / 1e6, plain$seconds, plain$peak / 1e6,
              joint$seconds / plain$seconds, joint$peak / plain$peak))
  low <- best_run(c("-l", "-s0.1", "-c50"))
  p <- phases(low$messages)
  cat(sprintf("miner: writing at 0.1%%: %.2fs of %.2fs (%.0f%%, target <= 25%%)\n", p[["writing"]],
              low$seconds, 100 * p[["writing"]] / low$seconds))

  # Threads, like for like: 3 000 000 baskets (generate_baskets.R; unit
  # values, counted by chunks of sets into whole-number slots of each thread)
  # at 0.1 %, with one thread, with 8 and with every core. Target: counting
  # with 15 threads at least 8x one thread. The machine is shared, so the load
  # average before each thread count is printed beside.
  # TAVEX_BENCH_SCALE_BASKETS sets another number of baskets.
  source(file.path(here, "generate_baskets.R"), local = TRUE)
  n_baskets <- as.numeric(Sys.getenv("TAVEX_BENCH_SCALE_BASKETS", "3e6"))
  baskets <- cached_baskets(n_baskets, dir = file.path(here, ".cache"))[["tab"]]
  cores <- parallel::detectCores()
  load_average <- function() tryCatch(scan("/proc/loadavg", n = 1, quiet = TRUE), error = function(e) NA)
  scale_run <- function(threads) {
    old <- Sys.getenv("TAVEX_THREADS", unset = NA)
    Sys.setenv(TAVEX_THREADS = threads)
    on.exit(if (is.na(old)) Sys.unsetenv("TAVEX_THREADS") else Sys.setenv(TAVEX_THREADS = old))
    options <<- c("-l", "-s0.1", "-c50", "-n5")
    load <- load_average()
    runs <- lapply(1:3, function(i) {
      r <- run_once(baskets)
      p <- phases(r$messages)
      c(total = r$seconds, reading = p[["reading"]], counting = p[["checking"]])
    })
    c(apply(do.call(rbind, runs), 2, min), load = load)
  }
  one <- scale_run(1L)
  counts <- unique(c(if (cores > 8) 8L, cores))
  for (threads in counts) {
    all <- scale_run(threads)
    cat(sprintf(paste0("miner: %s baskets at 0.1%%, 1 thread / %d threads: counting %.2fs / %.2fs ",
                       "(%.1fx%s), reading %.2fs / %.2fs (%.1fx), total %.2fs / %.2fs ",
                       "(%.1fx); load average %.1f / %.1f at the start\n"),
                format(n_baskets, big.mark = " ", scientific = FALSE), threads,
                one[["counting"]], all[["counting"]], one[["counting"]] / all[["counting"]],
                if (threads == cores) ", target >= 8" else "",
                one[["reading"]], all[["reading"]], one[["reading"]] / all[["reading"]],
                one[["total"]], all[["total"]], one[["total"]] / all[["total"]],
                one[["load"]], all[["load"]]))
  }
})
