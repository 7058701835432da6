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
