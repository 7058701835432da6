# Ctrl-C in every long phase of the module: each case runs a call that would
# go on for many seconds, sends SIGINT once its phase has begun, and checks
# that the call ends by an interrupt at once and that the session then gives
# what a fresh one gives.

# What every child runs after the interrupt, and the same here.
after_code <- c(
  "tab <- sia_table(mtcars[, c('mpg', 'am', 'vs', 'gear')], k = 2L)",
  "after <- list(rules = as.data.frame(sia_rules(tab, support = 0.1, threshold = 0.6)),",
  "              tree = similarity_tree(tab)$levels,",
  "              cut = cut_dynamic(mtcars$hp, 3L))")
fresh_after <- function() {
  env <- new.env()
  eval(parse(text = after_code), env)
  env$after
}

# Each phase: the code that sets it up, the long call and the text on
# standard error that shows the phase has begun (a progress message of the
# miner, or the step of a progress bar).
miner <- c("ap <- function(...) {",
           "  argv <- c('asirules', ...)",
           "  .Call(ns$`_tavex_call_apriori`, length(argv), argv)",
           "}")
pairs_file <- paste0("writeLines(paste0('z 1 x', rep(1:200, each = 3000), ' 1 a',",
                     " rep(1:3000, 200), ' 1'), 'pairs.tab')")
phases <- list(
  list(what = "miner counting few but long transactions",
       setup = c("set.seed(1)",
                 "m <- matrix(rbinom(1000 * 30, 1, .75), 1000,",
                 "            dimnames = list(NULL, paste0('q', 1:30)))"),
       long = "sia_rules(m, support = 0.05, threshold = 0.9, max_items = 10)",
       marker = "counting item sets of size (7|8)"),
  # Every pair of x and a is frequent, no pair of two a's is: adding the
  # third level tries 200 * 3000^2 / 2 pairs and creates few nodes, and the
  # rules that the tree then offers all fail the filters.
  list(what = "miner adding a level", setup = c(miner, pairs_file),
       long = "ap('-l', '-s0', '-n3', 'pairs.tab', 'out.txt')",
       marker = "checking subsets of size 1 2"),
  list(what = "miner extracting rules", setup = c(miner, pairs_file),
       long = "ap('-l', '-s0', '-n3', 'pairs.tab', 'out.txt')", marker = "writing out.txt"),
  list(what = "miner extracting rules in memory",
       setup = c("set.seed(2)",
                 "m <- matrix(rbinom(200 * 23, 1, .5), 200, dimnames = list(NULL, paste0('v', 1:23)))"),
       long = "sia_rules(m, support = 0, threshold = 0, max_items = 8)",
       marker = "extracting rules"),
  list(what = "similarity tree merging variables",
       setup = c("n <- 4000; set.seed(3)",
                 "m <- as_index_matrix(matrix(runif(n * n), n, dimnames = list(paste0('v', 1:n), paste0('v', 1:n))))"),
       long = "similarity_tree(m)", marker = "merging variables"),
  list(what = "significant levels of a similarity tree",
       setup = c("n <- 4000; set.seed(3)",
                 "m <- as_index_matrix(matrix(runif(n * n), n, dimnames = list(paste0('v', 1:n), paste0('v', 1:n))))"),
       long = "similarity_tree(m)", marker = "significant levels", delay = 0.1),
  list(what = "cohesive hierarchy merging variables",
       setup = c("n <- 6000; set.seed(4)",
                 "m <- as_index_matrix(matrix(runif(n * n), n, dimnames = list(paste0('v', 1:n), paste0('v', 1:n))))"),
       long = "cohesive_hierarchy(m)", marker = "merging variables", delay = 0.2),
  # A batch run prints a bar's line at most every 3 seconds: the category step
  # lasts long enough for its first line to come while it runs.
  list(what = "categories of a similarity tree",
       setup = c("n <- 1000; s <- 8000; set.seed(6)",
                 "v <- paste0('v', 1:n)",
                 "m <- as_index_matrix(matrix(runif(n * n), n, dimnames = list(v, v)))",
                 "d <- matrix(runif(s * n), s, n, dimnames = list(paste0('s', 1:s), v))",
                 "g <- data.frame(g = factor(sample(60, s, replace = TRUE)))"),
       long = "similarity_tree(m, data = d, categories = g, typicality = FALSE)",
       marker = "contributive categories"),
  list(what = "dynamic cloud between passes",
       setup = "set.seed(5); x <- runif(1e7)",
       long = "cut_dynamic(x, 300)", marker = "dynamic cloud: passes")
)

