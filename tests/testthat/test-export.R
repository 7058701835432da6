# transaction.tab as write_transactions writes it from R: its exact bytes, the
# number format, and the failures that must leave an existing file as it was.
# Odd R types and shapes are in test-bad-input-write-transactions.R.

write_transactions <- function(x) {
  .Call(asNamespace("tavex")$`_tavex_write_transactions`, x)
}

# Runs f in a fresh empty folder that is the working directory meanwhile.
in_folder <- function(f, dir = tempfile("tavex-export-")) {
  dir.create(dir)
  old <- setwd(dir)
  on.exit({
    setwd(old)
    unlink(dir, recursive = TRUE)
  })
  f()
}

# The folder's entries, hidden ones included.
entries <- function() list.files(all.files = TRUE, no.. = TRUE)

file_text <- function(path = "transaction.tab") {
  rawToChar(readBin(path, "raw", file.size(path)))
}

named <- function(values, nrow, names) {
  matrix(values, nrow, dimnames = list(NULL, names))
}

# A matrix whose dimnames R itself would refuse: R checks dimnames whenever
# they are set, but not when an object is unserialized, so the attribute is
# set under another name of the same length and renamed in the serialized
# bytes.
with_raw_dimnames <- function(x, dimnames) {
  attr(x, "dimnamez") <- dimnames
  bytes <- serialize(x, NULL)
  key <- charToRaw("dimnamez")
  at <- which(vapply(seq_len(length(bytes) - length(key) + 1),
                     function(i) identical(bytes[i:(i + length(key) - 1)], key), TRUE))
  stopifnot(length(at) == 1)
  bytes[at + length(key) - 1] <- charToRaw("s")
  unserialize(bytes)
}

test_that("transaction.tab holds one line per row, each token followed by one space", {
  cases <- list(
    list("two rows, the second all zero",
         named(c(1, 0, 0, 0, 2.5, 0), 2, c("p", "q", "r")), "p 1 r 2.5 \n\n"),
    list("six significant digits",
         named(c(1 / 3, 1234567, 2 / 3, -2), 2, c("a", "b")),
         "a 0.333333 b 0.666667 \na 1.23457e+06 b -2 \n"),
    list("small magnitudes and the edge of the plain integers",
         named(c(1e-7, 1e-4, 1e-5, 999999, -999999, 1e6, 999999.5, 0.1 + 0.2), 1,
               letters[1:8]),
         "a 1e-07 b 0.0001 c 1e-05 d 999999 e -999999 f 1e+06 g 1e+06 h 0.3 \n"),
    list("-0 is zero, NaN and NA are written",
         named(c(-0, NaN, 0, NA, 3), 1, c("z", "n", "o", "m", "t")), "n nan m nan t 3 \n"),
    list("whole numbers are written without a point",
         named(c(1, 7, 42, 100000, -3, 65536), 3, c("u", "v")),
         "u 1 v 100000 \nu 7 v -3 \nu 42 v 65536 \n"),
    list("integer matrix", named(c(0L, 5L, 2L, 0L), 2, c("x", "y")), "y 2 \nx 5 \n"),
    list("only empty lines", named(0, 3, "e"), "\n\n\n"),
    list("no rows", matrix(0, 0, 2, dimnames = list(NULL, c("a", "b"))), "")
  )
  in_folder(function() {
    for (case in cases) {
      expect_null(write_transactions(case[[2]]))
      expect_identical(file_text(), case[[3]], label = case[[1]])
      expect_identical(entries(), "transaction.tab", label = case[[1]])
    }
  })
})

test_that("weights are written as printf's %g writes them", {
  seed <- use_test_seed("weights as printf writes them")
  # Magnitudes across the whole range, values with few digits (where rounding
  # ties and trailing zeros matter) and whole numbers around 10^6.
  v <- c(runif(300, -1, 1) * 10^sample(-320:308, 300, replace = TRUE),
         round(runif(200, -1e4, 1e4), sample(0:7, 200, replace = TRUE)),
         round(runif(100, -2e6, 2e6)), 2^(-1074), .Machine$double.xmax)
  v <- v[v != 0]
  in_folder(function() {
    write_transactions(named(v, length(v), "w"))
    got <- readLines("transaction.tab")
    expect_identical(got, paste0("w ", sprintf("%g", v), " "),
                     label = sprintf("weights of seed %d", seed))
  })
})

test_that("a second call replaces the file and leaves no temporary file", {
  in_folder(function() {
    write_transactions(named(c(1, 1, 1), 3, "a"))
    write_transactions(named(2, 1, "b"))
    expect_identical(file_text(), "b 2 \n")
    expect_identical(entries(), "transaction.tab")
  })
})

test_that("column names that cannot describe the matrix leave transaction.tab untouched", {
  # (Missing column names are in the bad-input table.)
  cases <- list(
    list("fewer names than columns", with_raw_dimnames(matrix(1, 1, 2), list(NULL, "a")),
         "1 column names for 2 columns"),
    list("a name of two strings",
         with_raw_dimnames(matrix(1, 1, 2), list(NULL, list("a", c("b", "c")))),
         "column name 2: Expecting a single string value: \\[type=character; extent=2\\]\\."),
    list("a name that is a number",
         with_raw_dimnames(matrix(1, 1, 2), list(NULL, list(1, "b"))),
         "column name 1: Expecting a single string value: \\[type=double; extent=1\\]\\."),
    list("a name that is NULL",
         with_raw_dimnames(matrix(1, 1, 2), list(NULL, list("a", NULL))),
         "column name 2: Expecting a single string value: \\[type=NULL; extent=0\\]\\.")
  )
  in_folder(function() {
    for (case in cases) {
      writeLines("sentinel", "transaction.tab")
      expect_error(write_transactions(case[[2]]), paste0("transaction\\.tab.*", case[[3]]),
                   label = case[[1]])
      expect_identical(file_text(), "sentinel\n", label = case[[1]])
      expect_identical(entries(), "transaction.tab", label = case[[1]])
    }
  })
})

test_that("a folder where transaction.tab cannot be created gives an R error naming it", {
  good <- named(c(1, 0), 1, c("p", "q"))
  # The working directory removed under R's feet: nothing can be created
  # there, whoever runs the test.
  gone <- tempfile("tavex-gone-")
  dir.create(gone)
  old <- setwd(gone)
  unlink(gone, recursive = TRUE)
  err <- tryCatch(write_transactions(good), error = function(e) e)
  setwd(old)
  expect_s3_class(err, "error")
  expect_match(conditionMessage(err), "transaction\\.tab")

  # A folder without write permission, keeping its old transaction.tab.
  locked <- tempfile("tavex-locked-")
  dir.create(locked)
  writeLines("sentinel", file.path(locked, "transaction.tab"))
  Sys.chmod(locked, "0555")
  on.exit({
    Sys.chmod(locked, "0755")
    unlink(locked, recursive = TRUE)
  })
  probe <- file.path(locked, "probe")
  if (suppressWarnings(file.create(probe))) {
    unlink(probe)
    skip("permissions do not stop this user from writing")
  }
  old <- setwd(locked)
  err <- tryCatch(write_transactions(good), error = function(e) e)
  setwd(old)
  expect_s3_class(err, "error")
  expect_match(conditionMessage(err), "transaction\\.tab")
  expect_identical(list.files(locked, all.files = TRUE, no.. = TRUE), "transaction.tab")
  expect_identical(readLines(file.path(locked, "transaction.tab")), "sentinel")
})
