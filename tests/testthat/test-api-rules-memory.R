# Rules handed over in memory against the rule file they replace: on random
# tables and options, sia_rules() gives exactly the data frame that reading
# the miner's rule file and filtering it gives, every value the same bits.

# The data frame of the rule file (the raw lines of the same run), filtered as
# the data frame's thresholds say: the index above the threshold for rules of
# every size (none at 0, which keeps NaN), the confidence at least its minimum.
from_rule_file <- function(data, args) {
  lines <- do.call(sia_rules, c(list(data, raw = TRUE), args))
  path <- tempfile()
  on.exit(unlink(path))
  writeLines(lines, path, useBytes = TRUE)
  if (is.character(data)) {
    names <- tokens <- NULL
  } else {
    names <- colnames(tavex:::as_analysis_table(data))
    tokens <- tavex:::safe_tokens(names)
  }
  rules <- tavex:::read_rule_file(path, names, tokens)
  threshold <- if (is.null(args$threshold)) 80 else args$threshold
  filter <- if (is.null(args$filter)) "implifiance" else args$filter
  min_confidence <- if (is.null(args$min_confidence)) 0 else args$min_confidence
  keep <- rep(TRUE, nrow(rules))
  if (threshold > 0) keep <- keep & rules[[filter]] > threshold / 100 - 1e-12
  if (min_confidence > 0) keep <- keep & rules$confidence >= min_confidence / 100 - 1e-12
  keep <- !is.na(keep) & keep
  out <- rules[keep, , drop = FALSE]
  row.names(out) <- NULL
  out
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
    args <- list(support = sample(c(1, 5, 10), 1L), threshold = sample(c(0, 30, 60, 85), 1L),
                 max_items = sample(2:4, 1L), filter = sample(c("implifiance", "classical"), 1L),
                 binomial = runif(1) < 0.3, rule_support = sample(c("body", "rule"), 1L),
                 min_confidence = sample(c(0, 0, 40), 1L), gain = sample(c(0, 0, 5), 1L))
    options(tavex.threads = sample(c(1L, 3L), 1L))
    label <- sprintf("case %d (%s): %s", i, kind, paste(names(args), args, collapse = ", "))
    got <- do.call(sia_rules, c(list(data), args))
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
  for (args in list(list(support = 5, threshold = 50), list(support = 2, threshold = 0,
                                                           max_items = 3, min_confidence = 30))) {
    got <- do.call(sia_rules, c(list(path), args))
    attr(got, "options") <- NULL
    expect_identical(got, from_rule_file(path, args))
  }
  # No rule passes: an empty data frame of the same columns.
  none <- sia_rules(path, support = 90, threshold = 99)
  expect_identical(nrow(none), 0L)
  expect_identical(names(none), names(got))
})
