# Which matrices the trees and the graph take for indices between variables:
# only those that say so, never by their shape.

test_that("the trees read a matrix as indices only when it is marked, and warn on a bare square one", {
  set.seed(11)
  tab <- matrix(rbinom(40 * 5, 1, 0.5), 40, dimnames = list(NULL, letters[1:5]))
  storage.mode(tab) <- "double"
  s <- similarity_matrix(tab)
  bare <- unclass(s)
  attributes(bare) <- list(dim = dim(s), dimnames = dimnames(s))
  builders <- list(similarity = similarity_tree, hierarchy = cohesive_hierarchy)
  for (kind in names(builders)) {
    build <- builders[[kind]]
    from_mark <- build(as_index_matrix(bare, index = "own"))
    expect_equal(from_mark$arguments$index, "own", info = kind)
    expect_equal(from_mark$variables, letters[1:5], info = kind)
    expect_equal(build(structure(bare, index = "own"))$levels, from_mark$levels, info = kind)
    # The bare square matrix is five subjects named like the variables.
    expect_warning(as_table <- build(bare), class = "tavex_unmarked_matrix")
    expect_equal(as_table$arguments$subjects, 5L, info = kind)
    expect_equal(as_table$levels, build(as.data.frame(bare))$levels, info = kind)
  }
  expect_error(suppressWarnings(similarity_tree(bare, data = tab)), "as_index_matrix")
  # A tree of the marked matrix with the table's weights is the tree of the table.
  expect_equal(similarity_tree(as_index_matrix(bare, weights = colSums(tab)))$levels,
               similarity_tree(tab)$levels)
})

test_that("as_index_matrix() marks matrices of one's own and refuses what cannot be one", {
  m <- matrix(c(0, .2, .7, .2, 0, .4, .7, .4, 0), 3, dimnames = list(c("x", "y", "z"), c("x", "y", "z")))
  marked <- as_index_matrix(m, index = "correlation", weights = 3:1)
  expect_s3_class(marked, "sia_index_matrix")
  expect_equal(attr(marked, "weights"), c(x = 3, y = 2, z = 1))
  expect_equal(unclass(marked)[, ], m)
  expect_output(print(marked), "correlation index between 3 variables")
  expect_output(print(as_index_matrix(m)), "^index between 3 variables")
  expect_equal(unclass(as_index_matrix(stats::as.dist(m)))[, ], m)
  # A matrix of the package keeps its index and weights unless told otherwise.
  own <- similarity_matrix(matrix(c(1, 0, 1, 1, 1, 0), 3, dimnames = list(NULL, c("p", "q"))))
  expect_identical(as_index_matrix(own), own)
  cases <- list(
    list(quote(as_index_matrix(m[, 1:2])), "must be square"),
    list(quote(as_index_matrix(unname(m))), "named alike"),
    list(quote(as_index_matrix(`colnames<-`(m, c("x", "z", "y")))), "named alike"),
    list(quote(as_index_matrix(matrix("a", 1, 1, dimnames = list("a", "a")))), "numeric matrix"),
    list(quote(as_index_matrix(m, index = c("a", "b"))), "one string"),
    list(quote(as_index_matrix(m, weights = 1:2)), "3 numbers"),
    list(quote(similarity_tree(structure(m[, 1:2], index = "own"))), "square, its rows"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], info = deparse(case[[1]]))
})

test_that("taking the same variables as rows and columns keeps an index matrix one", {
  tab <- matrix(rbinom(30 * 4, 1, 0.5), 30, dimnames = list(NULL, c("a", "b", "c", "d")))
  storage.mode(tab) <- "double"
  m <- implication_matrix(tab)
  part <- m[c("d", "b"), c("d", "b")]
  expect_s3_class(part, "sia_index_matrix")
  expect_equal(attr(part, "index"), "classical")
  expect_equal(attr(part, "weights"), colSums(tab)[c("d", "b")])
  expect_equal(cohesive_hierarchy(part)$levels,
               cohesive_hierarchy(tab[, c("d", "b")])$levels)
  # Any other part is plain numbers.
  for (other in list(m[1:2, 3:4], m[, 1], m[1:3, 1:3, drop = FALSE][-1, ]))
    expect_false(inherits(other, "sia_index_matrix"))
  expect_equal(m[2, 3], unclass(m)[2, 3])
})
