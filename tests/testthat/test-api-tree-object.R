# Tree objects built from result lists named as the tree builders return
# them: levels, merges, conversion and drawing.

sim_index <- function() {
  m <- matrix(0, 4, 4, dimnames = list(c("a", "b", "c d", "e"), c("a", "b", "c d", "e")))
  m
}

# Similarity tree of a, b, "c d", e: (a b) at 0.9, ("c d" e) at 0.8, both joined at
# 0.5; levels 2 and 3 significant.
sim_result <- list(trees = list("((1 2) (3 4)) ", "((a b) (c d e)) "), left = c(1L, 3L, 1L),
                   right = c(2L, 4L, 4L), levels = 3L, significance = c(0L, 1L, 1L, 0L),
                   values = c(0.9, 0.8, 0.5),
                   classes = c("(a b)", "(c d e)", "((a b) (c d e))", ""))

# Hierarchy of x, y, z: (y x) at 0.9, a pair that could go either way (10);
# then ((y x) z) at 0.7, significant; x and z absorbed into y's class.
hier_result <- list(trees = list("((2 1) 3) ", "((y x) z) "), left = c(2L, 2L), right = c(1L, 3L),
                    levels = 2L, significance = c(10L, 1L, 0L), class_sizes = c(0L, 3L, 0L),
                    values = c(0.9, 0.7), classes = c("(y x)", "((y x) z)", ""))

make_tree <- function(kind, res, names) {
  index <- matrix(0, length(names), length(names), dimnames = list(names, names))
  tavex:::new_sia_tree(kind, res, index, rep(1, length(names)),
                       list(index = "test", categories = NULL))
}

test_that("levels of a similarity tree follow the result list", {
  tr <- make_tree("similarity", sim_result, c("a", "b", "c d", "e"))
  expect_s3_class(tr, "sia_tree")
  lv <- tr$levels
  expect_equal(lv$level, 1:3)
  expect_equal(lv$value, sim_result$values)
  expect_equal(lv$class, sim_result$classes[1:3])
  expect_equal(lv$left, c("a", "c d", "a"))
  expect_equal(lv$right, c("b", "e", "e"))
  expect_equal(lv$size, c(2L, 2L, 4L))
  expect_equal(lv$significant, c(FALSE, TRUE, TRUE))
  expect_equal(tr$significant, 2:3)
  expect_equal(unname(tr$tree), unlist(sim_result$trees))
  expect_equal(tr$merge, rbind(c(-1L, -2L), c(-3L, -4L), c(1L, 2L)))
  expect_equal(tr$members[[3]], c("a", "b", "c d", "e"))
})

test_that("a hierarchy keeps the orientation of its classes and its marks", {
  tr <- make_tree("hierarchy", hier_result, c("x", "y", "z"))
  lv <- tr$levels
  expect_equal(lv$left, c("y", "y"))
  expect_equal(lv$right, c("x", "z"))
  expect_equal(lv$significant, c(FALSE, TRUE))
  expect_equal(lv$reversible, c(TRUE, FALSE))
  expect_equal(tr$members, list(c("y", "x"), c("y", "x", "z")))
  expect_equal(tr$order, c(2L, 1L, 3L))
  expect_equal(tr$class_size, c(x = 0L, y = 3L, z = 0L))
  expect_output(print(tr), "Cohesive hierarchy of 3 variables")
  expect_output(print(tr), "\\*")
  expect_output(print(summary(tr)), "complete tree")
})

