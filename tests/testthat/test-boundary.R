# How the wrappers convert their arguments, before any entry function runs.

ns <- asNamespace("tavex")

in_temp_dir <- function(code) {
  dir <- tempfile("tavex-boundary-")
  dir.create(dir)
  old <- setwd(dir)
  on.exit({
    setwd(old)
    unlink(dir, recursive = TRUE)
  })
  force(code)
}

test_that("the miner's count is coerced from a double and must be a single value", {
  # A count of length 2 fails in the conversion: the miner never runs, so it
  # prints nothing on standard error.
  res <- run_r(c(
    "ns <- asNamespace('tavex')",
    "r <- try(.Call(ns$`_tavex_call_apriori`, c(1, 2), 'asirules'), silent = TRUE)",
    "cat(conditionMessage(attr(r, 'condition')), '\\n')",
    "invisible(.Call(ns$`_tavex_call_apriori`, 1, 'asirules'))",
    "cat('after\\n')"
  ))
  expect_equal(res$status, 0L)
  expect_equal(res$stdout[1], "Expecting a single value: [extent=2]. ")
  # A count given as the double 1 runs the miner with its name only: the
  # usage text, then R goes on.
  expect_true(any(grepl("^usage: asirules", res$stdout)))
  expect_equal(tail(res$stdout, 1), "after")
})

test_that("write_transactions needs a matrix and coerces integer and logical ones", {
  in_temp_dir({
    expect_error(.Call(ns$`_tavex_write_transactions`, c(a = 1, b = 0)), "^Not a matrix\\.$")
    expect_false(file.exists("transaction.tab"))

    m <- matrix(c(1L, 0L, 2L, 3L), 2, dimnames = list(NULL, c("a", "b")))
    .Call(ns$`_tavex_write_transactions`, m)
    expect_equal(readLines("transaction.tab"), c("a 1 b 2 ", "b 3 "))

    l <- matrix(c(TRUE, FALSE, TRUE, TRUE), 2, dimnames = list(NULL, c("a", "b")))
    .Call(ns$`_tavex_write_transactions`, l)
    expect_equal(readLines("transaction.tab"), c("a 1 b 1 ", "b 1 "))
  })
})

test_that("arguments are converted from the last to the first", {
  # Both arguments are unusable; the error is the one of the second.
  expect_error(.Call(ns$`_tavex_dynamic_cloud`, list(1), "k"),
               "Not compatible with requested type: [type=character; target=integer].",
               fixed = TRUE)
  expect_error(.Call(ns$`_tavex_call_apriori`, "n", list(1)),
               "Not compatible with STRSXP: [type=list].", fixed = TRUE)
})

test_that("a std::bad_alloc in an entry function becomes an ordinary R error", {
  skip_if(!nzchar(Sys.which("prlimit")), "prlimit is not available")
  # The child caps its own address space just above what it uses once the
  # values exist, so the module's copy of them cannot be allocated; lifting
  # the cap again, the session goes on.
  res <- run_r(c(
    "ns <- asNamespace('tavex')",
    "x <- runif(1e7)",
    "status <- grep('^VmSize', readLines('/proc/self/status'), value = TRUE)",
    "used <- as.numeric(gsub('[^0-9]', '', status)) * 1024",
    "system(sprintf('prlimit --pid %d --as=%.0f:', Sys.getpid(), used + 40e6))",
    "r <- try(.Call(ns$`_tavex_dynamic_cloud`, x, 3L), silent = TRUE)",
    "system(sprintf('prlimit --pid %d --as=unlimited:', Sys.getpid()))",
    "cat('class:', class(attr(r, 'condition')), '\\n')",
    "cat('message:', conditionMessage(attr(r, 'condition')), '\\n')",
    "cat('after:', .Call(ns$`_tavex_dynamic_cloud`, c(1, 2, 10), 2L), '\\n')"
  ))
  expect_equal(res$status, 0L)
  expect_true("class: std::bad_alloc C++Error error condition " %in% res$stdout)
  expect_true("message: std::bad_alloc " %in% res$stdout)
  expect_true("after: 1 1 2 " %in% res$stdout)
})
