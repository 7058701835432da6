# Dynamic cloud cut from R and numeric columns cut into indicators.

test_that("every value gets the interval whose bounds hold it", {
  x <- c(5.2, 1, 1.1, 9, 8.7, 1.2, NA, 5)
  cls <- cut_dynamic(x, 3)
  expect_equal(cls, c(2L, 1L, 1L, 3L, 3L, 1L, NA, 2L), ignore_attr = TRUE)
  b <- attr(cls, "bounds")
  expect_equal(b$from, c(1, 5, 8.7))
  expect_equal(b$to, c(1.2, 5.2, 9))
  expect_equal(b$count, c(3L, 2L, 2L))
  expect_equal(cut_dynamic(x, 1), ifelse(is.na(x), NA_integer_, 1L), ignore_attr = TRUE)
  # Equal centres leave class 3 with the stale bounds of class 2, which holds
  # both values but loses them to the later interval: the bounds are the ones
  # the module printed, not the range of the values each interval kept.
  stale <- attr(cut_dynamic(c(4, 4), 3), "bounds")
  expect_equal(stale$from, c(NA, 4, 4))
  expect_equal(stale$to, c(NA, 4, 4))
  expect_equal(stale$count, c(0L, 0L, 2L))
})

test_that("bad arguments of the cut are errors", {
  expect_error(cut_dynamic(c(1, Inf), 2), "infinite")
  expect_error(cut_dynamic(c(NA_real_, NA_real_), 2), "no value")
  expect_error(cut_dynamic("a", 2), "numeric")
  # Inf and a k beyond the integers are refused here, without a coercion
  # warning and before the module sees an NA.
  for (k in list(0, 1.5, c(2, 3), NA, "2", Inf, 3e9))
    expect_error(cut_dynamic(1:5, k), "'k' must be a single whole number")
})

test_that("numeric columns become one indicator per non-empty interval", {
  df <- data.frame(v = c(5.2, 1, 1.1, 9, 8.7, 1.2, 5), w = c(0, 0.5, 1, 1, 0, 0.2, 0.3))
  tab <- sia_table(df, k = c(v = 3))
  expect_equal(colnames(tab), c("v=[1,1.2]", "v=[5,5.2]", "v=[8.7,9]", "w"))
  expect_equal(unname(rowSums(tab[, 1:3])), rep(1, 7))
  expect_equal(unname(tab[, "v=[8.7,9]"]), c(0, 0, 0, 1, 1, 0, 0))
  # "always" cuts values that already lie in 0..1 as well.
  cut_all <- sia_table(df, k = 2, cut = "always")
  expect_equal(attr(cut_all, "variable"), c("v", "v", "w", "w"))
  # Two distinct values in three intervals: the empty interval gives no column.
  # An interval of a single value is named after it, in brackets.
  two <- sia_table(data.frame(t = c(3.5, 3.5, 7.5, 7.5)), k = 3)
  expect_equal(unname(colSums(two)), c(2, 2))
  expect_equal(colnames(two), c("t=[3.5]", "t=[7.5]"))
})
