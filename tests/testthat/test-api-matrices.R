# Index matrices: named by variable, row implies column, values taken from the
# rules of two items.

matrix_table <- function() {
  # "small" lies inside "large"; "other" is unrelated; "never" never occurs.
  small <- rep(c(1, 0), c(10, 30))
  large <- c(rep(1, 25), rep(0, 15))
  other <- rep(c(1, 0), 20)
  cbind(small = small, `large set` = large, other = other, never = 0)
}

test_that("the implication matrix reads row implies column", {
  m <- matrix_table()
  imp <- implication_matrix(m)
  expect_equal(dimnames(imp), list(colnames(m), colnames(m)))
  expect_gt(imp["small", "large set"], 0.95)
  expect_gt(imp["small", "large set"], imp["large set", "small"])
  rules <- sia_rules(m, support = 0, threshold = 0, min_items = 2, max_items = 2,
                     filter = "classical")
  for (i in seq_len(nrow(rules)))
    expect_equal(imp[rules$body[i], rules$head[i]], rules$classical[i])
  for (index in c("entropic", "implifiance")) {
    other <- implication_matrix(m, index = index)
    expect_equal(attr(other, "index"), index)
    r <- rules[rules$body == "small" & rules$head == "large set", ]
    expect_equal(other["small", "large set"], r[[index]])
  }
  expect_equal(unname(diag(imp)), rep(0, 4))
  expect_equal(unname(imp["never", ]), rep(0, 4))
  expect_equal(unname(imp[, "never"]), rep(0, 4))
})

test_that("the similarity matrix is symmetric and holds the classical similarity", {
  m <- matrix_table()
  sim <- similarity_matrix(m)
  expect_equal(unclass(sim), t(unclass(sim)), ignore_attr = TRUE)
  rules <- sia_rules(m, support = 0, threshold = 0, min_items = 2, max_items = 2,
                     filter = "classical")
  r <- rules[rules$body == "other" & rules$head == "small", ]
  expect_equal(sim["other", "small"], r$similarity)
  expect_equal(sim["small", "other"], r$similarity)
  expect_equal(unname(diag(sim)), rep(0, 4))
})

# Random tables of 0s and 1s, with a column that never occurs and one that
# always does now and then, against the matrices built from the rules the
# miner writes and the package reads back: the same bits.
test_that("the matrices of a 0/1 table have the bits of the rules' route", {
  use_test_seed("direct matrices against the rules")
  direct <- function(x, index, binomial) {
    if (index == "similarity") similarity_matrix(x) else implication_matrix(x, index, binomial)
  }
  for (case in 1:12) {
    rows <- sample(2:70, 1L)
    cols <- sample(2:20, 1L)
    x <- matrix(rbinom(rows * cols, 1L, rep(runif(cols, 0, 0.9), each = rows)), rows, cols,
                dimnames = list(NULL, paste0("v", seq_len(cols))))
    if (case %% 3 == 0) x[, 1] <- 0
    if (case %% 4 == 0) x[, 2] <- 1
    for (index in c("classical", "entropic", "implifiance", "implication_inclusion", "similarity")) {
      for (binomial in if (index == "similarity") FALSE else c(FALSE, TRUE)) {
        expect_identical(direct(x, index, binomial), pair_rules_matrix(x, index, binomial),
                         label = sprintf("case %d, %s, binomial %s", case, index, binomial))
      }
    }
  }
})

test_that("the miner's conditions for a pair hold in the direct matrices", {
  # No subject holds two variables: the miner forms no pair at all.
  single <- diag(4)
  colnames(single) <- letters[1:4]
  expect_identical(implication_matrix(single), pair_rules_matrix(single, "classical"))
  expect_true(all(implication_matrix(single) == 0))
  # A variable weighing less than 1 in all gets no rule; values other than 0
  # and 1 agree with the rules' route up to the miner's single precision.
  x <- cbind(a = c(1, 1, 0, 1, 0.5, 0), b = c(0.25, 1, 1, 0, 1, 0.75),
             c = c(0, 0.25, 0, 0.5, 0, 0), d = c(1, 0, 0.5, 1, 1, 0))
  for (index in c("classical", "entropic", "implifiance")) {
    m <- implication_matrix(x, index)
    expect_equal(m, pair_rules_matrix(x, index), tolerance = 1e-6)
    expect_true(all(m["c", ] == 0) && all(m[, "c"] == 0))
  }
  expect_equal(similarity_matrix(x), pair_rules_matrix(x, "similarity"), tolerance = 1e-6)
})
