# The two tree routines seen from R: their result lists, the orientation of the
# index matrix, the console text, and the errors on malformed arguments.

named <- function(x, names = paste0("v", seq_len(ncol(x)))) {
  dimnames(x) <- list(names, names)
  x
}
subjects <- function(n_var, n_sub = 2L) {
  matrix(0, n_sub, n_var, dimnames = list(paste0("s", seq_len(n_sub)), NULL))
}
no_categories <- matrix(0, 2L, 0L)
tree_call <- function(routine, index, data = subjects(ncol(index)), weights = rep(1, ncol(index)),
                      supplementary = no_categories, contribution = FALSE, typicality = FALSE,
                      verbose = FALSE) {
  .Call(routine, index, weights, supplementary, data, contribution, typicality, verbose,
        PACKAGE = "tavex")
}

test_that("result lists have the types and lengths of the tree", {
  # Four variables, only 1-2 and 3-4 linked: two levels of three possible.
  x <- named(matrix(c(1, .9, 0, 0, .9, 1, 0, 0, 0, 0, 1, .7, 0, 0, .7, 1), 4))
  shape <- function(r) vapply(r, function(e) paste(typeof(e), length(e)), "")
  s <- tree_call("_tavex_similarity", x)
  expect_identical(shape(s), c(trees = "list 2", left = "integer 2", right = "integer 2",
                               levels = "integer 1", significance = "integer 4",
                               values = "double 2", classes = "character 4"))
  h <- tree_call("_tavex_hierarchy", x)
  expect_identical(shape(h), c(trees = "list 2", left = "integer 2", right = "integer 2",
                               levels = "integer 1", significance = "integer 4",
                               class_sizes = "integer 4", values = "double 2",
                               classes = "character 4"))
  for (r in list(s, h)) {
    expect_identical(r$left, c(1L, 3L))  # 1-based variables
    expect_identical(r$right, c(2L, 4L))
    expect_identical(r$levels, 2L)
    expect_identical(vapply(r$trees, typeof, ""), c("character", "character"))
  }
  expect_identical(s$classes, c("(v1 v2)", "(v3 v4)", "", ""))
  expect_identical(h$class_sizes, c(2L, 0L, 2L, 0L))
  expect_equal(h$values, c(.9, .7))
})

test_that("worked examples come out as described", {
  # {v1,v2} and {v3,v4,v5} meet through v2-v5 = 0.9 only: 0.9^6, after v6-v7 at 0.6.
  x <- matrix(.1, 7, 7)
  link <- function(i, j, v) x[i, j] <<- x[j, i] <<- v
  link(1, 2, .99); link(3, 4, .98); link(4, 5, .97); link(2, 5, .9); link(6, 7, .6)
  s <- tree_call("_tavex_similarity", named(x))
  expect_equal(s$values[4:5], c(.6, .531441), tolerance = 1e-12)
  expect_identical(s$trees[[1]], "(((1 2) ((3 4) 5)) (6 7)) ")

  # Row i, column j is the implication of i on j: 2 -> 1 at 0.9 beats 1 -> 2 at 0.8.
  h <- tree_call("_tavex_hierarchy", named(matrix(c(1, .9, .8, 1), 2), c("a", "b")))
  expect_identical(h$trees, list("(2 1) ", "(b a) "))
  expect_identical(c(h$left, h$right), c(2L, 1L))
  expect_identical(h$values, .9)

  # A class of three in order 1, 2, 3 with 0.9, 0.8, 0.5: the cube root of their product.
  h <- tree_call("_tavex_hierarchy", named(matrix(c(1, .1, .1, .9, 1, .1, .8, .5, 1), 3)))
  expect_equal(h$values[2], (.9 * .8 * .5)^(1 / 3), tolerance = 1e-12)

  # No level at all: a single variable, or nothing linked.
  cases <- list(
    list(routine = "_tavex_similarity", x = named(matrix(1, 1, 1), "a"), trees = list("", "")),
    list(routine = "_tavex_hierarchy", x = named(matrix(1, 1, 1), "a"), trees = list("1 ", "a ")),
    list(routine = "_tavex_hierarchy", x = named(matrix(0, 3, 3), c("a", "b c", "(d)")),
         trees = list("1 2 3 ", "a b c (d) ")),
    list(routine = "_tavex_similarity", x = named(diag(3)), trees = list("", ""))
  )
  for (case in cases) {
    r <- tree_call(case$routine, case$x)
    expect_identical(r$trees, case$trees, label = case$routine)
    expect_identical(r$levels, 0L)
    expect_length(r$left, 0L)
  }
})

