# The module's text reaches R through its consoles: what a routine writes for
# standard output is what capture.output() captures, what it writes for
# standard error is what capture.output(type = "message") captures, and under
# Rscript both are the bytes the process's streams carried before.

test_that("capture.output() holds every routine's text, the same as Rscript writes", {
  calls <- c(
    cloud = ".Call(ns$`_tavex_dynamic_cloud`, c(3, 1, 10, 11, 2, 30), 3L)",
    similarity = paste(".Call(ns$`_tavex_similarity`, ix, rep(1, 3), cats, d,",
                       "TRUE, TRUE, TRUE)"),
    hierarchy = paste(".Call(ns$`_tavex_hierarchy`, ix, rep(1, 3), cats, d,",
                      "TRUE, TRUE, TRUE)"),
    usage = "ap('asirules')",
    rules = "ap('asirules', '-l', '-s10', '-c50', 'transaction.tab', '-')",
    failure = "try(ap('asirules', '-l', 'missing.tab', 'out.txt'), silent = TRUE)")
  code <- c(
    "ns <- asNamespace('tavex')",
    "ap <- function(...) { argv <- c(...); .Call(ns$`_tavex_call_apriori`, length(argv), argv) }",
    "d <- cbind(a = c(1, 1, 0, 0, 1, 0), b = c(1, 1, 0, 1, 1, 0), c = c(0, 0, 1, 1, 0, 1))",
    "rownames(d) <- paste0('s', 1:6)",
    "ix <- matrix(c(0, .9, .2, .8, 0, .3, .1, .4, 0), 3, dimnames = list(colnames(d), colnames(d)))",
    "cats <- cbind('g=x  ' = c(1, 1, 0, 0, 1, 0), 'g=y  ' = c(0, 0, 1, 1, 0, 1))",
    ".Call(ns$`_tavex_write_transactions`, d)",
    "captured <- list()",
    sprintf(paste0(
      "cat('@@%1$s\\n'); message('@@%1$s'); invisible(%2$s); cat('@@end\\n'); message('@@end')\n",
      "err <- capture.output(out <- capture.output(invisible(%2$s)), type = 'message')\n",
      "captured[['%1$s']] <- list(out = out, err = err)"), names(calls), calls),
    "saveRDS(captured, 'captured.rds')")
  r <- run_r(code)
  expect_equal(r$status, 0, info = paste(r$stderr, collapse = "\n"))
  captured <- readRDS(file.path(r$dir, "captured.rds"))
  # The miner's timings may differ from one run to the next.
  timeless <- function(x) gsub("\\[[0-9.]+s\\]", "[#s]", x)
  between <- function(lines, name) {
    from <- match(paste0("@@", name), lines)
    to <- from + match("@@end", lines[-seq_len(from)])
    timeless(lines[seq_len(to - from - 1L) + from])
  }
  for (name in names(calls)) {
    got <- captured[[name]]
    expect_identical(timeless(got$out), between(r$stdout, name), label = paste(name, "output"))
    expect_identical(timeless(got$err), between(r$stderr, name), label = paste(name, "messages"))
  }
  # Each channel carried what it should.
  expect_match(captured$cloud$out[4], "Optimal Parameters")
  expect_true(any(grepl("^Level 0 variable_left", captured$similarity$out)))
  expect_true(any(grepl("contributes to this class", captured$hierarchy$out)))
  expect_match(captured$usage$out[1], "^usage: asirules")
  expect_match(captured$rules$out[1], "^hyp -> con,")
  expect_true(any(grepl("^checking subsets of size", captured$rules$err)))
  expect_identical(tail(captured$failure$err, 1),
                   "reading missing.tab ... cannot open file `missing.tab'")
  expect_length(captured$failure$out, 0)
})

test_that("the package's functions print nothing unless asked", {
  code <- c(
    "tab <- sia_table(mtcars[, c('mpg', 'hp', 'am', 'vs')], k = 2L)",
    "cats <- data.frame(cyl = factor(mtcars$cyl))",
    "cat('@@quiet\\n'); message('@@quiet')",
    "invisible(cut_dynamic(mtcars$mpg, 3L))",
    "invisible(sia_rules(tab, support = 0.1, threshold = 0.5))",
    "invisible(implication_matrix(tab)); invisible(similarity_matrix(tab))",
    "invisible(similarity_tree(tab, categories = cats))",
    "invisible(cohesive_hierarchy(tab, categories = cats))",
    "cat('@@verbose\\n'); message('@@verbose')",
    "invisible(cut_dynamic(mtcars$mpg, 3L, verbose = TRUE))",
    "invisible(sia_rules(tab, support = 0.1, threshold = 0.5, verbose = TRUE))",
    "invisible(similarity_tree(tab, categories = cats, verbose = TRUE))")
  r <- run_r(code)
  expect_equal(r$status, 0, info = paste(r$stderr, collapse = "\n"))
  quiet <- function(lines) {
    from <- match("@@quiet", lines)
    lines[seq_len(match("@@verbose", lines) - from - 1L) + from]
  }
  expect_identical(quiet(r$stdout), character(0))
  expect_identical(quiet(r$stderr), character(0))
  loud_out <- r$stdout[-seq_len(match("@@verbose", r$stdout))]
  loud_err <- r$stderr[-seq_len(match("@@verbose", r$stderr))]
  expect_true("Optimal Parameters" %in% loud_out)
  expect_true(any(grepl("contributes to this class", loud_out)))
  expect_true(any(grepl("^collecting the rules \\.\\.\\. \\[[0-9]+ rules\\]", loud_err)))
})

test_that("long work shows a cli progress bar when progress is on, and none when it is off", {
  code <- c(
    "set.seed(1); x <- runif(2e6)",
    "options(cli.progress_show_after = 0)",
    "message('@@on'); options(tavex.progress = TRUE); invisible(cut_dynamic(x, 200L))",
    "message('@@off'); options(tavex.progress = FALSE); invisible(cut_dynamic(x, 200L))",
    "message('@@end')")
  r <- run_r(code)
  expect_equal(r$status, 0, info = paste(r$stderr, collapse = "\n"))
  part <- function(from, to) {
    at <- match(from, r$stderr)
    r$stderr[seq_len(match(to, r$stderr) - at - 1L) + at]
  }
  expect_true(any(grepl("dynamic cloud: passes", part("@@on", "@@off"), fixed = TRUE)),
              info = paste(r$stderr, collapse = "\n"))
  expect_identical(part("@@off", "@@end"), character(0))
})
