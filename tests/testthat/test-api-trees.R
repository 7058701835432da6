# Trees from R: the object against the module's result list, table and matrix
# input, categories, conversion and drawing of real trees, and the errors.

tree_table <- function() {
  set.seed(11)
  n <- 60
  a <- rbinom(n, 1, 0.4)
  b <- ifelse(runif(n) < 0.85, a, 1 - a)
  c <- rbinom(n, 1, 0.5)
  d <- ifelse(runif(n) < 0.8, c, 1 - c)
  e <- pmax(a, rbinom(n, 1, 0.3))
  m <- cbind(a = a, `b b` = b, c = c, d = d, e = e)
  rownames(m) <- paste0("s", seq_len(n))
  m
}

# A level's class written from the rebuilt merges, as the module labels it.
label_of <- function(tr, l) {
  part <- function(code) if (code < 0) tr$variables[-code] else label_of(tr, code)
  paste0("(", part(tr$merge[l, 1]), " ", part(tr$merge[l, 2]), ")")
}

test_that("a tree object's levels are the module's result list", {
  m <- tree_table()
  for (kind in c("similarity", "hierarchy")) {
    idx <- if (kind == "similarity") similarity_matrix(m) else implication_matrix(m)
    plain <- matrix(c(idx), nrow(idx), dimnames = dimnames(idx))
    routine <- if (kind == "similarity") tavex:::`_tavex_similarity` else tavex:::`_tavex_hierarchy`
    res <- .Call(routine, plain, unname(colSums(m)), matrix(0, nrow(m), 0), m,
                 FALSE, FALSE, FALSE)
    tr <- if (kind == "similarity") similarity_tree(m) else cohesive_hierarchy(m)
    L <- res[[4]]
    vals <- res[[if (kind == "similarity") 6 else 7]]
    cls <- res[[if (kind == "similarity") 7 else 8]]
    expect_equal(nrow(tr$levels), L)
    expect_equal(tr$levels$value, vals)
    expect_equal(tr$levels$class, cls[seq_len(L)])
    expect_equal(tr$levels$left, colnames(m)[res[[2]]])
    expect_equal(tr$levels$right, colnames(m)[res[[3]]])
    expect_equal(tr$levels$significant, res[[5]][seq_len(L)] %% 10 >= 1)
    expect_equal(unname(tr$tree), c(res[[1]][[1]], res[[1]][[2]]))
    # The rebuilt classes, written with names, are the module's class labels.
    written <- vapply(seq_len(L), function(l) label_of(tr, l), "")
    expect_equal(written, cls[seq_len(L)])
    # The same tree from the matrix.
    again <- if (kind == "similarity") similarity_tree(idx) else cohesive_hierarchy(idx)
    expect_equal(again$levels, tr$levels)
  }
})

test_that("a complete real tree converts, cuts and plots", {
  m <- tree_table()
  ch <- cohesive_hierarchy(m)
  st <- similarity_tree(m)
  for (tr in list(st, ch)) {
    file <- tempfile(fileext = ".png")
    grDevices::png(file)
    plot(tr)
    grDevices::dev.off()
    expect_gt(file.size(file), 0)
  }
  if (nrow(st$levels) == ncol(m) - 1L) {
    h <- as.hclust(st)
    expect_equal(sort(h$order), seq_len(ncol(m)))
    groups <- stats::cutree(h, 2)
    expect_setequal(names(groups), colnames(m))
  }
  expect_output(print(ch), "Cohesive hierarchy of 5 variables")
})

test_that("categories are reported under their own names", {
  out <- run_r(c(
    "m <- cbind(a = c(1,1,1,0,0,0,1,0), b = c(1,1,0,0,0,0,1,0), c = c(0,0,0,1,1,1,0,1))",
    "cats <- data.frame(group = c('x y','x y','x y','z','z','z','x y','z'))",
    "tr <- similarity_tree(m, categories = cats, verbose = TRUE)",
    "cat('levels', nrow(tr$levels), '\\n')"))
  expect_equal(out$status, 0L)
  expect_true(any(grepl("The variable group=x y contributes to this class", out$stdout,
                        fixed = TRUE)))
  expect_true(any(grepl("The most typical variable is group=", out$stdout, fixed = TRUE)))
})

test_that("categories with row names are taken by subject, not by position", {
  # The same categories in reverse order, or with extra subjects the data
  # dropped, give the report of the aligned ones; unknown subjects are an error.
  out <- run_r(c(
    "cars <- mtcars[, c('am', 'vs')]",
    "cars$heavy <- mtcars$wt > 3.3",
    "cats <- data.frame(cyl = factor(mtcars$cyl), row.names = rownames(mtcars))",
    "kept <- mtcars$mpg > 15",
    "cat('=== aligned\\n')",
    "invisible(similarity_tree(cars[kept, ], categories = cats[kept, , drop = FALSE],",
    "                         verbose = TRUE))",
    "cat('=== reversed\\n')",
    "invisible(similarity_tree(cars[kept, ], categories = cats[rev(which(kept)), , drop = FALSE],",
    "                         verbose = TRUE))",
    "cat('=== all\\n')",
    "invisible(similarity_tree(cars[kept, ], categories = cats, verbose = TRUE))",
    "cat('=== end\\n')",
    "r <- try(similarity_tree(cars, categories = cats[kept, , drop = FALSE]), silent = TRUE)",
    "cat(conditionMessage(attr(r, 'condition')), '\\n')"))
  expect_equal(out$status, 0L)
  part <- function(from, to) {
    out$stdout[(which(out$stdout == from) + 1L):(which(out$stdout == to) - 1L)]
  }
  aligned <- part("=== aligned", "=== reversed")
  expect_true(any(grepl("contributes to this class", aligned)))
  expect_identical(part("=== reversed", "=== all"), aligned)
  expect_identical(part("=== all", "=== end"), aligned)
  expect_match(tail(out$stdout, 1), "'categories' has no row for the subjects 'Duster 360', ",
               fixed = TRUE)
})

test_that("a tree refuses inconsistent inputs", {
  m <- tree_table()
  idx <- similarity_matrix(m)
  na <- idx
  na[1, 2] <- NA
  cases <- list(
    list(function() similarity_tree(idx, categories = m[, 1:2]), "need the data table"),
    list(function() similarity_tree(m, categories = m[1:10, 1:2]), "no row for the subjects .s11."),
    list(function() similarity_tree(m, categories = `rownames<-`(m[1:10, 1:2], NULL)), "has 10 rows"),
    list(function() similarity_tree(na), "missing values"),
    list(function() similarity_tree(m, weights = 1:3), "must hold 5 numbers"),
    list(function() similarity_tree(idx, data = m[, 1:3]), "lacks the variables"),
    list(function() similarity_tree(m, data = m), "only with an index matrix"),
    list(function() cohesive_hierarchy(m, contribution = NA), "TRUE or FALSE"),
    list(function() cohesive_hierarchy(m, index = "x"), "'index' must be one of"),
    list(function() implication_matrix(m, index = "x"), "'index' must be one of"))
  for (case in cases) expect_error(case[[1]](), case[[2]])
})
