# Rules handed over in memory against the rule file they replace: on random
# tables and options, sia_rules() gives exactly the data frame that reading
# the miner's rule file, adding the indices in R and filtering it gives,
# every value the same bits.

# The data frame of the rule file (the raw lines of the same run), with the
# indices computed in R and the thresholds applied as the data frame applies
# them.
from_rule_file <- function(data, args) {
  lines <- do.call(sia_rules, c(list(data, raw = TRUE), args))
  path <- tempfile()
  on.exit(unlink(path))
  writeLines(lines, path, useBytes = TRUE)
  if (is.character(data)) {
    names <- tokens <- NULL
    subjects <- NA_integer_
  } else {
    table <- tavex:::as_analysis_table(data)
    names <- colnames(table)
    tokens <- tavex:::safe_tokens(names)
    subjects <- nrow(table)
  }
  or <- function(x, y) if (is.null(x)) y else x
  rules <- tavex:::read_rule_file(path, names, tokens)
  rules <- tavex:::with_extra_indices(rules, subjects, or(args$rule_support, "body"))
  tavex:::keep_rules(rules, or(args$threshold, 0.8), or(args$filter, "implifiance"),
                     or(args$min_confidence, 0), or(args$gain, 0))
}

random_table <- function(kind) {
  n <- sample(60:400, 1L)
  p <- sample(4:9, 1L)
  values <- switch(kind,
    binary = rbinom(n * p, 1L, runif(p, 0.2, 0.8)[rep(seq_len(p), each = n)]),
    fuzzy = round(runif(n * p)^2, sample(1:4, 1L)) * rbinom(n * p, 1L, 0.7),
    thirds = rbinom(n * p, 1L, 0.6) * sample(c(1 / 3, 2 / 3, 1), n * p, replace = TRUE))
  m <- matrix(values, n, p)
  # Names that need tokens: blanks, quotes, commas, arrows, non-ASCII.
  pool <- c("a", "b c", "x=[1,2]", "q \"u\"", "d -> e", "caf\u00e9", "f,g", "h", "i\tj")
  colnames(m) <- sample(pool, p)
  m
}

test_that("rules in memory are the filtered rule file, bit for bit, on random inputs", {
  use_test_seed("rules in memory")
  old <- options(tavex.threads = NULL)
  on.exit(options(old))
  for (i in 1:24) {
    kind <- c("binary", "fuzzy", "thirds")[i %% 3 + 1]
    data <- random_table(kind)
    filter <- sample(c("implifiance", "classical", "entropic", "inclusion",
                       "implication_inclusion", "implication_index"), 1L,
                     prob = c(3, 3, 1, 1, 1, 1))
    args <- list(support = sample(c(0.01, 0.05, 0.1), 1L),
                 threshold = sample(c(0, 0.3, 0.6, 0.85), 1L),
                 max_items = sample(2:4, 1L), filter = filter,
                 binomial = runif(1) < 0.3, rule_support = sample(c("body", "rule"), 1L),
                 min_confidence = sample(c(0, 0, 0.4), 1L), gain = sample(c(0, 0, 0.05), 1L))
    options(tavex.threads = sample(c(1L, 3L), 1L))
    label <- sprintf("case %d (%s): %s", i, kind, paste(names(args), args, collapse = ", "))
    # Values that saturate are no concern here.
    got <- tavex:::without_saturation_warning(do.call(sia_rules, c(list(data), args)))
    attr(got, "options") <- NULL
    expect_identical(got, from_rule_file(data, args), label = label)
  }
})

test_that("rules of a transaction file in memory are its filtered rule file", {
  use_test_seed("rules of a file in memory")
  path <- tempfile(fileext = ".tab")
  on.exit(unlink(path))
  items <- c("a", "b", "x=1", "y.2", "z_3", "w")
  lines <- vapply(1:300, function(i) {
    k <- sample(items, sample(1:5, 1L))
    paste(k, sample(c("1", "0.5", "0.25"), length(k), replace = TRUE), collapse = " ")
  }, "")
  writeLines(lines, path)
  for (args in list(list(support = 0.05, threshold = 0.5),
                    list(support = 0.02, threshold = 0, max_items = 3, min_confidence = 0.3))) {
    got <- do.call(sia_rules, c(list(path), args))
    attr(got, "options") <- NULL
    expect_identical(got, from_rule_file(path, args))
  }
  # No rule passes: an empty data frame of the same columns.
  none <- sia_rules(path, support = 0.9, threshold = 0.99)
  expect_identical(nrow(none), 0L)
  expect_identical(names(none), names(got))
})

test_that("the entropy of the counter-examples is its literal form, bit for bit", {
  use_test_seed("counter-example entropy")
  literal <- function(counter, base) {
    u <- ifelse(base > 0, counter / base, 0)
    u <- pmin(pmax(u, 0), 1)
    xlog2x <- function(x) ifelse(x > 0, x * log2(x), 0)
    ifelse(u < 0.5, -xlog2x(1 - u) - xlog2x(u), 1)
  }
  n <- 5000L
  base <- sample(c(0, 1, 2, 3, 10, 100, runif(20, 0, 50), NA, NaN, Inf, -1), n, replace = TRUE)
  counter <- base * sample(c(0, 0.25, 0.5, 1, 1.0000001, -1e-9, runif(20), NA, NaN, Inf), n,
                           replace = TRUE)
  expect_identical(tavex:::counter_example_entropy(counter, base), literal(counter, base))
  expect_identical(tavex:::counter_example_entropy(numeric(0), numeric(0)), numeric(0))
})

test_that("the numeric columns of rules in memory behave as any double vector", {
  # The module hands them over in memory of its own: saving, copying,
  # changing a copy and freeing them must work as for R's own vectors.
  set.seed(8)
  m <- matrix(rbinom(300 * 8, 1, 0.5), 300, dimnames = list(NULL, paste0("v", 1:8)))
  r <- sia_rules(m, support = 0.05, threshold = 0.5, max_items = 3)
  expect_gt(nrow(r), 10L)
  plain <- lapply(unclass(r), function(x) if (is.double(x)) x + 0 else x)
  file <- tempfile(fileext = ".rds")
  on.exit(unlink(file))
  saveRDS(r, file)
  back <- readRDS(file)
  expect_identical(lapply(unclass(back), identity), plain)
  copy <- r$support
  copy[1] <- -1
  expect_identical(r$support, plain$support)
  r$confidence[2] <- 2
  expect_identical(r$confidence[2], 2)
  expect_identical(r$confidence[-2], plain$confidence[-2])
  expect_identical(sort(r$classical), sort(plain$classical))
  expect_identical(r[r$size == 3, "gain"], plain$gain[plain$size == 3])
  empty <- sia_rules(m, support = 0.05, threshold = 0.999999, max_items = 2)
  expect_identical(nrow(empty), 0L)
  expect_identical(empty$support, numeric(0))
  rm(r, copy, back)
  invisible(gc())
  expect_identical(sum(plain$support > 0), length(plain$support))
})
