# read_rules on every kind of argument R can hand it, and on damaged rule
# files: a defined result or an R error, never a crash or a hang.

test_that("read_rules: bad arguments and damaged files end in an R error", {
  setup <- c(
    "rr <- function(...) .Call(ns$`_tavex_read_rules`, ...)",
    "header <- paste0('hyp -> con,       occurrence(hyp),     occurrence(con),      support(rule),',",
    "  '       confidence,      classical index,         entropic index,   implifiance index,',",
    "  '  classical simi,       entropic simi')",
    "nine <- paste(rep('1.0000000000000000', 9), collapse = ', ')",
    "writeLines(c(header, paste('a -> b,', nine)), 'good.txt')",
    "file_of <- function(lines) { f <- tempfile(); writeBin(lines, f); f }"
  )
  normal <- "rr('good.txt', c('a', 'b'), c('A', 'B'))"
  rows <- list(
    bad_row("rr(NULL, character(0), character(0))", "Expecting a single string value"),
    bad_row("rr(c('good.txt', 'x'), character(0), character(0))",
            "Expecting a single string value"),
    bad_row("rr(1, character(0), character(0))", "Expecting a single string value"),
    bad_row("rr(NA_character_, character(0), character(0))", "cannot open the rule file NA"),
    bad_row("rr('none.txt', character(0), character(0))", "cannot open the rule file none.txt"),
    bad_row("rr(tempdir(), character(0), character(0))", "does not start with its header"),
    bad_row("rr('good.txt', 1:2, c('A', 'B'))", "unknown item: a"),  # tokens as text
    bad_row("rr('good.txt', c('a', 'b'), NULL)", "Not compatible|tokens for"),
    bad_row("rr('good.txt', c('a', 'b'), 'A')", "2 tokens for 1 names"),
    bad_row("rr('good.txt', c('a', NA), c('A', 'B'))", "token 2 is NA"),
    bad_row("rr('good.txt', c('x', 'y'), c('X', 'Y'))", "unknown item: a"),
    bad_row("rr(file_of(as.raw(0:255)), character(0), character(0))",
            "does not start with its header"),
    bad_row("rr(file_of(c(charToRaw(header), as.raw(10), as.raw(c(34, 97, 0, 98, 34)))),
             character(0), character(0))", "unreadable line 2"),
    bad_row("rr(file_of(charToRaw(paste0(header, '\\n', strrep('a ', 1e6), '-> b, 1'))),
             character(0), character(0))", "unreadable line 2"),
    bad_row("rr(file_of(charToRaw(header)), character(0), character(0))$size",
            check = function(value, state, output) identical(value, integer(0))),
    bad_row("rr('good.txt', character(0), character(0))$body_items",
            check = function(value, state, output) identical(value, list("a")))
  )
  run_bad_input_table(rows, setup, normal, reference = function(r) {
    identical(r$body, "A") && identical(r$head, "B") && identical(r$size, 2L) &&
      identical(dim(r$values), c(1L, 10L))
  })
})