test_that("summary shows each significant level's statistic and best categories", {
  # The hierarchy above with the figures of its reports: level 2 is the
  # significant one; the categories p and q, q best in both modes there.
  res <- hier_result
  attr(res, "significance") <- list(level = 1:2, pairs = c(6, 6), joined = c(2, 3),
                                    G = c(8, 9), S = c(1.85164, 1.21), V = c(1.85164, -0.64164),
                                    local_maximum = c(FALSE, TRUE),
                                    most_significant = c(TRUE, FALSE))
  attr(res, "categories") <- list(level = c(1L, 1L, 2L, 2L, 1L, 1L, 2L, 2L),
                                  mode = rep(c("contribution", "typicality"), each = 4L),
                                  category = rep(1:2, 4L),
                                  risk = c(0.2, 0.3, 0.5, 0.0123456, 0.4, 0.1, 0.9, 0.25),
                                  group_size = rep(c(2L, 1L), each = 2L, times = 2L),
                                  best = c(TRUE, FALSE, FALSE, TRUE, FALSE, TRUE, FALSE, TRUE),
                                  # no share p, so no exact tail: the
                                  # summary shows the risks alone
                                  t = rep(1, 8L), N = rep(2, 8L), expected = rep(1, 8L),
                                  p = rep(NA_real_, 8L))
  tr <- tavex:::new_sia_tree("hierarchy", res, matrix(0, 3, 3, dimnames = rep(list(c("x", "y", "z")), 2)),
                             rep(1, 3), list(index = "test", categories = c("p", "q")))
  expect_identical(tr$categories$category, rep(c("p", "q"), 4L))
  expect_identical(tr$categories$class, tr$levels$class[tr$categories$level])
  expect_identical(tr$significance$class, tr$levels$class)
  sig <- summary(tr)$significant
  expect_identical(sig$level, 2L)
  expect_identical(sig$V, -0.64164)
  expect_identical(sig$contribution, "q")
  expect_identical(sig$contribution_risk, 0.0123456)
  expect_identical(sig$typicality, "q")
  text <- capture.output(print(summary(tr)))
  expect_true(any(grepl("V = -0.6416, S = 1.21$", text)))
  expect_true(any(grepl("most contributive: q (risk 0.01235)", text, fixed = TRUE)))
  expect_true(any(grepl("most typical: q (risk 0.25)", text, fixed = TRUE)))
  # without categories only the statistics are shown
  plain <- capture.output(print(summary(make_tree("hierarchy", hier_result, c("x", "y", "z")))))
  expect_false(any(grepl("most (contributive|typical)", plain)))
})

test_that("merges are rebuilt when a later class absorbs an earlier one", {
  # Level 1 joins 3 and 4, level 2 joins 1 and 2, level 3 puts class 3 (holding
  # 3, 4) behind class 1; the class absorbed at level 3 is found through its
  # last member 4.
  st <- tavex:::tree_structure(4L, c(3L, 1L, 1L), c(4L, 2L, 4L))
  expect_equal(st$merge, rbind(c(-3L, -4L), c(-1L, -2L), c(2L, 1L)))
  expect_equal(st$order, c(1L, 2L, 3L, 4L))
  # A level whose last member already belongs to the left class is no merge.
  expect_error(tavex:::tree_structure(3L, c(1L, 1L), c(2L, 2L)), "level 2 does not join")
  expect_error(tavex:::tree_structure(2L, 3L, 1L), "level 1 does not join")
})

test_that("every tree converts to hclust and dendrogram and cuts with cutree", {
  tr <- make_tree("similarity", sim_result, c("a", "b", "c d", "e"))
  h <- as.hclust(tr)
  expect_s3_class(h, "hclust")
  expect_equal(h$height, 1 - c(0.9, 0.8, 0.5))
  expect_equal(h$labels, c("a", "b", "c d", "e"))
  expect_equal(stats::cutree(h, 2), c(a = 1L, b = 1L, `c d` = 2L, e = 2L))
  d <- as.dendrogram(tr)
  expect_equal(labels(d), c("a", "b", "c d", "e"))
  part <- list(trees = list("(1 2) ", "(a b) "), left = 1L, right = 2L, levels = 1L,
               significance = c(0L, 0L, 0L), values = 0.9, classes = c("(a b)", "", ""))
  inc <- make_tree("similarity", part, c("a", "b", "c"))
  # The class left at the end and c are joined under a root below the lowest
  # level, marked as not formed by the analysis.
  h <- as.hclust(inc)
  expect_equal(h$merge, rbind(c(-1L, -2L), c(1L, -3L)))
  expect_equal(attr(h, "joined"), 2L)
  expect_gt(h$height[2], h$height[1])
  expect_match(h$method, "not formed by the analysis")
  expect_equal(stats::cutree(inc, 2), c(a = 1L, b = 1L, c = 2L))
  expect_equal(labels(as.dendrogram(inc)), c("a", "b", "c"))
  expect_equal(attr(as.dendrogram(inc), "joined"), 2L)
  expect_output(print(inc), "1 level, 0 significant")
  expect_output(print(summary(inc)), "never joined: c")
  # A tree of one variable has no levels and nothing that hclust could hold;
  # the message must not call it incomplete with "0 needed".
  one <- make_tree("similarity", list(trees = list("", ""), left = integer(0),
                                      right = integer(0), levels = 0L, significance = 0L,
                                      values = numeric(0), classes = ""), "a")
  expect_error(as.hclust(one), "one variable cannot become an hclust object")
  expect_error(as.dendrogram(one), "one variable cannot become an hclust object")
  expect_output(print(one), "Similarity tree of 1 variable \\(")
})

