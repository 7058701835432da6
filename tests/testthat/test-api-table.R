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

test_that("a missing answer can count as an absent item", {
  df <- data.frame(a = c(TRUE, NA, FALSE, TRUE), b = factor(c("x", "y", NA, "x")),
                   s = c(0.5, NA, 1, 0), v = c(10.5, 20.5, NA, 30.5), row.names = c("p", "q", "r", "t"))
  tab <- sia_table(df, na = "absent", k = c(v = 3))
  expect_equal(rownames(tab), c("p", "q", "r", "t"))
  expect_null(attr(tab, "dropped"))
  expect_equal(colnames(tab), c("a", "b=x", "b=y", "s", "v=[10.5]", "v=[20.5]", "v=[30.5]"))
  expect_equal(unname(tab["q", ]), c(0, 0, 1, 0, 0, 1, 0))
  expect_equal(unname(tab["r", ]), c(0, 0, 0, 1, 0, 0, 0))
  expect_error(sia_table(df), "na = \"absent\"")
  expect_error(sia_table(data.frame(v = c(NA_real_, NA)), na = "absent"), "'v' holds no value")
})

test_that("whole numbers on a short scale become one indicator per value", {
  # (survey answers 1 to 5; a count with many values is still cut)
  df <- data.frame(answer = c(1L, 5L, 3L, 3L, 2L, 4L, 1L, 2L),
                   big = c(1e5, 2e5, 1e5, 3e5, 2e5, 1e5, 1e5, 1e5),
                   count = c(1, 30, 12, 8, 25, 3, 40, 17), half = c(1.5, 2, 3, 1, 2, 3, 1, 1))
  cases <- list(
    list(levels = 7L, answer = paste0("answer=", 1:5), big = c("big=100000", "big=200000", "big=300000"),
         cut = c("count", "half")),
    list(levels = 4L, answer = NULL, big = c("big=100000", "big=200000", "big=300000"),
         cut = c("answer", "count", "half")),
    list(levels = 0L, answer = NULL, big = NULL, cut = c("answer", "big", "count", "half")))
  for (case in cases) {
    tab <- sia_table(df, levels = case$levels, k = 2)
    got <- colnames(tab)
    expect_equal(got[attr(tab, "variable") == "answer"],
                 case$answer %||% got[attr(tab, "variable") == "answer"])
    if (!is.null(case$answer)) expect_equal(unname(tab[, "answer=3"]), c(0, 0, 1, 1, 0, 0, 0, 0))
    if (!is.null(case$big)) expect_equal(got[attr(tab, "variable") == "big"], case$big)
    cut_cols <- unique(attr(tab, "variable")[grepl("=\\[", got)])
    expect_equal(cut_cols, case$cut)
  }
  # mtcars: cylinders and gears are categories, horse power is cut.
  cars <- sia_table(mtcars[, c("cyl", "gear", "hp")])
  expect_equal(colnames(cars)[1:6], c("cyl=4", "cyl=6", "cyl=8", "gear=3", "gear=4", "gear=5"))
  expect_true(all(startsWith(colnames(cars)[-(1:6)], "hp=[")))
  expect_error(sia_table(df, levels = -1), "'levels' must be 0 or more")
  expect_error(sia_table(df, levels = 2.5), "'levels' must be a whole number")
})

test_that("interval names tell adjacent bounds apart, hold the extremes and use brackets throughout", {
  cases <- list(
    list(x = c(1.00001, 1.00002, 1.00003, 5, 5.1), k = 3,
         names = c("x=[1.00001]", "x=[1.00002,1.00003]", "x=[5,5.1]")),
    list(x = c(0.5, 2.5, 2.5, 7.25), k = 3, names = c("x=[0.5]", "x=[2.5]", "x=[7.25]")),
    list(x = c(-3.25, -1.5, 10.5, 11.5), k = 2, names = c("x=[-3.25,-1.5]", "x=[10.5,11.5]")),
    # An outer interval of one value shows it exactly.
    list(x = c(123456.5, 123457.5, 9e6 + 0.5), k = 2,
         names = c("x=[123456,123458]", "x=[9000000.5]")),
    # The lowest bound is rounded down and the highest up: the names hold the
    # column's minimum and maximum, also next to the largest doubles.
    list(x = c(1.23456, 2.5, 7.77777, 8.1), k = 2, names = c("x=[1.234,2.5]", "x=[7.778,8.1]")),
    list(x = c(-1.7976931348623157e308, -1.7e308, 0.5, 1e300, 1.7976931348623157e308), k = 2,
         names = c("x=[-1.798e+308,-1.7e+308]", "x=[0.5,1.798e+308]")),
    # Large magnitudes with an exponent, never the digits of a binary fraction.
    list(x = c(5e25, 6e25, 8e25, 9e25, 1.1e26, 1.5e26, 2e26, 3e26), k = 2,
         names = c("x=[5e+25,1.1e+26]", "x=[1.5e+26,3e+26]")),
    list(x = c(5e25, 6e25, 8e25), k = 2, names = c("x=5e+25", "x=6e+25", "x=8e+25")))
  for (case in cases) {
    tab <- sia_table(data.frame(x = case$x), k = case$k)
    expect_equal(colnames(tab), case$names)
  }
})

test_that("cut reports are printed only when asked, under the name of their column", {
  quiet <- run_r("invisible(sia_table(data.frame(height = c(150.5, 160.5, 170.5, 180.5, 190.5))))")
  expect_equal(quiet$status, 0L)
  loud <- run_r(paste("invisible(sia_table(data.frame(height = c(150.5, 160.5, 170.5, 180.5,",
                      "190.5)), verbose = TRUE))"))
  expect_true(any(grepl("Column 'height', cut into 3 intervals", loud$stdout)))
  expect_lt(length(quiet$stdout), length(loud$stdout))
  if ("verbose" %in% names(formals(cut_dynamic))) expect_equal(quiet$stdout, character(0))
})
