# What a study reads off the trees: the subjects' scores and optimal groups,
# the category tables, and the hierarchy stopped at a cohesion.

study_table <- function(seed, n = 40, numeric = FALSE) {
  set.seed(seed)
  a <- rbinom(n, 1, 0.5)
  b <- ifelse(runif(n) < 0.8, a, 1 - a)
  c <- pmax(b, rbinom(n, 1, 0.2))
  d <- rbinom(n, 1, 0.4)
  e <- ifelse(runif(n) < 0.75, d, 1 - d)
  m <- cbind(a = a, b = b, c = c, d = d, e = e)
  if (numeric) m[, c("a", "d")] <- round(runif(2 * n), 2)
  rownames(m) <- paste0("s", seq_len(n))
  m
}

# The scores of every subject at every level, written from their definition:
# the generic pair of every merge inside the class, its value for the
# subject (a product in the similarity tree, the subject's implication in
# the hierarchy), the mean squared gap to 1 (contribution) or to the index
# of the pair (typicality).
scores_by_hand <- function(tr, m) {
  idx <- tr$index
  parts <- function(code) if (code < 0) -code else match(tr$members[[code]], tr$variables)
  form_impli <- function(a, b) ifelse(a <= b, log(1 + (b - a) / 5) + (a * 0.5 + 0.5),
                                      b * exp(b - a) + (0.5 - a * 0.5))
  L <- nrow(tr$levels)
  pair <- matrix(0L, L, 2L)
  inside <- vector("list", L)
  for (l in seq_len(L)) {
    best <- -1
    for (x in parts(tr$merge[l, 1L])) for (y in parts(tr$merge[l, 2L]))
      if (idx[x, y] > best) {
        best <- idx[x, y]
        pair[l, ] <- c(x, y)
      }
    inside[[l]] <- c(l, unlist(lapply(tr$merge[l, ], function(k) if (k > 0) inside[[k]])))
  }
  out <- NULL
  for (l in seq_len(L)) {
    K <- inside[[l]]
    phi <- sapply(K, function(k) {
      a <- m[, pair[k, 1L]]
      b <- m[, pair[k, 2L]]
      if (tr$kind == "similarity") a * b else form_impli(a, b)
    })
    phi <- matrix(phi, nrow(m))
    theta <- idx[pair[K, , drop = FALSE]]
    theta[theta == 1] <- 0.999999999999
    d <- sqrt(rowMeans(sweep(sweep(phi, 2L, theta, function(p, t) (t - p)^2), 2L, 1 - theta, "/")))
    D <- max(0, d)
    out <- rbind(out, data.frame(level = l, contribution = 1 - sqrt(rowMeans((1 - phi)^2)),
                                 typicality = (D - d) / D))
  }
  out
}

# The names of every optimal group that a verbose report prints, by mode and
# level, with the group sizes of its "card GO" lines.
printed_groups <- function(lines) {
  groups <- list(contribution = list(), typicality = list())
  sizes <- groups
  mode <- NULL
  for (i in seq_along(lines)) {
    if (grepl("^Contribution to the sublevels", lines[i])) mode <- "contribution"
    if (grepl("^Typicality to the sublevels", lines[i])) mode <- "typicality"
    if (lines[i] == "Optimal group") {
      end <- i + which(startsWith(lines[-seq_len(i)], "card GO"))[1L]
      names <- unlist(strsplit(paste(lines[(i + 1L):(end - 1L)], collapse = " "), " +"))
      groups[[mode]][[length(groups[[mode]]) + 1L]] <- sort(names[nzchar(names)])
      sizes[[mode]][[length(sizes[[mode]]) + 1L]] <-
        as.integer(sub("^card GO (\\d+)\t.*$", "\\1", lines[end]))
    }
  }
  list(groups = groups, sizes = lapply(sizes, unlist))
}