test_that("print and plot refuse bad arguments", {
  tr <- make_tree("similarity", sim_result, c("a", "b", "c d", "e"))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (l in list(NA, "yes", c(TRUE, FALSE)))
    expect_error(plot(tr, legend = l), "'legend' must be TRUE or FALSE")
  for (d in list(NA, "a", 0, 1:2, 2.5))
    expect_error(print(tr, digits = d), "'digits' must be a whole number from 1 to 22")
  expect_error(print(summary(tr), digits = NA), "'digits' must be a whole number")
  expect_output(print(tr, digits = 2), "0\\.90")
})

test_that("the plot draws every junction at its value on a file device", {
  for (case in list(list("similarity", sim_result, c("a", "b", "c d", "e")),
                    list("hierarchy", hier_result, c("x", "y", "z")))) {
    tr <- make_tree(case[[1]], case[[2]], case[[3]])
    file <- tempfile(fileext = ".png")
    grDevices::png(file, width = 480, height = 360)
    lay <- plot(tr)
    grDevices::dev.off()
    expect_true(file.size(file) > 0)
    lv <- lay$levels
    expect_equal(lv$y, 1 - tr$levels$value)
    # Every junction lies between its two parts, and a part's own junction
    # (or the bottom line for a single variable) is where its line starts.
    expect_true(all(lv$x > pmin(lv$left_x, lv$right_x) & lv$x < pmax(lv$left_x, lv$right_x)))
    leaf <- tr$merge < 0
    expect_true(all(c(lv$left_y, lv$right_y)[c(leaf)] == lay$base))
  }
  # The last junction of the similarity tree stands over the middle of its parts.
  tr <- make_tree("similarity", sim_result, c("a", "b", "c d", "e"))
  grDevices::png(tempfile(fileext = ".png"))
  lay <- plot(tr)
  grDevices::dev.off()
  expect_equal(lay$levels$x, c(1.5, 3.5, 2.5))
  # A level of value 1 stands above the variables' line, not on it.
  for (kind in c("similarity", "hierarchy")) {
    tr <- if (kind == "similarity") similarity_tree(as_index_matrix(matrix(c(0, 1, .3, 1, 0, .2, .3, .2, 0), 3,
                                                                           dimnames = list(c("p", "q", "r"), c("p", "q", "r")))))
          else cohesive_hierarchy(as_index_matrix(matrix(c(0, 0, 0, 1, 0, 0, .5, .4, 0), 3,
                                                         dimnames = list(c("p", "q", "r"), c("p", "q", "r")))))
    expect_equal(tr$levels$value[1], 1, info = kind)
    grDevices::png(tempfile(fileext = ".png"))
    lay <- plot(tr)
    grDevices::dev.off()
    expect_true(all(lay$levels$y[lay$levels$formed] > lay$base), info = kind)
  }
})

test_that("plots keep the structure: rank spacing when values crowd, distinct ties, every label", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  names <- paste0("v", 1:6)
  # Five levels: 1 - values near 0 apart from the last; two pairs of ties.
  chain <- function(values) {
    list(trees = list("", ""), left = rep(1L, 5), right = 2:6, levels = 5L,
         significance = rep(0L, 6), values = values, classes = c(rep("", 5), ""))
  }
  cases <- list(
    list(values = c(0.9, 0.7, 0.5, 0.3, 0.1), height = NULL, mode = "value"),
    list(values = c(1, 1 - 1e-9, 1 - 2e-9, 1 - 3e-9, 0.2), height = NULL, mode = "rank"),
    list(values = c(1, 1 - 1e-9, 1 - 2e-9, 1 - 3e-9, 0.2), height = "value", mode = "value"),
    list(values = c(0.9, 0.9, 0.5, 0.5, 0.1), height = NULL, mode = "value"),
    list(values = c(0.9, 0.7, 0.5, 0.3, 0.1), height = "rank", mode = "rank"))
  for (case in cases) {
    tr <- make_tree("similarity", chain(case$values), names)
    lay <- if (is.null(case$height)) plot(tr) else plot(tr, height = case$height)
    expect_equal(lay$mode, case$mode)
    # Every level stands strictly above the one before it: equal values too.
    expect_false(is.unsorted(lay$levels$y, strictly = TRUE))
    if (case$mode == "rank") expect_equal(lay$levels$y, 1:5)
  }
  expect_error(plot(tr, height = "log"), "'height' must be one of")
})

