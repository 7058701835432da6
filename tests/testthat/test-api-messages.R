# Errors name the user's own argument and a fix the function accepts.

test_that("missing values point to sia_table() with the argument that holds them", {
  df <- data.frame(a = c(1, 0, NA, 1, 0, 1), b = c(0, 1, 1, 0, 1, 1))
  cases <- list(
    list(function() implicative_graph(df), "'x' has missing values in column 'a'; give sia_table(x, na = \"drop\")"),
    list(function() sia_rules(df), "'data' has missing values in column 'a'; give sia_table(data, na = \"drop\")"),
    list(function() cohesive_hierarchy(as.matrix(df[, 2, drop = FALSE] * 0 + 1), categories = df),
         "give sia_table(categories, na = \"absent\")"),
    list(function() similarity_tree(as.matrix(df)), "sia_table(x, na = \"drop\") leaves out"))
  for (case in cases) expect_error(case[[1]](), case[[2]], fixed = TRUE)
  # sia_table()'s own errors name the caller's argument.
  expect_error(sia_rules(data.frame(a = 1:3)[0]), "'data' has no columns", fixed = TRUE)
  expect_error(implicative_graph(data.frame(x = 1:3, d = Sys.Date())),
               "unsupported column type: 'd' (Date)", fixed = TRUE)
  # The fix named works.
  expect_s3_class(implicative_graph(sia_table(df, na = "drop")), "sia_graph")
})

test_that("categories named otherwise than the data say how to align them", {
  tab <- sia_table(mtcars[, c("mpg", "hp", "wt")], k = 2)
  cats <- sia_table(data.frame(am = mtcars$am == 1, row.names = 1001:1032))
  expect_error(cohesive_hierarchy(tab, categories = cats),
               "as many as the subjects but named otherwise ('1001', '1002', '1003', ...)", fixed = TRUE)
  expect_error(cohesive_hierarchy(tab, categories = cats), "rownames(categories) <- rownames(x)",
               fixed = TRUE)
  rownames(cats) <- rownames(tab)
  expect_s3_class(cohesive_hierarchy(tab, categories = cats), "sia_tree")
})

test_that("plot methods refuse unknown arguments and impossible thresholds; par() ones reach the drawing", {
  tab <- sia_table(mtcars[, c("mpg", "hp", "wt", "am", "vs")], k = 2)
  tree <- cohesive_hierarchy(tab)
  g <- implicative_graph(tab)
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  on.exit({ grDevices::dev.off(); unlink(file) })
  cases <- list(
    list(function() plot(tree, hieght = "rank", lwd = 5), "plot() has no argument 'hieght': did you mean 'height'?"),
    list(function() plot(g, treshold = 0.9), "plot() has no argument 'treshold': did you mean 'threshold'?"),
    list(function() plot(g, zzzzzz = 1), "plot() has no argument 'zzzzzz'; its other arguments are graphical parameters"),
    list(function() plot(g, threshold = 2), "'threshold' must lie in 0..1, like the graph's thresholds (0.99, 0.95, 0.9, 0.85)"),
    list(function() plot(g, threshold = 0.995), "no arc can reach 'threshold' = 0.995: the graph's highest threshold is 0.99"))
  for (case in cases) expect_error(case[[1]](), case[[2]], fixed = TRUE)
  # A graphical parameter is set for the drawing and put back after it.
  before <- graphics::par("lwd")
  draw <- function(...) {
    f <- tempfile(fileext = ".png")
    grDevices::png(f, width = 400, height = 300)
    plot(tree, ...)
    grDevices::dev.off()
    on.exit(unlink(f))
    readBin(f, "raw", file.size(f))
  }
  expect_false(identical(draw(), draw(lwd = 4)))
  expect_identical(draw(lwd = 1), draw())
  expect_equal(graphics::par("lwd"), before)
})

test_that("thresholds of the graph, the cone and the hierarchy are fractions too", {
  tab <- sia_table(mtcars[, c("mpg", "hp", "wt", "am", "vs")], k = 2)
  g <- implicative_graph(tab)
  cases <- list(
    list(function() implicative_graph(tab, thresholds = c(95, 90)),
         "'thresholds' must be numbers in 0..1: write thresholds = c(0.95, 0.9) for 95, 90 %"),
    list(function() implicative_graph(tab, thresholds = c(0.9, 200)), "'thresholds' must be numbers in 0..1"),
    list(function() implicative_cone(g, "am", threshold = 90), "write threshold = 0.9 for 90 %"),
    list(function() cohesive_hierarchy(tab, min_cohesion = 50), "write min_cohesion = 0.5 for 50 %"))
  for (case in cases) expect_error(case[[1]](), case[[2]], fixed = TRUE)
})
