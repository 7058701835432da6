# call_apriori on every kind of argument R can hand it: wrong types and
# lengths of the count and the argument vector, every option letter, numbers
# that do not parse or lie out of range, and files that are missing,
# unreadable, folders or devices. A call either does what the miner defines
# for it or ends in an R error with the miner's message; a failed call leaves
# no output file behind, and the next normal run gives the normal rules.

test_that("call_apriori: bad counts, vectors, options and files: the defined result or an R error", {
  setup <- c(
    "items <- cbind(a = c(1, 1, 1, 1, 0, 0, 0, 0, 0, 0), b = c(1, 1, 1, 1, 1, 1, 0, 0, 0, 0),",
    "               c = c(1, 1, 1, 0, 1, 0, 1, 0, 0, 0), d = c(1, 0, 0, 0, 0, 0, 1, 1, 0, 0))",
    "wt(items)",
    "file.rename('transaction.tab', 'items.tab')",
    "item_lines <- readLines('items.tab')",
    "A <- c('asirules', '-l', 'items.tab', 'out.txt')",
    "run <- function(...) { argv <- c('asirules', ...); ap(length(argv), argv) }",
    "dir.create('folder')",
    "file.create('empty.tab')",
    "set.seed(3)",
    "writeBin(as.raw(sample(0:255, 4000, TRUE)), 'garbage.tab')",
    "writeLines(paste(paste0('w', 1:600, ' 1'), collapse = ' '), 'wide.tab')",
    "writeLines(c('a 1', paste0(strrep('n', 65536), ' 1')), 'longname.tab')",
    "writeLines(c('none', strrep('n', 65536)), 'longname.app')",
    "writeLines('a 1 b 1', 'secret.tab'); Sys.chmod('secret.tab', '000')",
    "writeLines(c('none', 'a body', 'b head'), 'app.txt')",
    "keep <- c(list.files(all.files = TRUE, no.. = TRUE), 'normal.txt', 'reference.rds')"
  )
  # Each row starts from the same folder: the fixtures, no output.
  before <- paste(
    "{ unlink(setdiff(list.files(all.files = TRUE, no.. = TRUE),",
    "                 c(keep, list.files(pattern = '^row-.*[.]rds$'))), recursive = TRUE);",
    "  writeLines(item_lines, 'items.tab') }")
  # The files a row left, and the lines of out.txt.
  after <- paste(
    "list(files = setdiff(list.files(all.files = TRUE, no.. = TRUE),",
    "                     c(keep, list.files(pattern = '^row-.*[.]rds$'))),",
    "     out = if (file.exists('out.txt') && !dir.exists('out.txt')) readLines('out.txt'))")
  normal <- paste("{ run('-l', '-s10', '-c60', '-n3', 'items.tab', 'normal.txt');",
                  "readLines('normal.txt') }")
  header <- "hyp -> con,       occurrence(hyp),"

  exact <- function(message) paste0("^", gsub("([][{}()+*^$|\\\\?.])", "\\\\\\1", message), "$")
  nothing_left <- function(value, state, output) length(state$files) == 0
  err <- function(call, message, ...) bad_row(call, exact(message), nothing_left, ...)
  # A run that wrote out.txt (and nothing else): rules with their header, or
  # hyperedges, whose lines all end in a number.
  wrote <- function(rules = TRUE, lines = NULL) {
    function(value, state, output) {
      out <- state$out
      is.null(value) && identical(state$files, "out.txt") && length(out) >= 1 &&
        (if (rules) startsWith(out[1], header) else !startsWith(out[1], header)) &&
        all(grepl("[0-9]%?$", out[-1])) && (is.null(lines) || length(out) == lines)
    }
  }
  ok <- function(call, rules = TRUE, lines = NULL, ...) {
    bad_row(call, check = wrote(rules, lines), ...)
  }
  usage <- function(value, state, output) {
    is.null(value) && length(state$files) == 0 && length(output) == 23 &&
      grepl("^usage: .* \\[options\\] infile outfile \\[appfile\\]$", output[1])
  }
  measures <- function(value, state, output) {
    is.null(value) && length(state$files) == 0 && length(output) == 7 &&
      output[1] == "additional rule evaluation measures (option -e#)"
  }
  coerced <- "NAs introduced by coercion to integer range"
  unreadable <- tempfile()
  file.create(unreadable)
  Sys.chmod(unreadable, "000")
  can_read_anything <- file.access(unreadable, 4) == 0  # as root
  unlink(unreadable)

  rows <- list(
    # The count: one whole number from 1 to the length of the vector.
    err("ap(NULL, A)", "Expecting a single value: [extent=0]."),
    err("ap(integer(0), A)", "Expecting a single value: [extent=0]."),
    err("ap(c(4, 4), A)", "Expecting a single value: [extent=2]."),
    err("ap('4', A)", "Not compatible with requested type: [type=character; target=integer]."),
    err("ap(list(4), A)", "Not compatible with requested type: [type=list; target=integer]."),
    err("ap(NA, A)", "call_apriori: the argument count is NA"),
    err("ap(NaN, A)", "call_apriori: the argument count is NA"),
    err("ap(Inf, A)", "call_apriori: the argument count is NA", warning = coerced),
    err("ap(2^31, A)", "call_apriori: the argument count is NA", warning = coerced),
    err("ap(0, A)", "call_apriori: the argument count must be at least 1, not 0"),
    err("ap(-1L, A)", "call_apriori: the argument count must be at least 1, not -1"),
    err("ap(5, A)", "call_apriori: the argument count 5 exceeds the 4 arguments given"),
    err("ap(.Machine$integer.max, A)",
        "call_apriori: the argument count 2147483647 exceeds the 4 arguments given"),
    err("ap(1, character(0))", "call_apriori: the argument count 1 exceeds the 0 arguments given"),
    ok("ap(4.9, A)"),
    ok("ap(4L, c(A, NA, 'ignored'))"),
    bad_row("ap(TRUE, A)", check = usage),
    # The vector: a character vector, other vectors as.character'ed, no NA.
    err("ap(1, NULL)", "Not compatible with STRSXP: [type=NULL]."),
    err("ap(2, list('asirules', 'x'))", "Not compatible with STRSXP: [type=list]."),
    err("ap(1, sum)", "Not compatible with STRSXP: [type=builtin]."),
    err("ap(4, c('asirules', '-l', NA, 'out.txt'))", "call_apriori: argument 3 is NA"),
    err("ap(4, c(NA, '-l', 'items.tab', 'out.txt'))", "call_apriori: argument 1 is NA"),
    err("ap(3, 1:3)", "cannot open file `2'"),
    bad_row("ap(1, quote(asirules))", check = usage),
    err("ap(2, c('asirules', ''))", "wrong number of arguments"),
    err("ap(10000L, c('asirules', rep('x.tab', 9999)))", "wrong number of arguments"),
    # Every option letter on its own.
    ok("run('-l', '-h', 'items.tab', 'out.txt')", rules = FALSE),
    ok("run('-l', '-s', 'items.tab', 'out.txt')"),
    ok("run('-l', '-c', 'items.tab', 'out.txt')"),
    ok("run('-l', '-e', 'items.tab', 'out.txt')"),
    ok("run('-l', '-d', 'items.tab', 'out.txt')"),
    err("run('-l', '-m', 'items.tab', 'out.txt')", "invalid rule length 0"),
    err("run('-l', '-n', 'items.tab', 'out.txt')", "invalid rule length 0"),
    ok("run('-l', '-o', 'items.tab', 'out.txt')"),
    ok("run('-l', '-t', 'items.tab', 'out.txt')"),
    ok("run('-l', '-p', 'items.tab', 'out.txt')"),
    ok("run('-l', '-a', 'items.tab', 'out.txt')"),
    ok("run('-l', '-v', 'items.tab', 'out.txt')"),
    ok("run('-l', '-y', 'items.tab', 'out.txt')"),
    ok("run('-l', '-q', 'items.tab', 'out.txt')"),
    ok("run('-l', '-i', 'items.tab', 'out.txt')"),
    ok("run('-l', '-j', 'items.tab', 'out.txt')"),
    ok("run('-l', '-g', 'items.tab', 'out.txt')"),
    # The text options take the next argument when nothing follows them.
    err("run('-l', '-b', 'items.tab', 'out.txt')", "wrong number of arguments"),
    err("run('-l', '-f', 'items.tab', 'out.txt')", "wrong number of arguments"),
    err("run('-l', '-r', 'items.tab', 'out.txt')", "wrong number of arguments"),
    ok("run('-l', 'items.tab', 'out.txt', '-b')"),
    bad_row("run('-l', '-!', 'items.tab', 'out.txt')", check = measures),
    bad_row("run('-s20!x', 'items.tab', 'out.txt')", check = measures),
    err("run('-l', '-x', 'items.tab', 'out.txt')", "unknown option -x"),
    err("run('-l', '-S', 'items.tab', 'out.txt')", "unknown option -S"),
    err("run('-l', '-i5', 'items.tab', 'out.txt')", "unknown option -5"),
    err("run('-l', '-s10-', 'items.tab', 'out.txt')", "unknown option --"),
    ok("run('-lhtpavyqijo', 'items.tab', 'out.txt')", rules = FALSE),
    ok(sprintf("run('-l', '-%s', 'items.tab', 'out.txt')", strrep("v", 100000))),
    # Numbers that do not parse, or lie outside their range.
    err("run('-l', '-sx', 'items.tab', 'out.txt')", "unknown option -x"),
    err("run('-l', '-s1e999', 'items.tab', 'out.txt')", "invalid minimal support inf%"),
    err("run('-l', '-s-1e999', 'items.tab', 'out.txt')", "invalid minimal support -inf%"),
    err("run('-l', '-snan', 'items.tab', 'out.txt')", "invalid minimal support nan%"),
    err("run('-l', '-s150', 'items.tab', 'out.txt')", "invalid minimal support 150%"),
    err("run('-l', '-s-0.5', 'items.tab', 'out.txt')", "invalid minimal support -0.5%"),
    ok("run('-l', '-s1e-400', 'items.tab', 'out.txt')"),
    ok("run('-l', '-s0x1p3', 'items.tab', 'out.txt')"),
    err("run('-l', '-c-5', 'items.tab', 'out.txt')", "invalid minimal confidence -5%"),
    err("run('-l', '-cnan', 'items.tab', 'out.txt')", "invalid minimal confidence nan%"),
    err("run('-l', '-c100.0001', 'items.tab', 'out.txt')", "invalid minimal confidence 100%"),
    err("run('-l', '-e6', 'items.tab', 'out.txt')", "invalid evaluation measure 6"),
    err("run('-l', '-e-1', 'items.tab', 'out.txt')", "invalid evaluation measure -1"),
    err("run('-l', '-e99999999999', 'items.tab', 'out.txt')",
        "invalid evaluation measure 2147483647"),
    err("run('-l', '-d-1', 'items.tab', 'out.txt')", "invalid value -1% for evaluation measure"),
    err("run('-l', '-d101', 'items.tab', 'out.txt')", "invalid value 101% for evaluation measure"),
    err("run('-l', '-e3dnan', 'items.tab', 'out.txt')",
        "invalid value nan% for evaluation measure"),
    ok("run('-l', '-e3d500', 'items.tab', 'out.txt')"),
    ok("run('-l', '-e5d0', 'items.tab', 'out.txt')"),
    ok("run('-l', '-m99999999999', 'items.tab', 'out.txt')", lines = 1),
    err("run('-l', '-m-99999999999', 'items.tab', 'out.txt')", "invalid rule length -2147483648"),
    err("run('-l', '-n-3', 'items.tab', 'out.txt')", "invalid rule length -3"),
    ok("run('-l', '-n99999999999', 'items.tab', 'out.txt')"),
    ok("run('-l', '-g999', 'items.tab', 'out.txt')"),
    ok("run('-l', '-g-99999999999999999999', 'items.tab', 'out.txt')"),
    # Separators: none at all, or escapes cut short. Without field separators
    # a whole line is one item, whose value is missing: never the next line.
    err("run('-l', '-f', '', 'items.tab', 'out.txt')",
        "value missing in file `items.tab', record 1"),
    # Without record separators the line ends are part of the fields, and
    # the last line end is an item without its value.
    err("run('-l', '-r', '', '-b', '\\\\', 'items.tab', 'out.txt')",
        "value missing in file `items.tab', record 1"),
    err("run('-l', '-f\\\\x', 'items.tab', 'out.txt')",
        "value missing in file `items.tab', record 1"),
    # Files.
    err("run('-l', 'missing.tab', 'out.txt')", "cannot open file `missing.tab'"),
    err("run('-l', '100%s%d%n.tab', 'out.txt')", "cannot open file `100%s%d%n.tab'"),
    err("run('-l', 'folder', 'out.txt')", "read error on file `folder'"),
    err("run('-l', '-y', 'folder', 'out.txt')", "read error on file `folder'"),
    # A device or a pipe by name would block R: only regular files are read.
    err("run('-l', '/dev/zero', 'out.txt')", "not a regular file `/dev/zero'"),
    if (can_read_anything) ok("run('-l', 'secret.tab', 'out.txt')", lines = 1)
    else err("run('-l', 'secret.tab', 'out.txt')", "cannot open file `secret.tab'"),
    err("run('-l', 'items.tab', 'nofolder/out.txt')", "cannot open file `nofolder/out.txt'"),
    err("run('-l', 'items.tab', 'folder')", "cannot open file `folder'"),
    err("run('-l', 'items.tab', '/dev/full')", "write error on file `/dev/full'"),
    err("run('-l', 'items.tab', 'out.txt', 'missing.app')", "cannot open file `missing.app'"),
    err("run('-l', 'items.tab', 'out.txt', 'folder')", "read error on file `folder'"),
    err("run('-l', '-', 'out.txt', '-')", "double assignment of standard input"),
    err("run('-l', 'items.tab', 'out.txt', 'app.txt', 'more.txt')", "wrong number of arguments"),
    ok("run('-l', '-', 'out.txt')", lines = 1),
    ok("run('-l', 'empty.tab', 'out.txt')", lines = 1),
    ok("run('-l', '-n2', 'wide.tab', 'out.txt')"),
    ok("run('-l', 'items.tab', 'out.txt', 'app.txt')"),
    # The input is read whole before the output is opened.
    ok("{ file.copy('items.tab', 'out.txt'); run('-l', 'out.txt', 'out.txt') }"),
    err("run('-l', 'garbage.tab', 'out.txt')", "value missing in file `garbage.tab', record 1"),
    # Names are read whole up to 65535 bytes; a longer one is never cut.
    err("run('-l', 'longname.tab', 'out.txt')",
        "field longer than 65535 bytes in file `longname.tab', record 2"),
    err("run('-l', 'items.tab', 'out.txt', 'longname.app')",
        "field longer than 65535 bytes in file `longname.app', record 2"),
    err("run('garbage.tab', 'out.txt')", "too many fields in file `garbage.tab', record 1")
  )
  run_bad_input_table(rows, setup, normal,
                      reference = function(r) length(r) > 3 && startsWith(r[1], header),
                      before = before, after = after)
})