test_that("trees of a table and of its matrices agree, significant levels included", {
  u <- as.data.frame(datasets::UCBAdmissions)
  tab <- sia_table(u[rep(seq_len(nrow(u)), u$Freq), 1:3])
  cases <- list(
    list(cohesive_hierarchy, implication_matrix),
    list(function(x) cohesive_hierarchy(x, index = "entropic"),
         function(x) implication_matrix(x, index = "entropic")),
    list(similarity_tree, similarity_matrix))
  for (case in cases) {
    # 4 526 subjects: the classical values saturate, which is not the point here.
    from_table <- tavex:::without_saturation_warning(case[[1]](tab))
    m <- case[[2]](tab)
    expect_equal(attr(m, "weights"), colSums(tab))
    from_matrix <- tavex:::without_saturation_warning(case[[1]](m))
    expect_equal(from_matrix$levels, from_table$levels)
    expect_equal(from_matrix$significant, from_table$significant)
  }
})

test_that("printing fits the console and counts the variables it leaves out", {
  names <- sprintf("variable_%02d", 1:30)
  set.seed(2)
  m <- matrix(rbinom(200 * 30, 1, 0.5), 200, 30, dimnames = list(NULL, names))
  tr <- similarity_tree(m)
  for (width in c(50L, 80L)) {
    old <- options(width = width)
    out <- utils::capture.output(print(tr))
    options(old)
    expect_true(all(nchar(out) <= width))
    tree_line <- out[startsWith(out, "Tree:")]
    expect_match(tree_line, "\\.\\.\\. \\(\\+[0-9]+ variables\\)")
    shown <- sum(vapply(names, function(v) grepl(paste0(v, "[ )]"), tree_line), NA))
    left <- as.integer(sub(".*\\(\\+([0-9]+) variables\\).*", "\\1", tree_line))
    expect_equal(left, 30L - shown)
  }
})

test_that("an incomplete hierarchy (HairEyeColor) converts, cuts and marks what it joined", {
  h <- as.data.frame(datasets::HairEyeColor)
  tab <- sia_table(h[rep(seq_len(nrow(h)), h$Freq), 1:3])
  ch <- cohesive_hierarchy(tab)
  n <- ncol(tab)
  L <- nrow(ch$levels)
  expect_lt(L, n - 1L)
  hc <- as.hclust(ch)
  joined <- attr(hc, "joined")
  expect_equal(nrow(hc$merge), n - 1L)
  expect_equal(joined, seq.int(L + 1L, n - 1L))
  expect_equal(hc$merge[seq_len(L), ], ch$merge[seq_len(L), ])
  expect_true(all(hc$height[joined] > max(hc$height[-joined])))
  # Cut into as many groups as classes are left, the groups are those classes.
  k <- length(joined) + 1L
  groups <- cutree(ch, k)
  expect_equal(groups, cutree(hc, k))
  own <- ch$merge[seq_len(L), ]
  tops <- setdiff(seq_len(L), own[own > 0L])
  alone <- setdiff(ch$variables, unlist(ch$members[tops]))
  expect_equal(length(tops) + length(alone), k)
  for (t in tops) expect_length(unique(groups[ch$members[[t]]]), 1L)
  expect_length(unique(groups[c(vapply(ch$members[tops], `[`, "", 1L), alone)]), k)
  expect_equal(labels(as.dendrogram(ch)), ch$variables[ch$order])
  grDevices::pdf(NULL)
  lay <- plot(ch)
  grDevices::dev.off()
  expect_equal(which(!lay$levels$formed), joined)
})
