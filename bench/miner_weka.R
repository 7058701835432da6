# Miner against Weka's FPGrowth (Debian package weka, run as a black box) on
# 1 000 000 generated baskets (1000 items, mean length 10, unit values; see
# generate_baskets.R) at 1 % and 0.1 % support, confidence 50 %, at most 5
# items per rule. Prints for each support the wall times of
#   - asirules with all cores (TAVEX_THREADS unset) and with one thread,
#   - Weka on one core (taskset -c 0, -XX:ActiveProcessorCount=1) and with
#     its threads (no limit),
# and the ratios Weka / asirules like for like (one thread against Weka on one
# core, all threads against Weka with its threads), with the peak memory of
# each. Times of
# asirules are the best of three runs, Weka's of one (each takes tens of
# seconds). Never fails on a missed target: it only reports. Set
# TAVEX_BENCH_BASKETS to use fewer baskets (for example 1e5).

local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  here <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
  source(file.path(here, "generate_baskets.R"), local = TRUE)
  build <- Sys.getenv("TAVEX_BUILD_DIR", file.path(dirname(here), "build"))
  exe <- file.path(build, "asirules")
  jar <- "/usr/share/java/weka.jar"
  if (!file.exists(exe)) {
    cat("miner_weka: no", exe, "(build it with cmake --build", build, "--target asirules)\n")
    return(invisible())
  }
  if (!file.exists(jar) || !nzchar(Sys.which("java"))) {
    cat("miner_weka: no Weka (", jar, ") or no java: install the Debian package weka\n")
    return(invisible())
  }
  n <- as.numeric(Sys.getenv("TAVEX_BENCH_BASKETS", "1e6"))
  paths <- cached_baskets(n, dir = file.path(here, ".cache"))
  gnu_time <- file.exists("/usr/bin/time")
  work <- tempfile("miner-weka")
  dir.create(work)
  on.exit(unlink(work, recursive = TRUE), add = TRUE)
  err <- file.path(work, "stderr.txt")

  # Elapsed seconds and peak resident bytes of one command line.
  timed <- function(cmd, env = character()) {
    full <- paste(c(env, if (gnu_time) "/usr/bin/time -v", cmd), collapse = " ")
    seconds <- system.time(status <- system(paste(full, ">", shQuote(file.path(work, "out.txt")),
                                                  "2>", shQuote(err))))[["elapsed"]]
    lines <- readLines(err, warn = FALSE)
    if (status != 0L) stop("failed (status ", status, "): ", full, "\n", paste(tail(lines, 5), collapse = "\n"))
    kb <- sub(".*: *", "", grep("Maximum resident set size", lines, value = TRUE))
    list(seconds = seconds, peak = if (length(kb)) as.numeric(kb[1]) * 1024 else NA_real_)
  }
  best_of <- function(k, f) {
    runs <- lapply(seq_len(k), function(i) f())
    list(seconds = min(vapply(runs, `[[`, 0, "seconds")), peak = max(vapply(runs, `[[`, 0, "peak")))
  }
  cores <- parallel::detectCores()
  cat(sprintf("miner_weka: %s baskets, %d cores, Weka FPGrowth %s\n", format(n, big.mark = " "),
              cores, basename(normalizePath(jar))))
  for (support in c(1, 0.1)) {
    miner <- function(threads) {
      env <- if (is.null(threads)) "env -u TAVEX_THREADS" else paste0("env TAVEX_THREADS=", threads)
      cmd <- paste(shQuote(exe), "-l", paste0("-s", support), "-c50", "-n5", shQuote(paths[["tab"]]),
                   shQuote(file.path(work, "rules.txt")))
      best_of(3, function() timed(cmd, env))
    }
    weka <- function(one_core) {
      java <- paste("java -Xmx8g", if (one_core) "-XX:ActiveProcessorCount=1",
                    "-cp", shQuote(jar), "weka.associations.FPGrowth -S -C 0.5 -I 5 -N 100000000",
                    "-M", support / 100, "-t", shQuote(paths[["arff"]]))
      timed(if (one_core) paste("taskset -c 0", java) else java)
    }
    ours <- miner(NULL)
    ours_one <- miner(1)
    weka_one <- weka(TRUE)
    weka_all <- weka(FALSE)
    mb <- function(x) x$peak / 2^20
    cat(sprintf("miner_weka: %g%%: asirules %.2fs (%.0f MiB), one thread %.2fs; Weka one core %.1fs (%.0f MiB), with threads %.1fs (%.0f MiB)\n",
                support, ours$seconds, mb(ours), ours_one$seconds, weka_one$seconds, mb(weka_one),
                weka_all$seconds, mb(weka_all)))
    # Like for like: one thread of ours against Weka held to one core, all
    # our threads against Weka with all of its.
    cat(sprintf("miner_weka: %g%%: like for like, one thread against Weka on one core %.1fx, all threads against Weka with its threads %.1fx; memory %.1fx below Weka's\n",
                support, weka_one$seconds / ours_one$seconds, weka_all$seconds / ours$seconds,
                weka_all$peak / ours$peak))
  }
})
