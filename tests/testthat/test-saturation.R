# Large samples: the normalized similarity tree, and the warning (with the
# notes of print and summary) when the values a result rests on saturate.

# 3 000 subjects, four blocks of four 0/1 variables, each block driven by a
# factor of its own.
planted_table <- function(n = 3000, blocks = 4, per = 4) {
  set.seed(42)
  f <- matrix(rnorm(n * blocks), n, blocks)
  x <- sapply(seq_len(blocks * per), function(j)
    rbinom(n, 1, plogis(2.5 * f[, (j - 1) %/% per + 1] + rnorm(n, sd = 0.5) - 0.3 * (j %% per))))
  colnames(x) <- sprintf("%s%d", rep(LETTERS[seq_len(blocks)], each = per), seq_len(per))
  x
}

# The warnings of one call, and its value.
warnings_of <- function(expr) {
  got <- list()
  value <- withCallingHandlers(expr, warning = function(w) {
    got[[length(got) + 1L]] <<- w
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = got)
}

# Levels whose value is 1 or shared with another level.
tied_levels <- function(tree) {
  v <- tree$levels$value
  sum(v == 1 | duplicated(v) | duplicated(v, fromLast = TRUE))
}

test_that("on a large sample the normalized similarity tree keeps its shape and the default warns", {
  x <- planted_table()
  default <- warnings_of(similarity_tree(x))
  expect_length(default$warnings, 1L)
  expect_s3_class(default$warnings[[1]], "tavex_saturation")
  expect_match(conditionMessage(default$warnings[[1]]),
               "^[0-9]+ of 15 level values of the similarity tree print as 1.*index = \"normalized\"")
  normalized <- warnings_of(similarity_tree(x, index = "normalized"))
  expect_length(normalized$warnings, 0L)
  st <- default$value
  sn <- normalized$value
  expect_gte(tied_levels(st), 8L)
  expect_lte(tied_levels(sn), 1L)
  expect_identical(sn$arguments$index, "normalized similarity")
  # The four planted blocks are its four classes.
  expect_identical(unname(cutree(as.hclust(sn), 4L)), rep(1:4, each = 4L))
  # print and summary say it where the call warned, and only there.
  for (form in list(print, function(t) print(summary(t)))) {
    expect_match(paste(capture.output(form(st)), collapse = " "),
                 "Note: [0-9]+ of 15 level values .*index = \"normalized\"")
    expect_false(any(grepl("Note:", capture.output(form(sn)))))
  }
})

test_that("the normalized similarities keep the order of the statistic and stay below 1", {
  x <- planted_table(n = 400)
  x[, "D4"] <- 0  # a variable that never occurs
  m <- tavex:::normalized_similarity_matrix(x)
  n <- nrow(x)
  z <- matrix(NA_real_, ncol(x), ncol(x))
  for (a in seq_len(ncol(x))) for (b in seq_len(ncol(x))) {
    e <- sum(x[, a]) * sum(x[, b]) / n
    if (a != b && e > 0) z[a, b] <- (sum(x[, a] * x[, b]) - e) / sqrt(e)
  }
  pairs <- upper.tri(z) & !is.na(z)
  expect_equal(m[pairs], pnorm((z[pairs] - mean(z[pairs])) / sd(z[pairs])))
  expect_true(all(m[pairs] > 0 & m[pairs] < 1))
  expect_equal(m, t(m))
  expect_true(all(m[, "D4"] == 0) && all(diag(m) == 0))
  expect_identical(attr(m, "index"), "normalized similarity")
  # A tree of the matrix is the tree of the table; a matrix of classical
  # similarities cannot be normalized.
  expect_equal(similarity_tree(m)$levels, similarity_tree(x, index = "normalized")$levels)
  expect_error(similarity_tree(similarity_matrix(x), index = "normalized"),
               "computed from the table")
  expect_error(similarity_tree(x, index = "z"), "'index' must be one of")
})

test_that("saturated hierarchies, graphs and rules warn once and name what discriminates", {
  x <- planted_table()
  cases <- list(
    list(call = function() cohesive_hierarchy(x), what = "level values of the cohesive hierarchy",
         remedy = "cohesive_hierarchy\\(index = \"implication_inclusion\"\\)"),
    list(call = function() implicative_graph(x), what = "arc values of the graph",
         remedy = "implicative_graph\\(index = \"implication_inclusion\"\\)"),
    list(call = function() sia_rules(x, support = 0.1, threshold = 0.9, filter = "classical",
                                     max_items = 2L),
         what = "classical values of the rules", remedy = "by = \"implication_index\""))
  for (case in cases) {
    got <- warnings_of(case$call())
    expect_length(got$warnings, 1L)
    text <- conditionMessage(got$warnings[[1]])
    expect_match(text, case$what, info = case$what)
    expect_match(text, case$remedy, info = case$what)
    expect_match(paste(capture.output(print(got$value)), collapse = " "), "Note: [0-9]+ of",
                 info = case$what)
  }
  expect_match(paste(capture.output(summary(suppressWarnings(implicative_graph(x)))),
                     collapse = " "), "Note: [0-9]+ of [0-9]+ arc values")
  # With the index that discriminates, nothing to say.
  quiet <- list(function() cohesive_hierarchy(x, index = "implication_inclusion"),
                function() implicative_graph(x, index = "implication_inclusion",
                                             thresholds = c(0.8, 0.7)),
                function() sia_rules(x, support = 0.1, threshold = 0.5,
                                     filter = "implication_inclusion", max_items = 2L))
  for (call in quiet) expect_length(warnings_of(call())$warnings, 0L)
  # Rules ranked by the implication index print no note.
  rules <- suppressWarnings(sia_rules(x, support = 0.1, threshold = 0.9, filter = "classical",
                                      max_items = 2L))
  expect_false(any(grepl("Note:", capture.output(print(rules, by = "implication_index")))))
})

test_that("a small table with a few strong links does not warn", {
  tab <- sia_table(mtcars[, c("mpg", "hp", "am", "vs")], k = 2L)
  for (call in list(function() cohesive_hierarchy(tab), function() similarity_tree(tab),
                    function() implicative_graph(tab)))
    expect_length(warnings_of(call())$warnings, 0L)
  # Two values at 1 of three are not enough, three of twelve are.
  expect_null(tavex:::saturation_of(c(1, 1, 0.5), 4L, "v", NULL))
  expect_identical(tavex:::saturation_of(c(1, 1, 0.99999, runif(9, 0, 0.9)), 4L, "v", NULL)$count,
                   3L)
  # Ties at the largest value count for trees and rules, not for graphs.
  tied <- c(0.9, 0.9, 0.9, 0.5)
  expect_identical(tavex:::saturation_of(tied, 4L, "v", NULL)$count, 3L)
  expect_null(tavex:::saturation_of(tied, 4L, "v", NULL, ties = FALSE))
})

test_that("the saturation count is the literal rule on random values with ties, NaN and infinities", {
  # The rule as it reads: among the finite values, those that print as 1 or
  # tie at their maximum (when more than one does).
  literal <- function(values, decimals, ties) {
    v <- values[is.finite(values)]
    if (length(v) < 3L) return(NULL)
    tied <- v == max(v)
    flat <- v >= 1 - 0.5 * 10^-decimals | (ties & tied & sum(tied) > 1L)
    c(count = sum(flat), total = length(v))
  }
  seed <- as.integer(Sys.getenv("TAVEX_SEED", sample.int(1e9, 1L)))
  message("saturation counts: seed ", seed, " (TAVEX_SEED=", seed, " repeats it)")
  set.seed(seed)
  specials <- c(NA, NaN, Inf, -Inf, 1, 0.9995, 0.99949, 0)
  for (case in seq_len(300)) {
    n <- sample(0:12, 1L)
    values <- round(runif(n), sample(1:4, 1L))
    swap <- runif(n) < 0.3
    values[swap] <- sample(specials, sum(swap), replace = TRUE)
    for (decimals in c(3L, 4L)) for (ties in c(TRUE, FALSE))
      expect_identical(tavex:::saturation_counts(values, decimals, ties),
                       literal(values, decimals, ties),
                       info = paste(deparse(values), decimals, ties))
  }
})
