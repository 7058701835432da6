# Calls every routine of the module on normal and on bad input, for
# `make valgrind` (R -d valgrind ... -f tools/valgrind.R). valgrind ends the
# run with status 1 on any invalid read or write, use of an uninitialised
# value or definite leak; this script ends with status 1 when a normal call
# fails or a bad one does not end in an R error. Then it replays every row of
# the bad-input tables of tests/testthat, so that each kind of bad argument
# those tables try also runs under valgrind. Everything runs in a temporary
# folder, so the checkout gets no files.
suppressPackageStartupMessages(library(tavex))
ns <- asNamespace("tavex")
routine <- function(name) get(paste0("_tavex_", name), ns)
wt <- function(x) .Call(routine("write_transactions"), x)
dc <- function(x, k) .Call(routine("dynamic_cloud"), x, k)
ap <- function(args, n = length(args)) .Call(routine("call_apriori"), n, args)
sim <- function(...) .Call(routine("similarity"), ...)
hie <- function(...) .Call(routine("hierarchy"), ...)

# The prelude of the bad-input tables (short names of the routines).
bad_input_prelude_of <- function(tests) {
  env <- new.env()
  sys.source(file.path(tests, "helper-bad-input.R"), envir = env)
  env$bad_input_prelude
}

home <- setwd(tempdir())
normal_calls <- 0L
bad_calls <- 0L
problems <- character()
normal <- function(what, expr) {
  normal_calls <<- normal_calls + 1L
  r <- tryCatch({ force(expr); NULL }, error = function(e) conditionMessage(e))
  if (!is.null(r)) problems <<- c(problems, sprintf("%s: %s", what, r))
}
# A bad call must end in an R error; the valgrind log shows whether it read
# or wrote out of bounds or leaked on the way.
bad <- function(what, expr) {
  bad_calls <<- bad_calls + 1L
  r <- tryCatch({ force(expr); NULL }, error = function(e) "error")
  if (is.null(r)) problems <<- c(problems, sprintf("%s: no error", what))
}
# A call whose outcome may be a result or an R error; only its memory use is
# of interest.
either <- function(what, expr) {
  bad_calls <<- bad_calls + 1L
  tryCatch(force(expr), error = function(e) NULL)
}

# Transaction export.
x <- matrix(c(1, 0, 2.5, 0, 0, 0, 1, 1, 0.5), 3, byrow = TRUE,
            dimnames = list(NULL, c("p", "q", "r")))
normal("write_transactions", wt(x))
normal("write_transactions, NaN and Inf",
       wt(matrix(c(NA, NaN, Inf, -Inf), 1, dimnames = list(NULL, letters[1:4]))))
normal("write_transactions, 0 x 0", wt(matrix(0, 0, 0)))
bad("write_transactions, vector", wt(1:3))
bad("write_transactions, no column names", wt(matrix(1, 2, 2)))
bad("write_transactions, character", wt(matrix("a", 1, 1, dimnames = list(NULL, "a"))))
dir.create("blocked")
setwd("blocked")
dir.create("transaction.tab")
bad("write_transactions, file is a directory", wt(x))
setwd("..")

# Dynamic cloud.
normal("dynamic_cloud", dc(c(3, 1, 2, 10, 11, 12, 30), 3L))
normal("dynamic_cloud, ties", dc(c(0.1, 0.1, 0.1, 0.2), 3L))
either("dynamic_cloud, k > n", dc(c(1, 2), 5L))
either("dynamic_cloud, NaN and Inf", dc(c(NaN, 1, Inf, -Inf, NA, 2), 2L))
either("dynamic_cloud, huge values", dc(c(1e308, -1e308, 1e308), 2L))
either("dynamic_cloud, empty x", dc(numeric(0), 2L))
bad("dynamic_cloud, k of length 2", dc(1:3, 1:2))
bad("dynamic_cloud, empty k", dc(1:3, integer(0)))
bad("dynamic_cloud, k = 0", dc(1:3, 0L))
bad("dynamic_cloud, k = NA", dc(1:3, NA_integer_))
bad("dynamic_cloud, character x", dc("a", 1L))

