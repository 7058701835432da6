# Tables of bad calls, each table run in one fresh R process.
#
# A row is made with bad_row(): `call` is R code (text) evaluated in the child
# process, `error` a regular expression that the R error message must match,
# or NULL when the call must return normally, and `check` a function of
# (value, state, output) run here on what came back: `value` is the call's
# result, `state` the result of the table's `after` code run right after the
# row (the files the call left behind, for instance) and `output` what the
# row printed on the process's standard output. Before every row the child
# runs the table's `before` code; after every row it runs the table's
# `normal` call again and compares it with the result it gave before the
# first row, so a bad call that leaves the session damaged is seen.
#
# The child runs with its standard input on /dev/null, a 4 GB address-space
# limit (an absurd size then ends in an allocation failure instead of
# swamping the machine) and a time limit. It saves every row's outcome as
# soon as it is known, so a crash or a hang is pinned to its row.
bad_row <- function(call, error = NULL, check = NULL, warning = NULL, what = call) {
  list(call = call, error = error, check = check, warning = warning, what = what)
}

# Code run in the child before the setup of a table: short names for the five
# routines, as the package calls them.
bad_input_prelude <- c(
  "ns <- asNamespace('tavex')",
  "wt <- function(x) .Call(ns$`_tavex_write_transactions`, x)",
  "dc <- function(x, k) .Call(ns$`_tavex_dynamic_cloud`, x, k)",
  "ap <- function(n, args) .Call(ns$`_tavex_call_apriori`, n, args)",
  "sim <- function(...) .Call(ns$`_tavex_similarity`, ...)",
  "hie <- function(...) .Call(ns$`_tavex_hierarchy`, ...)"
)

bad_input_child <- c(
  "rows <- readRDS('rows.rds')",
  "setup <- readRDS('setup.rds')",
  "eval(parse(text = setup$setup), globalenv())",
  "normal <- function() eval(parse(text = setup$normal), globalenv())",
  "reference <- normal()",
  "saveRDS(reference, 'reference.rds')",
  "for (i in seq_along(rows)) {",
  "  eval(parse(text = setup$before), globalenv())",
  "  cat(sprintf('\\n@@row %d\\n', i)); flush(stdout())",
  "  warned <- character()",
  "  outcome <- tryCatch(withCallingHandlers(",
  "      list(value = eval(parse(text = rows[[i]]$call), globalenv())),",
  "      warning = function(w) {",
  "        warned <<- c(warned, conditionMessage(w))",
  "        invokeRestart('muffleWarning')",
  "      }),",
  "    error = function(e) list(error = conditionMessage(e)))",
  "  cat(sprintf('\\n@@end %d\\n', i)); flush(stdout())",
  "  outcome$warnings <- warned",
  "  outcome$state <- eval(parse(text = setup$after), globalenv())",
  "  again <- tryCatch(normal(), error = function(e) e)",
  "  outcome$normal_after <- identical(again, reference)",
  "  saveRDS(outcome, sprintf('row-%04d.rds', i))",
  "}",
  "cat('\\n@@done\\n')"
)

# Runs the rows of one table and checks each outcome. `normal` is the call
# whose result must not change; `reference` a function that checks that
# result once.
run_bad_input_table <- function(rows, setup, normal, reference, before = "NULL",
                                after = "NULL", timeout = 300) {
  dir <- tempfile("tavex-bad-")
  dir.create(dir)
  saveRDS(lapply(rows, function(r) list(call = r$call)), file.path(dir, "rows.rds"))
  saveRDS(list(setup = paste(setup, collapse = "\n"), normal = normal, before = before,
               after = after), file.path(dir, "setup.rds"))
  writeLines(c("suppressPackageStartupMessages(library(tavex))", bad_input_prelude,
               bad_input_child), file.path(dir, "script.R"))
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  rscript <- file.path(R.home("bin"), "Rscript")
  command <- sprintf("ulimit -v 4000000; cd %s && exec %s --vanilla script.R </dev/null",
                     shQuote(dir), shQuote(rscript))
  status <- suppressWarnings(system2("bash", c("-c", shQuote(command)),
                                     stdout = file.path(dir, "stdout.txt"),
                                     stderr = file.path(dir, "stderr.txt"),
                                     env = paste0("R_LIBS=", shQuote(libs)),
                                     timeout = timeout))
  out <- readLines(file.path(dir, "stdout.txt"), warn = FALSE)
  err <- readLines(file.path(dir, "stderr.txt"), warn = FALSE)
  ref_file <- file.path(dir, "reference.rds")
  if (!file.exists(ref_file)) {
    fail(paste(c(sprintf("the table's set-up failed (status %s):", status), tail(err, 20)),
               collapse = "\n"))
    return(invisible(NULL))
  }
  expect_true(isTRUE(reference(readRDS(ref_file))), label = "the normal call's result")

  # What each row printed, between its markers.
  starts <- match(sprintf("@@row %d", seq_along(rows)), out)
  ends <- match(sprintf("@@end %d", seq_along(rows)), out)
  output_of <- function(i) {
    if (is.na(starts[i]) || is.na(ends[i]) || ends[i] - starts[i] < 2) return(character())
    lines <- out[(starts[i] + 1):(ends[i] - 1)]
    lines[nzchar(lines) | seq_along(lines) < length(lines)]
  }
  for (i in seq_along(rows)) {
    r <- rows[[i]]
    file <- file.path(dir, sprintf("row-%04d.rds", i))
    if (!file.exists(file)) {
      fate <- if (status == 124) sprintf("hung (no end within %d s)", timeout)
              else sprintf("killed the R process (status %s)", status)
      fail(paste(c(sprintf("row %d, %s: %s", i, r$what, fate), tail(err, 15)),
                 collapse = "\n"))
      break
    }
    o <- readRDS(file)
    label <- sprintf("row %d, %s", i, r$what)
    if (is.null(r$error)) {
      if (!is.null(o$error)) {
        fail(sprintf("%s: unexpected error: %s", label, o$error))
      } else if (!is.null(r$check)) {
        expect_true(isTRUE(r$check(o$value, o$state, output_of(i))),
                    label = sprintf("%s: the check of its result", label))
      } else {
        succeed()
      }
    } else {
      expect_true(!is.null(o$error), label = sprintf("%s: raised an error", label))
      if (!is.null(o$error)) {
        expect_match(o$error, r$error, label = sprintf("%s: message %s", label, shQuote(o$error)))
        if (!is.null(r$check))
          expect_true(isTRUE(r$check(NULL, o$state, output_of(i))),
                      label = sprintf("%s: the check after its error", label))
      }
    }
    # A warning about a subscript out of bounds means the code read past the
    # end of an R vector; other warnings must be the ones the row expects.
    unexpected <- if (is.null(r$warning)) o$warnings else grep(r$warning, o$warnings,
                                                               invert = TRUE, value = TRUE)
    expect_true(length(unexpected) == 0,
                label = sprintf("%s: no unexpected warning (got: %s)", label,
                                paste(unexpected, collapse = " | ")))
    expect_true(o$normal_after, label = sprintf("%s: the normal call afterwards", label))
  }
  if (!any(out == "@@done") && all(file.exists(file.path(dir, sprintf("row-%04d.rds",
                                                                       seq_along(rows)))))) {
    fail(sprintf("the table's process did not finish (status %s)", status))
  }
  invisible(dir)
}
