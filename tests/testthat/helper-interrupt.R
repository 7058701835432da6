# Sends Ctrl-C (SIGINT) to a child R process in the middle of one long phase
# of the module and reports how the child took it.
#
# The child runs `setup`, then `long` inside tryCatch(interrupt = ); the
# parent waits until `marker` (a regular expression) appears on the child's
# standard error, which is where the module's progress messages and bars
# go, waits `delay` seconds more and sends the signal. The child then saves
# the seconds from the signal to the end of the call and runs `after`, which
# should leave its results in `after` for saveRDS. Progress bars are shown
# without delay (in a batch run cli prints a bar's line at most every 3
# seconds), so that their step names can serve as markers.
interrupt_r <- function(setup, long, marker, after = "after <- NULL", delay = 0.5) {
  dir <- tempfile("tavex-interrupt-")
  dir.create(dir)
  writeLines(c(
    "suppressPackageStartupMessages(library(tavex))",
    "options(tavex.progress = TRUE, cli.progress_show_after = 0, cli.dynamic = TRUE)",
    "ns <- asNamespace('tavex')",
    setup,
    "result <- tryCatch({",
    "  file.create('started')",
    long,
    "  'finished'",
    "}, interrupt = function(i) 'interrupted')",
    "ended <- as.numeric(Sys.time())",
    "sent <- if (file.exists('sent')) as.numeric(readLines('sent')) else NA",
    after,
    "saveRDS(list(result = result, seconds = ended - sent, after = after), 'out.rds')"
  ), file.path(dir, "script.R"))
  rscript <- shQuote(file.path(R.home("bin"), "Rscript"))
  command <- paste(
    sprintf("cd %s || exit 99;", shQuote(dir)),
    sprintf("%s --vanilla script.R >stdout.txt 2>stderr.txt </dev/null & pid=$!;", rscript),
    # At most two minutes for the setup and the marker.
    "for i in $(seq 1200); do kill -0 $pid 2>/dev/null || break;",
    sprintf("[ -e started ] && grep -qE %s stderr.txt && break; sleep 0.1; done;",
            shQuote(marker)),
    sprintf("sleep %s; date +%%s.%%N > sent; kill -INT $pid;", delay),
    # The call should end at once; after a minute the child is taken as hung.
    "for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done;",
    "kill -KILL $pid 2>/dev/null; wait $pid")
  status <- system2("bash", c("-c", shQuote(command)),
                    env = paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = ":"))))
  out <- file.path(dir, "out.rds")
  list(status = status, out = if (file.exists(out)) readRDS(out),
       stderr = readLines(file.path(dir, "stderr.txt"), warn = FALSE), dir = dir)
}

# The checks every interrupted phase must pass: the call ended by the
# interrupt soon after the signal, and what ran afterwards in that session
# gave `expected`, what a fresh session gives.
expect_interrupted <- function(run, expected, what) {
  info <- paste(c(what, tail(run$stderr, 15)), collapse = "\n")
  expect_equal(run$status, 0, info = info)
  if (is.null(run$out)) return(fail(paste("the child saved no result:", info)))
  expect_identical(run$out$result, "interrupted", info = info)
  # About a second in an idle machine; the bound only tells an interrupt
  # that worked from one that waited for the phase to end.
  expect_lt(run$out$seconds, 10, label = paste(what, ": seconds from Ctrl-C to the end"))
  expect_identical(run$out$after, expected, info = info)
}