test_that("Ctrl-C ends every long phase at once and leaves the session as a fresh one", {
  skip_on_os("windows")
  expected <- fresh_after()
  for (ph in phases) {
    run <- interrupt_r(ph$setup, ph$long, ph$marker, after_code,
                       delay = if (is.null(ph$delay)) 0.5 else ph$delay)
    expect_interrupted(run, expected, ph$what)
  }
})

test_that("Ctrl-C in write_transactions() ends the export at once and keeps the old file", {
  skip_on_os("windows")
  # One thread: the export takes a few seconds, and the stop comes while
  # blocks of rows are still to be written.
  run <- interrupt_r(
    c("options(tavex.threads = 1)", "set.seed(7)",
      "m <- matrix(as.numeric(runif(8e6 * 30) < 0.5), 8e6, dimnames = list(NULL, paste0('c', 1:30)))",
      "writeLines('old', 'big.tab')"),
    "{ message('exporting'); write_transactions(m, 'big.tab') }", "exporting",
    after = c("after <- list(old = readLines('big.tab'),",
              "              left = grep('tmp-|tavex-', list.files(all.files = TRUE), value = TRUE))"),
    delay = 0.3)
  expect_interrupted(run, list(old = "old", left = character(0)), "transaction export")
})

test_that("an R error raised while the module checks for interrupts stays that R error", {
  # setTimeLimit() raises its error from R's interrupt check; tryCatch(error = )
  # must see it, and the next calls work.
  r <- run_r(c(
    "set.seed(1)",
    "m <- matrix(rbinom(1000 * 30, 1, .75), 1000, dimnames = list(NULL, paste0('q', 1:30)))",
    "x <- runif(1e7)",
    "n <- 3000; i <- as_index_matrix(matrix(runif(n * n), n, dimnames = list(paste0('v', 1:n), paste0('v', 1:n))))",
    "caught <- function(expr) {",
    "  setTimeLimit(elapsed = 1, transient = TRUE)",
    "  on.exit(setTimeLimit())",
    "  tryCatch({ expr; 'finished' }, error = function(e) conditionMessage(e),",
    "           interrupt = function(i) 'interrupt')",
    "}",
    "cat('@', caught(sia_rules(m, support = 0.05, threshold = 0.9, max_items = 10)), '\\n')",
    "cat('@', caught(cut_dynamic(x, 300)), '\\n')",
    "cat('@', caught(similarity_tree(i)), '\\n')",
    "cat('@', nrow(sia_rules(m[1:20, 1:5], support = 0.1, threshold = 0.5)) > 0, '\\n')"))
  expect_equal(r$status, 0, info = paste(r$stderr, collapse = "\n"))
  expect_identical(grep("^@", r$stdout, value = TRUE),
                   c(rep("@ reached elapsed time limit ", 3), "@ TRUE "))
})

test_that("a second run of the miner started while one runs completes and the first one goes on undisturbed", {
  skip_if_not(capabilities("tcltk"), "no Tcl to fire a callback during the run")
  # A Tcl timer fires during the module's interrupt check, where R processes
  # its events, and its callback starts the miner again.
  r <- run_r(c(
    "suppressWarnings(requireNamespace('tcltk', quietly = TRUE))",
    "inner <- NULL",
    "set.seed(1)",
    "m <- matrix(rbinom(300 * 30, 1, .75), 300, dimnames = list(NULL, paste0('q', 1:30)))",
    "small <- sia_table(mtcars[, c('am', 'vs')])",
    "nested <- function() inner <<- tryCatch({ sia_rules(small); 'ran' },",
    "                                        error = function(e) conditionMessage(e))",
    "invisible(tcltk::.Tcl(paste('after 300', tcltk::.Tcl.callback(nested))))",
    "outer <- sia_rules(m, support = 0.05, threshold = 0.9, max_items = 5)",
    "cat('@', inner, '\\n')",
    "again <- sia_rules(m, support = 0.05, threshold = 0.9, max_items = 5)",
    "cat('@', identical(outer, again), nrow(outer) > 0, '\\n')"))
  expect_equal(r$status, 0, info = paste(r$stderr, collapse = "\n"))
  expect_identical(grep("^@", r$stdout, value = TRUE), c(
    "@ ran ", "@ TRUE TRUE "))
})