# Tree builders.
vars <- c("a", "b", "c", "d")
index <- matrix(c(1, .8, .3, .1, .6, 1, .4, .2, .3, .5, 1, .7, .2, .1, .9, 1), 4,
                dimnames = list(vars, vars))
data <- matrix(c(1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0), 5,
               dimnames = list(paste0("s", 1:5), vars))
supp <- matrix(c(1, 0, 1, 0, 1, 0, 1, 1, 0, 0), 5, dimnames = list(NULL, c("g1", "g2")))
for (builder in list(sim, hie)) {
  normal("tree", builder(index, rep(1, 4), supp, data, TRUE, TRUE, TRUE))
  normal("tree, no categories", builder(index, rep(1, 4), supp[, 0], data, FALSE, FALSE, FALSE))
  either("tree, NaN index", builder(index * NaN, rep(1, 4), supp, data, TRUE, TRUE, FALSE))
  either("tree, values outside 0..1",
         builder(index * 50 - 20, rep(NA, 4), supp, data, TRUE, TRUE, FALSE))
  either("tree, one variable", builder(index[1, 1, drop = FALSE], 1, supp, data[, 1, drop = FALSE],
                                       TRUE, TRUE, FALSE))
  either("tree, no subjects", builder(index, rep(1, 4), supp[0, ], data[0, ], TRUE, TRUE, FALSE))
  either("tree, one subject", builder(index, rep(1, 4), supp[1, , drop = FALSE],
                                      data[1, , drop = FALSE], TRUE, TRUE, FALSE))
  bad("tree, not square", builder(index[, 1:3], rep(1, 4), supp, data, FALSE, FALSE, FALSE))
  bad("tree, no row names", builder(unname(index), rep(1, 4), supp, data, FALSE, FALSE, FALSE))
  bad("tree, short weights", builder(index, 1, supp, data, FALSE, FALSE, FALSE))
  bad("tree, data columns", builder(index, rep(1, 4), supp, data[, 1:2], FALSE, FALSE, FALSE))
  bad("tree, short categories", builder(index, rep(1, 4), supp[1:2, ], data, TRUE, FALSE, FALSE))
  bad("tree, unnamed categories", builder(index, rep(1, 4), unname(supp), data, TRUE, FALSE, FALSE))
  bad("tree, empty flag", builder(index, rep(1, 4), supp, data, logical(0), FALSE, FALSE))
  bad("tree, character index", builder(matrix("a", 1, 1), 1, supp, data, FALSE, FALSE, FALSE))
}

# Rule miner.
items <- matrix(c(1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1), 6,
                byrow = TRUE, dimnames = list(NULL, c("a", "b", "c", "d")))
wt(items)
writeLines(c("none", "a body", "b head", "c both"), "appearance.txt")
normal("call_apriori", ap(c("asirules", "-l", "-s10", "-c50", "transaction.tab", "rules.txt")))
normal("call_apriori, -t -p -g0", ap(c("asirules", "-ltp", "-s10", "-c30", "-g0",
                                       "transaction.tab", "rules.txt")))
normal("call_apriori, hyperedges", ap(c("asirules", "-lha", "-s10", "transaction.tab", "h.txt")))
normal("call_apriori, appearance file", ap(c("asirules", "-l", "-s10", "-c30", "transaction.tab",
                                             "rules.txt", "appearance.txt")))
writeLines(c("none", "x none", "y none"), "ignored.txt")
normal("call_apriori, only ignored items", ap(c("asirules", "-l", "transaction.tab", "rules.txt",
                                                "ignored.txt")))
normal("call_apriori, -y -q -e1", ap(c("asirules", "-lyqe1", "-s10", "-c30", "transaction.tab",
                                       "rules.txt")))
