# The rules as an object: thresholds on rules of every size, the rule file's own
# lines, body items that follow their rule, printing, sorting and writing.

`%||%` <- function(a, b) if (is.null(a)) b else a

titanic_table <- function() {
  t <- as.data.frame(datasets::Titanic)
  sia_table(t[rep(seq_len(nrow(t)), t$Freq), 1:4])
}

test_that("the threshold and min_confidence hold for rules of every size", {
  tab <- titanic_table()
  cases <- list(
    list(args = list(), index = "implifiance", at = 0.8),
    list(args = list(threshold = 0.9, filter = "classical"), index = "classical", at = 0.9),
    list(args = list(threshold = 0.95), index = "implifiance", at = 0.95),
    list(args = list(threshold = 0.7, min_confidence = 0.9), index = "implifiance", at = 0.7))
  for (case in cases) {
    r <- do.call(sia_rules, c(list(tab), case$args))
    file <- do.call(sia_rules, c(list(tab, raw = TRUE), case$args))
    expect_s3_class(r, "sia_rules")
    expect_gt(nrow(r), 0)
    expect_true(all(r[[case$index]] > case$at - 1e-12))
    if (!is.null(case$args$min_confidence))
      expect_true(all(r$confidence >= case$args$min_confidence - 1e-12))
    # The miner's file keeps the rules of the middle sizes below the threshold;
    # the data frame is the file's lines that pass, in the file's order.
    # (The names of this table are their own file tokens.)
    path <- tempfile()
    writeLines(file, path)
    unfiltered <- tavex:::read_rule_file(path, NULL, NULL)
    expect_lt(nrow(r), nrow(unfiltered))
    pass <- unfiltered[[case$index]] > case$at - 1e-12 &
      unfiltered$confidence >= (case$args$min_confidence %||% 0) - 1e-12
    expected <- tavex:::with_extra_indices(unfiltered[!is.na(pass) & pass, ], nrow(tab), "body")
    row.names(expected) <- NULL
    expect_equal(r, expected, ignore_attr = "options")
  }
  expect_false("entropic_similarity" %in% names(sia_rules(tab)))
  expect_error(sia_rules(tab, min_confidence = "high"), "'min_confidence' must be a single number")
  expect_error(sia_rules(tab, raw = NA), "'raw' must be TRUE or FALSE")
})

test_that("body items stay with their rule through subsetting, ordering and writing", {
  m <- cbind("x=[1,2]" = rep(c(1, 0), 20), "y \"q\"" = rep(c(1, 1, 0, 0), 10),
             z = rep(c(1, 0, 0, 1), 10), w = rep(c(1, 0, 1, 0), 10))
  r <- sia_rules(m, support = 0.01, threshold = 0, max_items = 3)
  expect_true(any(r$size == 3L))
  items_match <- function(x) {
    expect_equal(attr(x, "body_items"), lapply(strsplit(x$body, " & ", fixed = TRUE),
                                                as.character))
  }
  forms <- list(
    order = r[order(-r$entropic, r$body), ],
    subset = subset(r, size == 3L),
    logical = r[r$classical > 0.5, c("body", "head")],
    negative = r[-(1:3), ],
    names = r[c("5", "2"), ],
    head = utils::head(r, 4L),
    tail = utils::tail(r, 4L),
    sort = sort(r, by = "classical"),
    columns = r[c("body", "size")])
  for (f in names(forms)) {
    expect_s3_class(forms[[f]], "sia_rules")
    items_match(forms[[f]])
  }
  sorted <- sort(r, by = "entropic", decreasing = FALSE)
  expect_false(is.unsorted(sorted$entropic))
  expect_error(sort(r, by = "body"), "'by' must name a numeric column")

  # Names with commas and quotes survive a round trip through a CSV file.
  file <- tempfile(fileext = ".csv")
  utils::write.csv(r, file, row.names = FALSE)
  back <- utils::read.csv(file, check.names = FALSE, stringsAsFactors = FALSE)
  expect_equal(back$body, r$body)
  expect_equal(back$head, r$head)
  expect_equal(back$classical, r$classical)

  he <- sia_rules(m, support = 0.1, threshold = 0, hyperedges = TRUE)
  he <- he[order(he$support, he$items), ]
  expect_equal(attr(he, "items"), strsplit(he$items, " & ", fixed = TRUE))
})

test_that("print shows the rules within the console width, sort() the strongest first", {
  r <- sia_rules(titanic_table(), threshold = 0.5)
  for (width in c(60L, 80L, 120L)) {
    old <- options(width = width)
    out <- utils::capture.output(print(sort(r), n = 5))
    options(old)
    expect_true(all(nchar(out) <= width))
    expect_match(out[1L], sprintf("^%d implicative rules of 2 to 4 items", nrow(r)))
    shown <- as.integer(sub(" .*", "", out[3:7]))
    expect_equal(shown, utils::head(order(r$implifiance, decreasing = TRUE), 5L))
    expect_match(paste(out[-(1:7)], collapse = " "), sprintf("%d more rules not shown", nrow(r) - 5L))
  }
  # A subset of a run filtered on the classical index still ranks by it.
  classical <- sia_rules(titanic_table(), threshold = 0.5, filter = "classical")
  expect_true(any(grepl("sort\\(\\) ranks them by classical",
                        utils::capture.output(print(classical[-1, ], n = 2)))))
  by_classical <- utils::capture.output(print(r, n = 3, by = "classical"))
  expect_equal(as.integer(sub(" .*", "", by_classical[3:5])),
               utils::head(order(r$classical, decreasing = TRUE), 3L))
  expect_match(utils::capture.output(print(r[0, ]))[1L], "^0 implicative rules")
  # Without the statistics, or without the rule sizes, the rows print as a
  # plain data frame.
  for (cols in list(c("body", "head"), setdiff(names(r), "size")))
    expect_equal(utils::capture.output(print(r[1:2, cols])),
                 utils::capture.output(print(as.data.frame(r)[1:2, cols])))
})