test_that("a Ctrl-C while the rules get their indices or become a data frame ends the call", {
  skip_on_os("windows")
  # These steps last a few milliseconds per 100 000 rules, too short for a
  # signal sent from outside to land in them: the child sends itself SIGINT
  # when the step's progress bar is drawn, and the step must then stop at
  # its next check. Each time the next calls must work. (A table's rules get
  # their indices while they are extracted; those of a transaction file once
  # all are known, in a step of its own.)
  r <- run_r(c(
    "options(tavex.progress = TRUE, cli.progress_show_after = 0, cli.dynamic = TRUE)",
    "set.seed(2)",
    "m <- matrix(rbinom(200 * 12, 1, .5), 200, dimnames = list(NULL, paste0('v', 1:12)))",
    "write_transactions(m, 'm.tab')",
    "step <- ''; seen <- character(0)",
    "invisible(trace('progress_c_update', where = asNamespace('cli'), print = FALSE,",
    "  tracer = quote(if (identical(pb$name, .GlobalEnv$step)) {",
    "    .GlobalEnv$seen <- c(.GlobalEnv$seen, pb$name)",
    "    .GlobalEnv$step <- ''",
    "    tools::pskill(Sys.getpid(), tools::SIGINT)",
    "  })))",
    "for (step in c('computing rule indices', 'making the rule data frame')) {",
    "  result <- tryCatch({",
    "    sia_rules('m.tab', support = 0, threshold = 0, max_items = 4,",
    "              filter = 'implication_index')",
    "    'finished' }, interrupt = function(i) 'interrupted')",
    "  after <- tryCatch(nrow(sia_rules(m, support = 0.1, threshold = 0.5)) > 0,",
    "                    error = function(e) conditionMessage(e))",
    "  cat('@', result, length(seen), after, '\\n')",
    "}"))
  expect_equal(r$status, 0, info = paste(r$stderr, collapse = "\n"))
  expect_identical(grep("^@", r$stdout, value = TRUE),
                   c("@ interrupted 1 TRUE ", "@ interrupted 2 TRUE "))
})

test_that("a Ctrl-C that comes while a progress bar is drawn leaves cli's console state whole", {
  skip_on_os("windows")
  # The child sends itself SIGINT from inside cli's code that draws the bar
  # (at its k-th console container), where R would take it half way through;
  # the call must still end by the interrupt and the next calls, which print
  # through cli, must work.
  r <- run_r(c(
    "options(tavex.progress = TRUE, cli.progress_show_after = 0, cli.dynamic = TRUE)",
    "set.seed(1)",
    "m <- matrix(rbinom(1000 * 30, 1, .75), 1000, dimnames = list(NULL, paste0('q', 1:30)))",
    "armed <- FALSE; k <- 0; at <- 0",
    "invisible(trace('clii__container_start', where = asNamespace('cli'), print = FALSE,",
    "  tracer = quote(if (isTRUE(.GlobalEnv$armed) && (.GlobalEnv$k <- .GlobalEnv$k + 1) >= .GlobalEnv$at) {",
    "    .GlobalEnv$armed <- FALSE",
    "    tools::pskill(Sys.getpid(), tools::SIGINT)",
    "  })))",
    "for (at in c(3, 5, 8)) {",
    "  k <- 0",
    "  result <- tryCatch({ armed <- TRUE",
    "    sia_rules(m, support = 0.05, threshold = 0.9, max_items = 10); 'finished' },",
    "    interrupt = function(i) 'interrupted')",
    "  after <- tryCatch({",
    "    tab <- sia_table(mtcars[, c('mpg', 'am', 'vs', 'gear')], k = 2L)",
    "    nrow(sia_rules(tab, support = 0.1, threshold = 0.6)) > 0",
    "  }, error = function(e) conditionMessage(e))",
    "  cat('@', at, result, armed, after, '\\n')",
    "}"))
  expect_equal(r$status, 0, info = paste(r$stderr, collapse = "\n"))
  expect_identical(grep("^@", r$stdout, value = TRUE),
                   paste("@", c(3, 5, 8), "interrupted FALSE TRUE "))
})