normal("call_apriori, usage", ap("asirules"))
normal("call_apriori, measures", ap(c("asirules", "-!")))
bad("call_apriori, unknown option", ap(c("asirules", "-x", "transaction.tab", "rules.txt")))
bad("call_apriori, support 150", ap(c("asirules", "-s150", "transaction.tab", "rules.txt")))
bad("call_apriori, one file", ap(c("asirules", "-l", "transaction.tab")))
bad("call_apriori, missing input", ap(c("asirules", "-l", "missing.tab", "rules.txt")))
bad("call_apriori, input is a directory", ap(c("asirules", "-l", "blocked", "rules.txt")))
bad("call_apriori, output in a missing folder",
    ap(c("asirules", "-l", "transaction.tab", "no/such/rules.txt")))
writeLines(c("both", "a head extra"), "bad-appearance.txt")
bad("call_apriori, bad appearance", ap(c("asirules", "-l", "transaction.tab", "rules.txt",
                                         "bad-appearance.txt")))
bad("call_apriori, n = 0", ap("asirules", 0))
bad("call_apriori, n past the end", ap(c("asirules", "-l"), 5))
bad("call_apriori, n = NA", ap("asirules", NA))
either("call_apriori, escapes at the end", ap(c("asirules", "-l", "-f\\", "-b\\x4",
                                                 "transaction.tab", "rules.txt")))
# Rule file reader, on a file the miner wrote with scanable names.
rr <- function(file, tokens = character(0), names = character(0)) {
  .Call(routine("read_rules"), file, tokens, names)
}
normal("read_rules", {
  ap(c("asirules", "-lt", "-s10", "-c30", "transaction.tab", "scan.txt"))
  rr("scan.txt", c("a", "b", "c", "d"), c("A", "B", "C", "D"))
})
normal("read_rules, names as in the file", rr("scan.txt"))
bad("read_rules, a hyperedge file", rr("h.txt"))
bad("read_rules, an unknown token", rr("scan.txt", "a", "A"))
bad("read_rules, missing file", rr("missing.txt"))
normal("call_apriori after the errors", ap(c("asirules", "-l", "-s10", "-c50", "transaction.tab",
                                             "rules.txt")))

# Every row of the bad-input tables of tests/testthat (test-bad-input-*.R),
# each table in a folder of its own, set up as its test sets it up. Only
# memory use matters here: the tests themselves check the outcomes.
tests <- file.path(home, "tests", "testthat")
collect_tables <- function(file) {
  tables <- list()
  env <- new.env(parent = globalenv())
  sys.source(file.path(tests, "helper-bad-input.R"), envir = env)
  env$run_bad_input_table <- function(rows, setup, normal, reference, before = "NULL",
                                      after = "NULL", timeout = 300) {
    tables[[length(tables) + 1L]] <<- list(rows = rows, setup = setup, normal = normal,
                                           before = before)
  }
  env$test_that <- function(desc, code) {
    tryCatch(eval(substitute(code), new.env(parent = parent.frame())),
             error = function(e) problems <<- c(problems, sprintf("%s, %s: %s", basename(file),
                                                                desc, conditionMessage(e))))
  }
  env$skip <- function(...) stop("skipped")
  sys.source(file, envir = env)
  tables
}
table_rows <- 0L
for (file in list.files(tests, "^test-bad-input-.*[.]R$", full.names = TRUE)) {
  for (table in collect_tables(file)) {
    dir.create(folder <- tempfile("table-", tmpdir = "."))
    setwd(folder)
    env <- new.env(parent = globalenv())
    code <- function(text) eval(parse(text = paste(text, collapse = "\n")), env)
    code(c(bad_input_prelude_of(tests), table$setup))
    for (row in table$rows) {
      table_rows <- table_rows + 1L
      code(table$before)
      tryCatch(suppressWarnings(code(row$call)), error = function(e) NULL)
    }
    normal(sprintf("%s: normal call after its table", basename(file)), code(table$normal))
    setwd("..")
  }
}

setwd(home)
cat(sprintf("\nvalgrind run: %d normal and %d bad calls, %d rows of the bad-input tables\n",
            normal_calls, bad_calls, table_rows))
if (length(problems)) {
  cat("unexpected outcomes:\n", paste0("  ", problems, "\n"), sep = "")
  quit(status = 1)
}
