# Rules through R's verbs: every rule keeps its own body items (or they are
# rebuilt from its text, or the reader stops), so a graph of rules that went
# through dplyr or base R draws the arcs of the rules it holds.

# Rules of two and three items whose three-item rules share heads with pairs,
# the case where a misplaced item list draws a pair's arc with a three-item
# rule's value.
verb_rules <- function() {
  tab <- sia_table(mtcars[, c("mpg", "hp", "wt", "am", "vs")], k = 2)
  sia_rules(tab, support = 0.1, threshold = 0.5, max_items = 3)
}

# The arcs of the graph of some rules, in one order, and the items every
# reader gets, checked against the body text (no name here holds " & ").
arcs_of <- function(rules) {
  g <- implicative_graph(rules, index = "implifiance", thresholds = 0.7)
  a <- as.data.frame(g)[, c("from", "to", "value")]
  a <- a[order(a$from, a$to), ]
  row.names(a) <- NULL
  a
}
expect_own_items <- function(x, info) {
  expect_equal(tavex:::rule_body_items(x), strsplit(as.character(x$body), " & ", fixed = TRUE),
               info = info)
}

test_that("base verbs keep every rule's items, and the graph its arcs", {
  r <- verb_rules()
  expect_true(any(r$size == 3L))
  three <- r$size == 3L
  reordered <- r[order(-r$entropic), ]
  stale <- reordered
  # What a verb that copies the attribute of the whole table does.
  attr(stale, "body_items") <- attr(r, "body_items")
  forms <- list(
    order = list(reordered, r),
    stale = list(stale, r),
    rbind = list(rbind(r[three, ], r[!three, ]), r),
    do_call_rbind = list(do.call(rbind, split(r, r$size)), r),
    subset = list(subset(r, size == 2L), r[!three, ]),
    merge = list(merge(r, data.frame(head = unique(r$head)[1:2])),
                 r[r$head %in% unique(r$head)[1:2], ]),
    plain = list(as.data.frame(reordered), r))
  for (f in names(forms)) {
    x <- forms[[f]][[1]]
    expect_own_items(x, f)
    expect_equal(arcs_of(x), arcs_of(forms[[f]][[2]]), info = f)
  }
  expect_s3_class(forms$rbind[[1]], "sia_rules")
  expect_s3_class(forms$merge[[1]], "sia_rules")
})

test_that("dplyr's verbs keep every rule's items, and the graph its arcs", {
  skip_if_not_installed("dplyr")
  r <- verb_rules()
  three <- r$size == 3L
  forms <- list(
    arrange = list(dplyr::arrange(r, dplyr::desc(entropic)), r),
    slice_max = list(dplyr::slice_max(r, entropic, n = nrow(r)), r),
    filter = list(dplyr::filter(r, size == 3L), r[three, ]),
    mutate = list(dplyr::mutate(dplyr::arrange(r, classical), x = 1), r),
    select = list(dplyr::select(dplyr::arrange(r, classical), body, head, implifiance), r),
    distinct = list(dplyr::distinct(dplyr::arrange(r, head)), r),
    bind_rows = list(dplyr::bind_rows(dplyr::filter(r, size == 3L), dplyr::filter(r, size == 2L)),
                     r),
    tibble = list(dplyr::as_tibble(dplyr::arrange(r, similarity)), r),
    left_join = list(dplyr::left_join(dplyr::arrange(r, gain), data.frame(head = r$head[1], w = 1),
                                      by = "head"), r))
  for (f in names(forms)) {
    x <- forms[[f]][[1]]
    expect_own_items(x, f)
    expect_equal(arcs_of(x), arcs_of(forms[[f]][[2]]), info = f)
  }
  # The row verbs slice the items themselves.
  a <- forms$arrange[[1]]
  expect_equal(attr(a, "body_items"), strsplit(a$body, " & ", fixed = TRUE))
})

test_that("items that the text cannot give back are an error, never a wrong arc", {
  m <- cbind("a & b" = rep(c(1, 0), 20), a = rep(c(1, 1, 0, 0), 10), b = rep(c(1, 0, 0, 1), 10),
             c = rep(c(1, 0, 1, 0), 10))
  r <- sia_rules(m, support = 0.01, threshold = 0, max_items = 3)
  flipped <- r[rev(seq_len(nrow(r))), ]
  expect_equal(tavex:::rule_body_items(flipped), rev(attr(r, "body_items")))
  # Bodies the stale attributes still hold are found by their text and the
  # values of their row, also where one text reads as two bodies.
  expect_true(any(duplicated(r$body) & !duplicated(attr(r, "body_items"))))
  stale <- flipped
  attr(stale, "body_items") <- attr(r, "body_items")
  attr(stale, "body_keys") <- attr(r, "body_keys")
  expect_equal(tavex:::rule_body_items(stale), rev(attr(r, "body_items")))
  if (requireNamespace("dplyr", quietly = TRUE)) {
    a <- dplyr::arrange(r, dplyr::desc(support), head)
    expect_equal(tavex:::rule_body_items(a), attr(r, "body_items")[order(-r$support, r$head)])
  }
  lost <- as.data.frame(r)
  attr(lost, "body_items") <- NULL
  expect_error(implicative_graph(lost), "cannot be told from the body text")
  # A list column says it all.
  listed <- lost
  listed$body <- attr(r, "body_items")
  expect_equal(tavex:::rule_body_items(listed), attr(r, "body_items"))
})

