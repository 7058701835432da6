# Tables of counts, ordered answers and interval bounds given back.

test_that("a table of counts or a column of counts gives one subject per count", {
  tab <- sia_table(HairEyeColor)
  expect_equal(nrow(tab), sum(HairEyeColor))
  expect_equal(colSums(tab)[paste0("Hair=", dimnames(HairEyeColor)$Hair)],
               stats::setNames(as.double(apply(HairEyeColor, 1, sum)),
                               paste0("Hair=", dimnames(HairEyeColor)$Hair)))
  expect_false(any(grepl("count|Freq", colnames(tab))))
  # The same as expanding the cells by hand, through a column or a vector.
  cells <- as.data.frame(HairEyeColor)
  by_hand <- sia_table(cells[rep(seq_len(nrow(cells)), cells$Freq), 1:3])
  expect_equal(unname(tab), unname(by_hand))
  expect_equal(sia_table(cells, freq = "Freq"), tab, ignore_attr = "dimnames")
  expect_equal(unname(sia_table(cells[1:3], freq = cells$Freq)), unname(tab))
  # A two-way table is counts, not a matrix of subjects.
  two <- sia_table(table(mtcars$cyl, mtcars$gear, dnn = c("cyl", "gear")))
  expect_equal(dim(two), c(32L, 6L))
  # Row names follow the rows they repeat; rows counted 0 times are left out.
  small <- data.frame(a = c(TRUE, FALSE, TRUE), n = c(2, 0, 1), row.names = c("x", "y", "z"))
  expect_equal(rownames(sia_table(small, freq = "n")), c("x", "x.1", "z"))
  cases <- list(
    list(list(small, freq = "m"), "'freq' names the column 'm'"),
    list(list(transform(small, n = c(1.5, 0, 1)), freq = "n"), "'freq' must hold whole counts"),
    list(list(transform(small, n = c(-1, 0, 1)), freq = "n"), "'freq' must hold whole counts"),
    list(list(transform(small, n = c(NA, 0, 1)), freq = "n"), "'freq' must hold whole counts"),
    list(list(small, freq = c(1, 2)), "'freq' gives 2 counts for the 3 rows"),
    list(list(small, freq = TRUE), "'freq' must name a column"),
    list(list(transform(small, n = 0), freq = "n"), "'freq' counts no subject"),
    list(list(HairEyeColor, freq = "Freq"), "is a table of counts already"))
  for (case in cases)
    expect_error(do.call(sia_table, case[[1]]), case[[2]], fixed = TRUE)
})

test_that("ordered answers are coded by indicators, cumulatively or modally", {
  answers <- data.frame(
    drink = factor(c("none", "some", "much", "some", NA), levels = c("none", "some", "much"),
                   ordered = TRUE),
    score = c(1, 3, 2, 5, 5),
    group = factor(c("a", "b", "a", "b", "a")))
  cum <- sia_table(answers, ordered = "cumulative", na = "absent")
  expect_equal(colnames(cum), c("drink>=some", "drink>=much", "score>=2", "score>=3", "score>=5",
                                "group=a", "group=b"))
  expect_equal(unname(cum[, "drink>=some"]), c(0, 1, 1, 1, 0))
  expect_equal(unname(cum[, "drink>=much"]), c(0, 0, 1, 0, 0))
  expect_equal(unname(cum[, "score>=3"]), c(0, 1, 0, 1, 1))
  modal <- sia_table(answers, ordered = "modal", na = "absent")
  expect_equal(colnames(modal), c("drink", "score", "group=a", "group=b"))
  # (k - 1) / (K - 1): three levels of drink, four distinct scores.
  expect_equal(unname(modal[, "drink"]), c(0, 0.5, 1, 0.5, 0))
  expect_equal(unname(modal[, "score"]), c(0, 2, 1, 3, 3) / 3)
  # By column; the others keep one indicator per level.
  mixed <- sia_table(answers, ordered = c(drink = "modal"), na = "absent")
  expect_equal(colnames(mixed)[1:5], c("drink", "score=1", "score=2", "score=3", "score=5"))
  # Degrees in 0..1 and many-valued columns are left as they are by one choice for all.
  other <- sia_table(data.frame(p = c(0, 0.5, 1, 0.2), x = c(1.5, 2.7, 10.1, 3.3)),
                     ordered = "modal", k = 2)
  expect_equal(colnames(other)[1], "p")
  expect_equal(sum(attr(other, "variable") == "x"), 2L)
  cases <- list(
    list(list(ordered = "rank"), "'ordered' must be \"indicators\", \"cumulative\" or \"modal\""),
    list(list(ordered = c("modal", "cumulative")), "'ordered' must be"),
    list(list(ordered = c(nope = "modal")), "'ordered' names unknown columns: 'nope'"),
    list(list(ordered = c(group = "modal")), "neither an ordered factor nor numeric"),
    list(list(ordered = c(score = "modal"), levels = 3), "more than 'levels' (3)"))
  for (case in cases)
    expect_error(do.call(sia_table, c(list(answers, na = "absent"), case[[1]])), case[[2]],
                 fixed = TRUE)
})

test_that("interval bounds are kept and cut other data the same way", {
  tab <- sia_table(mtcars[c("mpg", "hp", "am")], k = 3)
  b <- attr(tab, "bounds")
  expect_named(b, c("mpg", "hp"))
  expect_equal(nrow(b$mpg), sum(attr(tab, "variable") == "mpg"))
  # The same data cut by the bounds give the same table.
  again <- sia_table(mtcars[c("mpg", "hp", "am")], bounds = b)
  expect_equal(again, tab)
  # Other values: inside an interval, between two (to the nearer), beyond the ends.
  m <- b$mpg
  new <- data.frame(mpg = c(m$from[1], (m$to[1] + m$from[2]) / 2 - 0.01,
                            (m$to[1] + m$from[2]) / 2 + 0.01, m$to[3] + 100, m$from[1] - 5))
  cut <- sia_table(new, bounds = b["mpg"])
  expect_equal(colnames(cut), colnames(tab)[attr(tab, "variable") == "mpg"])
  expect_equal(unname(max.col(cut)), c(1L, 1L, 2L, 3L, 1L))
  cases <- list(
    list(list(mtcars["mpg"], bounds = b), "'bounds' names the column 'hp'"),
    list(list(data.frame(mpg = letters[1:3]), bounds = b["mpg"]), "which is not numeric"),
    list(list(mtcars["mpg"], bounds = list(mpg = data.frame(from = c(3, 1), to = c(4, 2)))),
         "increasing intervals"),
    list(list(mtcars["mpg"], bounds = b$mpg), "'bounds' must be a list named by column"))
  for (case in cases)
    expect_error(do.call(sia_table, case[[1]]), case[[2]], fixed = TRUE)
})
