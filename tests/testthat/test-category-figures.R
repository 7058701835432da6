# The figures behind the category risks of a tree (t, N, the expected count,
# p and the exact tail), and categories that no subject has.

# 600 subjects; a and b go together, c and d are noise. The category big
# follows a, small is rare, none is held by nobody.
category_fixture <- function() {
  set.seed(3)
  n <- 600
  z <- rbinom(n, 1, 0.3)
  m <- cbind(a = z, b = pmax(z * rbinom(n, 1, 0.9), rbinom(n, 1, 0.1)),
             c = rbinom(n, 1, 0.5), d = rbinom(n, 1, 0.4))
  rownames(m) <- paste0("s", seq_len(n))
  cats <- cbind(none = 0, big = z * rbinom(n, 1, 0.8), small = rbinom(n, 1, 0.02))
  list(m = m, cats = cats)
}

test_that("the category frame holds t, N, p, the expected count and the exact tail", {
  f <- category_fixture()
  for (kind in c("similarity", "hierarchy")) {
    tr <- if (kind == "similarity") similarity_tree(f$m, categories = f$cats)
          else cohesive_hierarchy(f$m, categories = f$cats)
    cats <- tr$categories
    held <- cats[cats$N > 0, ]
    expect_identical(held$N, unname(colSums(f$cats))[match(held$category, colnames(f$cats))],
                     label = kind)
    expect_equal(held$p, held$group_size / nrow(f$m), label = kind)
    expect_equal(held$expected, held$N * held$p, label = kind)
    expect_true(all(held$t >= 0 & held$t <= pmin(held$N, held$group_size)), label = kind)
    expect_equal(held$risk_exact, pbinom(held$t, held$N, held$p, lower.tail = FALSE),
                 tolerance = 1e-12, label = kind)
    # Where the module sums the exact tail too (variance at most 10 and fewer
    # than 50 subjects of the category outside the group), both agree.
    exact <- held$N * held$p * (1 - held$p) <= 10 & held$N - held$t < 50
    expect_true(any(exact), label = kind)
    expect_equal(held$risk[exact], held$risk_exact[exact], tolerance = 1e-9, label = kind)
    # The normal branch prints 0 for a tail the exact figure still tells.
    expect_true(any(held$risk == 0 & held$risk_exact > 0), label = kind)
  }
  # Counts of 0..1 values: the tail extends to real counts and stays a probability.
  fuzzy <- f$cats
  fuzzy[, "big"] <- fuzzy[, "big"] * 0.75
  cats <- similarity_tree(f$m, categories = fuzzy)$categories
  held <- cats[cats$N > 0, ]
  expect_true(all(held$risk_exact >= 0 & held$risk_exact <= 1))
  expect_equal(held$N[held$category == "big"][1L], 0.75 * sum(f$cats[, "big"]))
})

test_that("a category without subjects gets no risk and is never named best", {
  f <- category_fixture()
  out <- capture.output(tr <- similarity_tree(f$m, categories = f$cats, verbose = TRUE))
  none <- tr$categories[tr$categories$category == "none", ]
  expect_gt(nrow(none), 0)
  expect_true(all(is.na(none$risk) & is.na(none$risk_exact) & !none$best))
  # Every level still names its best category, one with subjects.
  best <- tr$categories[tr$categories$best, ]
  expect_identical(nrow(best), 2L * nrow(tr$levels))
  expect_false(any(grepl("variable is none ", out)))
  expect_identical(sum(grepl("^The most (contributive|typical) variable is ", out)),
                   2L * nrow(tr$levels))
  expect_false(any(grepl("none", unlist(summary(tr)$significant[c("contribution", "typicality")]))))
  # No category with subjects: nothing is named at all.
  out <- capture.output(tr <- similarity_tree(f$m, categories = f$cats[, "none", drop = FALSE],
                                              verbose = TRUE))
  expect_false(any(tr$categories$best))
  expect_false(any(grepl("^The most ", out)))
  expect_true(all(is.na(summary(tr)$significant$contribution)))
})

test_that("the exact tail of a category, case by case", {
  cases <- list(
    # 18 of a category's 200 subjects in an optimal group of 26 out of 975: the
    # report's normal approximation (N - t >= 50) prints 0.
    list(t = 18, N = 200, p = 26 / 975, g = 26L, want = 2.194442e-06, tol = 1e-6),
    list(t = 3, N = 3, p = 0.5, g = 2L, want = 0, tol = 0),        # met every time
    list(t = 0, N = 3, p = 0.25, g = 1L, want = 1 - 0.75^3, tol = 1e-12),
    list(t = 0.5, N = 2, p = 0.5, g = 2L, want = 0.75, tol = 1e-12),  # a real count
    list(t = 0, N = 0, p = 0.5, g = 2L, want = NA_real_, tol = 0),  # no subject
    list(t = 0, N = 1, p = 0, g = 0L, want = 1, tol = 0))           # no group
  for (case in cases) {
    got <- tavex:::exact_category_risk(case$t, case$N, case$p, case$g)
    expect_equal(got, case$want, tolerance = case$tol,
                 info = sprintf("t = %g, N = %g, p = %g", case$t, case$N, case$p))
  }
})
