# Data preparation: indicator expansion, the names it gives, and its errors.

test_that("columns expand into indicators named after their source", {
  df <- data.frame(
    ok = c(TRUE, FALSE, TRUE, FALSE),
    colour = factor(c("red", "blue", "red", "red"), levels = c("red", "blue", "green")),
    town = c("New York", "Paris", "Paris", "New York"),
    share = c(0, 0.25, 1, 0.5),
    stringsAsFactors = FALSE)
  tab <- sia_table(df)
  expect_equal(colnames(tab), c("ok", "colour=red", "colour=blue", "colour=green",
                                "town=New York", "town=Paris", "share"))
  expect_equal(attr(tab, "variable"), c("ok", rep("colour", 3), rep("town", 2), "share"))
  expect_equal(unname(tab[, "ok"]), c(1, 0, 1, 0))
  expect_equal(unname(tab[, "colour=red"]), c(1, 0, 1, 1))
  # An unused factor level keeps its (empty) indicator.
  expect_equal(unname(tab[, "colour=green"]), rep(0, 4))
  # Character levels are sorted.
  expect_equal(unname(tab[, "town=Paris"]), c(0, 1, 1, 0))
  expect_equal(unname(tab[, "share"]), df$share)
  expect_equal(rownames(tab), as.character(1:4))
  expect_true(is.double(tab))
})

test_that("a matrix is taken column by column and row names are kept", {
  m <- matrix(c(0, 1, 1, 0.5), 2, dimnames = list(c("s1", "s2"), c("a", "b")))
  tab <- sia_table(m)
  expect_equal(dimnames(tab), dimnames(m))
  expect_equal(c(tab), c(m))
})

test_that("missing values fail by default and drop subjects on request", {
  df <- data.frame(a = c(TRUE, NA, FALSE), b = c("x", "y", NA), c = c(1, 2, 3),
                   row.names = c("p", "q", "r"))
  expect_error(sia_table(df), "missing values in columns 'a', 'b'")
  tab <- sia_table(df, na = "drop")
  expect_equal(rownames(tab), "p")
  expect_equal(attr(tab, "dropped"), c("q", "r"))
  # Once the subjects are dropped, c holds 1 only and is kept as a value.
  expect_equal(colnames(tab), c("a", "b=x", "c"))
  expect_error(sia_table(data.frame(a = c(NA, NA)), na = "drop"), "no subject is left")
})

test_that("bad columns and arguments give clear errors", {
  cases <- list(
    list(data.frame(d = as.Date("2020-01-01") + 0:1), "unsupported column type: 'd' \\(Date\\)"),
    list(data.frame(z = complex(real = 1:2, imaginary = 0)), "unsupported column type: 'z'"),
    list(data.frame(v = c(1, Inf)), "infinite values"),
    list(structure(data.frame(1:2, 3:4), names = c("a", "a")), "'a' is repeated"),
    list(structure(data.frame(1:2), names = ""), "needs a name"),
    list(data.frame(), "no columns"),
    # Indicator names that two columns both give would make an unusable table.
    list(data.frame(a = c("b", "c"), `a=b` = c(TRUE, FALSE), check.names = FALSE),
         "columns 'a' and 'a=b' both give the variable 'a=b'"),
    list(list(a = 1), "must be a data frame"))
  for (case in cases) expect_error(sia_table(case[[1]]), case[[2]])
  df <- data.frame(v = 1:6)
  expect_error(sia_table(df, k = 0), "'k' must be a single whole number")
  expect_error(sia_table(df, k = c(w = 2)), "unknown columns: 'w'")
  expect_error(sia_table(df, k = 1:2), "named by column")
  for (k in list(Inf, 1e10)) expect_error(sia_table(df, k = k), "'k' must be a single whole number")
  expect_error(sia_table(df, cut = "x"), "'cut' must be one of \"auto\", \"always\"",
               fixed = TRUE)
  expect_error(sia_table(df, na = NA), "'na' must be one of \"fail\", \"drop\"", fixed = TRUE)
})
