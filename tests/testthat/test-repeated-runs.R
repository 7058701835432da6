# 1 000 calls of every routine in one R session, on the same small input:
# every call gives the same result and the same files as the first, and the
# process's resident memory grows by less than 10 MB over them, on the normal
# path and on the error path alike. One child process runs all of them, so a
# crash fails these tests rather than ending the run.

repeated_runs <- local({
  result <- NULL
  function() {
    if (is.null(result)) result <<- run_repeated_runs()
    result
  }
})

run_repeated_runs <- function() {
  code <- c(
    "ns <- asNamespace('tavex')",
    "call <- function(name, ...) .Call(get(paste0('_tavex_', name), ns), ...)",
    "rss_kb <- function() {",
    "  line <- grep('^VmRSS:', readLines('/proc/self/status'), value = TRUE)",
    "  as.numeric(gsub('[^0-9]', '', line))",
    "}",
    "vars <- c('a', 'b', 'c', 'd')",
    "index <- matrix(c(1, .8, .3, .1, .6, 1, .4, .2, .3, .5, 1, .7, .2, .1, .9, 1), 4,",
    "                dimnames = list(vars, vars))",
    "data <- matrix(c(1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0), 5,",
    "               dimnames = list(paste0('s', 1:5), vars))",
    "supp <- matrix(c(1, 0, 1, 0, 1, 0, 1, 1, 0, 0), 5, dimnames = list(NULL, c('g1', 'g2')))",
    "items <- matrix(c(1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1), 6,",
    "                byrow = TRUE, dimnames = list(NULL, c('a', 'b', 'c', 'd')))",
    "call('write_transactions', items)",
    "file.copy('transaction.tab', 'items.tab')",
    "writeLines(c('both', 'd head'), 'appearance.txt')",
    "miner <- c('asirules', '-l', '-s10', '-c30', 'items.tab', 'rules.txt', 'appearance.txt')",
    # Each case: a call, and the files whose contents are part of its result.
    "cases <- list(",
    "  write_transactions = list(function() call('write_transactions', items), 'transaction.tab'),",
    "  dynamic_cloud = list(function() call('dynamic_cloud', c(3, 1, 2, 10, 11, 12, 30, 0.5), 3L)),",
    "  similarity = list(function() call('similarity', index, rep(1, 4), supp, data, TRUE, TRUE, FALSE)),",
    "  hierarchy = list(function() call('hierarchy', index, rep(1, 4), supp, data, TRUE, TRUE, FALSE)),",
    "  call_apriori = list(function() call('call_apriori', length(miner), miner), 'rules.txt'),",
    "  write_transactions_error = list(function() call('write_transactions', matrix(1, 2, 2))),",
    "  dynamic_cloud_error = list(function() call('dynamic_cloud', 1:3, 1:2)),",
    "  similarity_error = list(function() call('similarity', index[, 1:3], 1, supp, data, FALSE, FALSE, FALSE)),",
    "  hierarchy_error = list(function() call('hierarchy', index, 1, supp[1:2, ], data, TRUE, FALSE, FALSE)),",
    "  call_apriori_error = list(function() call('call_apriori', 4, c('asirules', '-x', 'items.tab', 'r.txt')))",
    ")",
    "outcome <- function(case) {",
    "  value <- tryCatch(case[[1]](), error = function(e) structure(conditionMessage(e), class = 'failed'))",
    "  files <- lapply(case[-1], function(f) if (file.exists(f)) readBin(f, 'raw', 1e6))",
    "  list(value = value, files = files)",
    "}",
    "report <- list()",
    "for (name in names(cases)) {",
    "  first <- outcome(cases[[name]])",
    "  if (inherits(first$value, 'failed') && grepl('not built yet', first$value)) {",
    "    report[[name]] <- list(built = FALSE); next",
    "  }",
    "  for (i in 1:20) outcome(cases[[name]])",
    "  invisible(gc()); before <- rss_kb()",
    "  differing <- 0L",
    "  for (i in 1:1000) if (!identical(outcome(cases[[name]]), first)) differing <- differing + 1L",
    "  invisible(gc()); after <- rss_kb()",
    "  report[[name]] <- list(built = TRUE, first = first, differing = differing,",
    "                         growth_kb = after - before)",
    "  saveRDS(report, 'report.rds')",
    "}",
    "saveRDS(report, 'report.rds')"
  )
  r <- run_r(code)
  file <- file.path(r$dir, "report.rds")
  list(status = r$status, stderr = r$stderr,
       report = if (file.exists(file)) readRDS(file) else list())
}

check_repeated <- function(name, error) {
  runs <- repeated_runs()
  case <- runs$report[[name]]
  if (is.null(case)) {
    fail(paste(c(sprintf("no report for %s: the child process ended with status %s", name,
                         runs$status), tail(runs$stderr, 10)), collapse = "\n"))
    return(invisible())
  }
  if (!case$built) skip(paste(name, "is not built yet"))
  expect_identical(inherits(case$first$value, "failed"), error,
                   label = paste(name, "ends in an R error"))
  expect_identical(case$differing, 0L, label = paste(name, ": calls that differ from the first"))
  expect_lt(case$growth_kb, 10 * 1024, label = paste(name, ": resident memory growth (kB)"))
}

routines <- c("write_transactions", "dynamic_cloud", "similarity", "hierarchy", "call_apriori")
for (name in routines) {
  test_that(sprintf("1 000 calls of %s give the same result and keep memory flat", name), {
    check_repeated(name, error = FALSE)
  })
  test_that(sprintf("1 000 failing calls of %s free what they took", name), {
    check_repeated(paste0(name, "_error"), error = TRUE)
  })
}