test_that("verbose text goes to standard output, in order with the R console lines", {
  res <- run_r(c(
    'x <- matrix(c(1, .8, 0, .8, 1, 0, 0, 0, 1), 3, dimnames = list(c("a", "b", "c"), NULL))',
    'd <- matrix(0, 2, 3, dimnames = list(c("s1", "s2"), NULL))',
    'invisible(.Call("_tavex_similarity", x, rep(1, 3), matrix(0, 2, 0), d, TRUE, TRUE, NA,',
    '                PACKAGE = "tavex"))',
    'cat("--\\n")',
    'invisible(.Call("_tavex_hierarchy", x, rep(1, 3), matrix(0, 2, 0), d, FALSE, FALSE, TRUE,',
    '                PACKAGE = "tavex"))'))
  expect_identical(res$status, 0L)
  # verbose = NA counts as set; no categories, so no category report either.
  expect_identical(res$stdout, c(
    "a", "b", "c", "s1", "s2",
    "Level 0 variable_left 0 variable_right 1",
    "Classification 1 : (a b) Similarity 0.8",
    "",
    " Level 1 : size list pairs 6",
    "c(1,2)=0.8     G-SR=4  S=0.87831  V=0.87831Most significant level 1",
    "Significant level 1",
    "--",
    "1", "3", "Nb col 3",
    "Classification 1 : (a b) Cohesion 0.8",
    "",
    " Level 1 : size list pairs 6",
    # a and b tie both ways (mark 10), so both orientations are joined
    "c(1,2)=0.8 c(2,1)=0.8     G-SR=8  S=1.85164  V=1.85164Most significant level 1",
    "Significant level 1"))
})

test_that("with categories the contribution report comes before the typicality report", {
  res <- run_r(c(
    'x <- matrix(c(1, .8, .8, 1), 2, dimnames = list(c("a", "b"), NULL))',
    'd <- matrix(c(1, 1, 0, 1, 0, 0), 3, dimnames = list(c("s1", "s2", "s3"), NULL))',
    's <- matrix(c(1, 0, 1), 3, dimnames = list(NULL, "catXX"))',
    'r <- .Call("_tavex_hierarchy", x, c(1, 1), s, d, TRUE, TRUE, FALSE, PACKAGE = "tavex")',
    'cat("levels", r$levels, "\\n")'))
  expect_identical(res$status, 0L)
  first <- function(pattern) grep(pattern, res$stdout)[1]
  expect_false(is.na(first("^Contribution to the sublevels: \\(a b\\)")))
  expect_lt(first("^Contribution to the sublevels"), first("^Typicality to the sublevels"))
  expect_match(res$stdout[first("contributes to this class")], "^The variable cat ")
  expect_identical(tail(res$stdout, 1), "levels 1 ")
})

test_that("malformed arguments stop with an R error before anything is printed", {
  # Each case runs with verbose set, so any output before the error would show.
  res <- run_r(c(
    'ok <- matrix(c(1, .8, .8, 1), 2, dimnames = list(c("a", "b"), c("a", "b")))',
    'd <- matrix(1, 2, 2, dimnames = list(c("s1", "s2"), NULL))',
    'cats <- matrix(1, 2, 1, dimnames = list(NULL, "kk"))',
    'call <- function(index = ok, w = c(1, 1), s = matrix(0, 2, 0), data = d,',
    '                 cf = TRUE, tf = TRUE, v = TRUE) {',
    '  for (routine in c("_tavex_similarity", "_tavex_hierarchy")) {',
    '    msg <- tryCatch({ .Call(routine, index, w, s, data, cf, tf, v, PACKAGE = "tavex")',
    '                      "no error" }, error = conditionMessage)',
    '    cat("ERR", routine, msg, "\\n")',
    '  }',
    '}',
    'call(v = logical(0))',
    'call(cf = logical(0))',
    'call(index = ok[1, , drop = FALSE])',
    'call(index = matrix(1, 3, 2, dimnames = list(letters[1:3], NULL)))',
    'call(index = unname(ok))',
    'call(index = matrix(c(1, .8, .8, 1), 2, dimnames = list(NULL, c("a", "b"))))',
    'call(w = 1)',
    'call(data = d[, 1, drop = FALSE])',
    'call(data = unname(d))',
    'call(s = cats[1, , drop = FALSE])',
    'call(s = unname(cats))'))
  expect_identical(res$status, 0L)
  expect_true(all(startsWith(res$stdout, "ERR ")), info = paste(res$stdout, collapse = "\n"))
  msgs <- sub("^ERR _tavex_(similarity|hierarchy) ", "", res$stdout)
  expected <- c(
    "'verbose' must be a logical value, not a vector of length 0",
    "'contribution' must be a logical value, not a vector of length 0",
    "'index_matrix' must be square: it has 1 rows and 2 columns",
    "'index_matrix' must be square: it has 3 rows and 2 columns",
    "'index_matrix' needs 2 row names, one per variable; it has 0",
    "'index_matrix' needs 2 row names, one per variable; it has 0",
    "'variable_weights' needs one weight per variable (2); it has 1",
    "'data_matrix' needs one column per variable (2); it has 1",
    "'data_matrix' needs 2 row names, one per subject; it has 0",
    "'supplementary_matrix' needs a row per subject (2); it has 1",
    "'supplementary_matrix' needs 1 column names, one per category; it has 0")
  expect_identical(msgs, paste(rep(expected, each = 2), ""))
})

test_that("values outside 0..1 end the agglomeration without a hang", {
  odd <- list(
    named(matrix(NaN, 3, 3)),
    named(matrix(c(1, -5, -5, -5, 1, -5, -5, -5, 1), 3)),
    named(matrix(c(1, Inf, 2, Inf, 1, -Inf, 2, -Inf, 1), 3)),
    named(matrix(c(NA, 0.5, 0.5, NA), 2)))
  for (x in odd) {
    for (routine in c("_tavex_similarity", "_tavex_hierarchy")) {
      r <- tree_call(routine, x)
      expect_lte(r$levels, nrow(x) - 1L)
      expect_length(r$left, r$levels)
    }
  }
})