test_that("the subjects' scores and groups are those of the verbose report", {
  cases <- list(
    list(kind = "similarity", seed = 1, numeric = FALSE),
    list(kind = "hierarchy", seed = 1, numeric = FALSE),
    list(kind = "similarity", seed = 2, numeric = TRUE),
    list(kind = "hierarchy", seed = 3, numeric = TRUE))
  for (case in cases) {
    label <- sprintf("%s, seed %d%s", case$kind, case$seed, if (case$numeric) ", numeric" else "")
    m <- study_table(case$seed, numeric = case$numeric)
    cats <- data.frame(g = factor(rep(c("x", "y", "z", "w"), length.out = nrow(m))))
    build <- if (case$kind == "similarity") similarity_tree else cohesive_hierarchy
    lines <- utils::capture.output(tr <- build(m, categories = cats, verbose = TRUE))
    sub <- subjects(tr)
    L <- nrow(tr$levels)
    expect_gt(L, 2L)
    expect_identical(nrow(sub), L * nrow(m), label = label)
    expect_identical(sub$subject, rep(rownames(m), L), label = label)
    expect_identical(sub$class, tr$levels$class[sub$level], label = label)

    hand <- scores_by_hand(tr, m)
    expect_equal(sub$contribution, hand$contribution, tolerance = 1e-12, label = label)
    expect_equal(sub$typicality, hand$typicality, tolerance = 1e-12, label = label)

    printed <- printed_groups(lines)
    for (mode in c("contribution", "typicality")) {
      flag <- if (mode == "contribution") sub$in_group else sub$in_typical_group
      got <- lapply(seq_len(L), function(l) sort(sub$subject[sub$level == l & flag]))
      expect_identical(got, printed$groups[[mode]], label = paste(label, mode))
      sizes <- tr$categories$group_size[tr$categories$mode == mode &
                                          tr$categories$category == "g=x"]
      expect_identical(vapply(got, length, 0L), printed$sizes[[mode]], label = paste(label, mode))
      expect_identical(sizes, printed$sizes[[mode]], label = paste(label, mode))
      # The group is the top of the ranking.
      for (l in seq_len(L)) {
        at <- sub$level == l
        s <- sub[[mode]][at]
        expect_gte(min(s[flag[at]]), max(s[!flag[at]]), label = paste(label, mode, l))
      }
    }
    # Without categories, and with only one mode reported, the scores are the same.
    again <- build(m, subjects = TRUE)
    expect_identical(subjects(again), sub, label = label)
    one <- build(m, categories = cats, typicality = FALSE)
    expect_identical(subjects(one), sub, label = label)
    expect_false("typicality" %in% one$categories$mode, label = label)
  }
})

test_that("subjects are asked for where the data are", {
  m <- study_table(4)
  expect_null(similarity_tree(m)$subjects)
  expect_error(subjects(similarity_tree(m)), "subjects = TRUE")
  expect_error(similarity_tree(similarity_matrix(m), subjects = TRUE), "need the data table")
  with_data <- similarity_tree(similarity_matrix(m), data = m, subjects = TRUE)
  expect_identical(subjects(with_data), subjects(similarity_tree(m, subjects = TRUE)))
  expect_error(subjects(list()), "sia_tree")
  expect_error(similarity_tree(m, subjects = NA), "subjects")
})

test_that("category tables count the group's subjects and weigh them by the binomial law", {
  m <- study_table(5, n = 60)
  set.seed(6)
  # A rare category (the exact tail) and common ones (the normal approximation).
  cats <- cbind(rare = rbinom(60, 1, 0.08), half = rbinom(60, 1, 0.5),
                follows_a = ifelse(runif(60) < 0.9, m[, "a"], 1 - m[, "a"]))
  rownames(cats) <- rownames(m)
  for (build in list(similarity_tree, cohesive_hierarchy)) {
    tr <- build(m, categories = cats)
    sub <- subjects(tr)
    got <- tr$categories
    n <- nrow(m)
    for (i in seq_len(nrow(got))) {
      at <- sub$level == got$level[i]
      flag <- if (got$mode[i] == "contribution") sub$in_group[at] else sub$in_typical_group[at]
      x <- cats[sub$subject[at], got$category[i]]
      p <- sum(flag) / n
      expect_identical(got$t[i], sum(x[flag]))
      expect_identical(got$N[i], sum(x))
      expect_equal(got$expected[i], sum(x) * p)
      exact <- sum(x) * p * (1 - p) <= 10 && sum(x) - sum(x[flag]) < 50
      want <- if (exact) stats::pbinom(sum(x[flag]), sum(x), p, lower.tail = FALSE)
              else 1 - stats::pnorm((sum(x[flag]) - sum(x) * p) / sqrt(sum(x) * p * (1 - p)))
      # The normal law of the report is computed in single precision.
      expect_equal(got$risk[i], want, tolerance = if (exact) 1e-9 else 1e-6)
    }
    expect_true(any(got$category == "rare" & got$N * (got$group_size / n) < 10))

    wide <- as.data.frame(tr, what = "categories", wide = TRUE)
    expect_named(wide, c("level", "mode", "group_size", "rare", "half", "follows_a", "class"))
    expect_identical(nrow(wide), 2L * nrow(tr$levels))
    for (value in c("risk", "risk_exact", "t", "N", "expected", "p")) {
      w <- as.data.frame(tr, what = "categories", wide = TRUE, value = value,
                         mode = "typicality")
      long <- got[got$mode == "typicality", ]
      expect_identical(w$mode, rep("typicality", nrow(tr$levels)))
      expect_identical(as.matrix(w[, c("rare", "half", "follows_a")]),
                       matrix(long[[value]], ncol = 3L, byrow = TRUE,
                              dimnames = list(NULL, c("rare", "half", "follows_a"))))
    }
    expect_identical(as.data.frame(tr, what = "categories"), got)
    expect_identical(as.data.frame(tr), tr$levels)
  }
  tr <- similarity_tree(m, categories = cats)
  expect_error(as.data.frame(tr, what = "levels", wide = TRUE), "only the categories")
  expect_error(as.data.frame(tr, what = "categories", wide = TRUE, value = "q"), "value")
})