test_that("print shows the rows in the object's order, heads whole, n = Inf; str is short", {
  r <- verb_rules()
  # The row labels of the first block of a printed table.
  row_labels <- function(out) {
    body <- out[-(1:2)]
    body <- body[!grepl("not shown", body)]
    sub(" .*", "", body[seq_len(match(FALSE, grepl("^[0-9]+ ", body), nomatch = length(body) + 1L) - 1L)])
  }
  shuffled <- r[c(30, 2, 17, 1), ]
  for (width in c(40L, 60L, 80L, 120L)) {
    old <- options(width = width)
    out <- utils::capture.output(print(shuffled))
    long <- utils::capture.output(print(r, n = Inf))
    options(old)
    expect_equal(row_labels(out), c("30", "2", "17", "1"), info = width)
    # Every head is shown whole, after the arrow.
    for (i in seq_len(nrow(shuffled)))
      expect_match(out[i + 2L], paste0("-> ", shuffled$head[i], " "), fixed = TRUE, info = width)
    expect_length(row_labels(long), nrow(r))
    expect_false(any(grepl("not shown", long)))
    expect_true(all(nchar(c(out, long)) <= width), info = width)
  }
  out <- utils::capture.output(print(r, n = 3))
  expect_equal(row_labels(out), c("1", "2", "3"))
  expect_match(paste(out, collapse = " "), "more rules not shown (n = Inf shows all, sort() ranks",
               fixed = TRUE)
  # by = is print(sort(x, by = )).
  by_classical <- utils::capture.output(print(r, by = "classical", n = 4))
  expect_equal(by_classical[1:6], utils::capture.output(print(sort(r, by = "classical"), n = 4))[1:6])
  expect_equal(row_labels(by_classical),
               as.character(utils::head(order(r$classical, decreasing = TRUE), 4L)))
  for (bad in list(-1, 2.5, NA, "all"))
    expect_error(print(r, n = bad), "'n' must be a whole number of rows", info = format(bad))
  s <- utils::capture.output(str(r))
  expect_lt(length(s), ncol(r) + 5L)
  expect_match(s[1L], "^Classes 'sia_rules' and 'data.frame':")
  expect_match(s, "attr\\(\\*, \"body_items\"\\)= list of [0-9]+ item vectors", all = FALSE)
})

test_that("without dplyr installed the package loads and rules keep their items", {
  skip_on_os("windows")
  # A library of every package this session sees except dplyr, as links
  # (the first library holding a package gives it, as for library()).
  lib <- tempfile("no-dplyr-")
  dir.create(lib)
  on.exit(unlink(lib, recursive = TRUE))
  for (path in .libPaths()) {
    pkgs <- setdiff(list.files(path), c("dplyr", list.files(.Library), list.files(lib)))
    for (pkg in pkgs) file.symlink(file.path(path, pkg), file.path(lib, pkg))
  }
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    "library(tavex)",
    "cat('dplyr:', requireNamespace('dplyr', quietly = TRUE), '\\n')",
    "tab <- sia_table(mtcars[, c('mpg', 'hp', 'wt', 'am', 'vs')], k = 2)",
    "r <- sia_rules(tab, support = 0.1, threshold = 0.5, max_items = 3)",
    "stale <- r[order(-r$entropic), ]",
    "attr(stale, 'body_items') <- attr(r, 'body_items')",
    "arcs <- function(x) { a <- as.data.frame(implicative_graph(x, index = 'implifiance',",
    "  thresholds = 0.7))[, c('from', 'to', 'value')]; a[order(a$from, a$to), ] }",
    "cat('same:', identical(unname(as.list(arcs(stale))), unname(as.list(arcs(r)))), '\\n')"),
    script)
  out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                                  stdout = TRUE, stderr = TRUE,
                                  env = paste0(c("R_LIBS=", "R_LIBS_SITE=", "R_LIBS_USER="), lib)))
  expect_true("dplyr: FALSE " %in% out, info = paste(out, collapse = "\n"))
  expect_true("same: TRUE " %in% out, info = paste(out, collapse = "\n"))
})
