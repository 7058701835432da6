# write_transactions on every kind of argument R can hand it. Before each row
# the folder holds a transaction.tab reading "sentinel"; a call that fails
# must leave it untouched and leave no other file behind.

test_that("write_transactions: bad and odd matrices end in the defined file or an R error", {
  setup <- c(
    "good <- matrix(c(1, 0, 2.5, 0, 0, 0), 2, byrow = TRUE, dimnames = list(NULL, c('p', 'q', 'r')))",
    "named <- function(x, nm) { dimnames(x) <- list(NULL, nm); x }"
  )
  before <- "writeLines('sentinel', 'transaction.tab')"
  # The files the call left, besides the harness's own, and the file's lines.
  after <- paste(
    "list(files = setdiff(list.files(all.files = TRUE, no.. = TRUE),",
    "                     c(list.files(pattern = '^(row-.*|reference)[.]rds$'), 'rows.rds',",
    "                       'setup.rds', 'script.R', 'stdout.txt', 'stderr.txt')),",
    "     lines = if (file.exists('transaction.tab') && !dir.exists('transaction.tab'))",
    "       readLines('transaction.tab', warn = FALSE))")
  normal <- "{ wt(good); readLines('transaction.tab') }"
  untouched <- function(value, state, output) {
    identical(state$files, "transaction.tab") && identical(state$lines, "sentinel")
  }
  writes <- function(lines) {
    force(lines)
    function(value, state, output) {
      is.null(value) && identical(state$files, "transaction.tab") && identical(state$lines, lines)
    }
  }
  rows <- list(
    # Wrong R types: rejected before anything is written.
    bad_row("wt(NULL)", "Not compatible|Not a matrix", untouched),
    bad_row("wt(c(p = 1, q = 2))", "Not a matrix", untouched),
    bad_row("wt(numeric(0))", "Not a matrix", untouched),
    bad_row("wt(array(1, c(2, 2, 2), dimnames = list(NULL, c('a', 'b'), NULL)))",
            "Not a matrix", untouched),
    bad_row("wt(matrix(c('1', '2'), 1, dimnames = list(NULL, c('a', 'b'))))",
            "Not compatible", untouched),
    bad_row("wt(list(p = 1, q = 2))", "Not compatible", untouched),
    bad_row("wt(data.frame(p = 1, q = 2))", "Not compatible", untouched),
    bad_row("wt(sum)", "Not compatible", untouched),
    # Column names missing or too few: an R error, the old file kept.
    bad_row("wt(matrix(1, 2, 2))", "column names", untouched),
    bad_row("wt(matrix(1, 2, 2, dimnames = list(c('s1', 's2'), NULL)))", "column names",
            untouched),
    # Empty shapes.
    bad_row("wt(matrix(0, 0, 0))", check = writes(character())),
    bad_row("wt(matrix(0, 0, 3, dimnames = list(NULL, c('a', 'b', 'c'))))",
            check = writes(character())),
    bad_row("wt(matrix(0, 2, 0))", check = writes(c("", ""))),
    bad_row("wt(named(matrix(0, 2, 2), c('a', 'b')))", check = writes(c("", ""))),
    # Values that are not ordinary numbers are written as the stream writes
    # them; -0 counts as zero.
    bad_row("wt(named(matrix(c(NA, NaN, Inf, -Inf, -0), 1), c('a', 'b', 'c', 'd', 'e')))",
            check = writes("a nan b nan c inf d -inf ")),
    bad_row("wt(named(matrix(c(1e308, -1e-308, .Machine$double.xmin / 4), 1), c('a', 'b', 'c')))",
            check = writes("a 1e+308 b -1e-308 c 5.56268e-309 ")),
    # Other storage types are coerced to double first.
    bad_row("wt(named(matrix(c(1L, NA, 0L), 1), c('a', 'b', 'c')))", check = writes("a 1 b nan ")),
    bad_row("wt(named(matrix(c(TRUE, NA, FALSE), 1), c('a', 'b', 'c')))",
            check = writes("a 1 b nan ")),
    # Names: written unchanged, whatever they hold.
    bad_row("wt(named(matrix(1, 1, 3), c(NA, '', 'x y')))", check = writes("NA 1  1 x y 1 ")),
    bad_row("wt(named(matrix(2, 1, 1), strrep('n', 5000)))",
            check = writes(paste0(strrep("n", 5000), " 2 "))),
    bad_row("wt(named(matrix(1, 1, 1), '\\u00e9t\\u00e9'))", check = writes("\u00e9t\u00e9 1 ")),
    # transaction.tab cannot be created: a directory stands in its way.
    bad_row(paste("{ unlink('transaction.tab'); dir.create('transaction.tab');",
                  "  tryCatch(wt(good), finally = unlink('transaction.tab', recursive = TRUE)) }"),
            "transaction[.]tab",
            function(value, state, output) length(state$files) == 0,
            what = "transaction.tab is a directory")
  )
  run_bad_input_table(rows, setup, normal,
                      reference = function(r) identical(r, c("p 1 r 2.5 ", "")),
                      before = before, after = after)
})