test_that("a cohesion floor keeps the levels of the full hierarchy above it", {
  # The levels before the first one under the floor, cut by hand from the full
  # tree: their classes, values and categories are the full tree's, and the
  # significant levels are the local maxima of V among the levels kept.
  local_maxima <- function(V) {
    k <- length(V)
    vapply(seq_len(k), function(l) {
      if (l == 1L) return(V[1L] > V[2L])
      if (l == k) return(V[k] > V[k - 1L])
      V[l] >= V[l - 1L] && V[l] >= V[l + 1L]
    }, NA)
  }
  for (seed in 1:6) {
    m <- study_table(seed, n = 50)
    cats <- data.frame(g = factor(rep(c("x", "y"), 25)))
    full <- cohesive_hierarchy(m, categories = cats, index = "entropic")
    values <- full$levels$value
    for (k in 2:(length(values) - 1L)) {
      if (values[k + 1L] >= min(values[seq_len(k)])) next
      floor <- (values[k + 1L] + min(values[seq_len(k)])) / 2
      label <- sprintf("seed %d, floor %.4f", seed, floor)
      cut <- cohesive_hierarchy(m, categories = cats, index = "entropic", min_cohesion = floor)
      expect_identical(cut$levels[, c("level", "class", "value", "left", "right", "size")],
                       full$levels[seq_len(k), c("level", "class", "value", "left", "right",
                                                 "size")], label = label)
      expect_identical(cut$significance$S, full$significance$S[seq_len(k)], label = label)
      expect_identical(cut$significance$local_maximum, local_maxima(cut$significance$V),
                       label = label)
      keep <- full$categories$level <= k
      expect_identical(cut$categories[, c("level", "mode", "category", "t", "N", "risk")],
                       full$categories[keep, c("level", "mode", "category", "t", "N", "risk")],
                       label = label, ignore_attr = TRUE)
      expect_equal(cut$stop$refused, values[k + 1L], tolerance = 1e-12, label = label)
      expect_identical(cut$stop$levels, k, label = label)
      expect_match(utils::capture.output(print(cut)),
                   sprintf("Stopped below cohesion .* after level %d", k), all = FALSE)
      expect_identical(cutree(as.hclust(cut), k = length(cut$variables) - k),
                       cutree(as.hclust(full), k = length(full$variables) - k), label = label)
    }
  }
  m <- study_table(1)
  low <- cohesive_hierarchy(m, min_cohesion = 1e-9)
  expect_identical(low$levels, cohesive_hierarchy(m)$levels)
  expect_true(is.na(low$stop$refused))
  expect_match(utils::capture.output(print(low)), "not reached", all = FALSE)
  expect_null(cohesive_hierarchy(m)$stop)
  none <- cohesive_hierarchy(m, min_cohesion = 1)
  expect_identical(nrow(none$levels), 0L)
  for (bad in list(-0.1, 1.5, NA, "a", c(0.2, 0.3)))
    expect_error(cohesive_hierarchy(m, min_cohesion = bad), "min_cohesion")
})

test_that("a tree plot writes the best categories beside its significant levels", {
  m <- study_table(7)
  cats <- data.frame(g = factor(rep(c("x", "y"), 20)))
  tr <- similarity_tree(m, categories = cats)
  file <- tempfile(fileext = ".png")
  grDevices::png(file, 700, 500)
  for (mode in list(TRUE, "contribution", "typicality")) expect_silent(plot(tr, categories = mode))
  only <- similarity_tree(m, categories = cats, contribution = FALSE)
  expect_silent(plot(only, categories = TRUE))
  grDevices::dev.off()
  expect_error(plot(only, categories = "contribution"), "no contribution categories")
  expect_error(plot(similarity_tree(m), categories = TRUE), "no categories to draw")
  expect_error(plot(tr, categories = "best"), "'categories' must be")
})
