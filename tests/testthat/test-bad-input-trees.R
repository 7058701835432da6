# The two tree builders on every kind of argument R can hand them. A call
# either returns a result list of the right shape or ends in an R error that
# names the argument, and an error comes before any report is printed.

tree_setup <- c(
  "vars <- c('a', 'b', 'c', 'd')",
  "index <- matrix(c(1, .8, .3, .1, .6, 1, .4, .2, .3, .5, 1, .7, .2, .1, .9, 1), 4,",
  "                dimnames = list(vars, vars))",
  "data <- matrix(c(1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0), 5,",
  "               dimnames = list(paste0('s', 1:5), vars))",
  "supp <- matrix(c(1, 0, 1, 0, 1, 0, 1, 1, 0, 0), 5, dimnames = list(NULL, c('g1x', 'g2x')))",
  "w <- rep(1, 4)",
  "set.seed(7)",
  "big_n <- 60",
  "big <- matrix(runif(big_n^2), big_n, dimnames = list(paste0('v', 1:big_n), NULL))",
  "big_data <- matrix(rbinom(20 * big_n, 1, .4), 20, dimnames = list(paste0('s', 1:20), NULL))",
  "big_supp <- matrix(rbinom(60, 1, .5), 20, dimnames = list(NULL, c('k1x', 'k2x', 'k3x')))",
  "renamed <- function(m, nm) { rownames(m) <- nm; m }"
)

# A result list of the builder's shape for n variables: L levels (at most
# n - 1), per-level vectors of length L, per-variable vectors of length n.
tree_shape <- function(builder, n) {
  force(n)
  function(value, state, output) {
    size <- if (builder == "sim") 7L else 8L
    if (!is.list(value) || length(value) != size) return(FALSE)
    L <- value[[4]]
    values <- value[[size - 1L]]
    is.integer(L) && length(L) == 1 && L >= 0 && L <= max(n - 1L, 0L) &&
      length(value[[1]]) == 2 && all(vapply(value[[1]], is.character, TRUE)) &&
      length(value[[2]]) == L && length(value[[3]]) == L &&
      all(value[[2]] >= 1 & value[[2]] <= n) && all(value[[3]] >= 1 & value[[3]] <= n) &&
      length(value[[5]]) == n && is.double(values) && length(values) == L &&
      is.character(value[[size]]) && length(value[[size]]) == n &&
      (builder == "sim" || (length(value[[6]]) == n && sum(value[[6]]) == n))
  }
}

silent <- function(value, state, output) length(output) == 0

tree_rows <- function(b) {
  call <- function(args) sprintf("%s(%s)", b, args)
  ok <- function(args, n = 4L, check = tree_shape(b, n), ...) bad_row(call(args), check = check, ...)
  err <- function(args, error) bad_row(call(args), error, silent)
  c(list(
    # Wrong types and shapes of the index matrix.
    err("NULL, w, supp, data, FALSE, FALSE, FALSE", "Not compatible"),
    err("matrix('a', 4, 4, dimnames = list(vars, vars)), w, supp, data, FALSE, FALSE, FALSE",
        "Not compatible"),
    err("c(a = 1, b = 2), w, supp, data, FALSE, FALSE, FALSE", "Not a matrix"),
    err("as.list(index), w, supp, data, FALSE, FALSE, FALSE", "Not compatible"),
    err("index[, 1:3], w, supp, data, FALSE, FALSE, FALSE", "square"),
    err("index[1:3, ], w, supp, data, FALSE, FALSE, FALSE", "square"),
    err("index[0, ], w, supp, data, FALSE, FALSE, FALSE", "square"),
    err("unname(index), w, supp, data, FALSE, FALSE, FALSE", "row names"),
    err("{ m <- index; rownames(m) <- NULL; m }, w, supp, data, FALSE, FALSE, FALSE",
        "row names"),
    ok("matrix(0, 0, 0), numeric(0), supp, data[, 0], TRUE, TRUE, FALSE", n = 0L),
    err("matrix(0, 0, 0), numeric(0), supp, data, TRUE, TRUE, FALSE", "data_matrix"),
    ok("index[1, 1, drop = FALSE], 1, supp, data[, 1, drop = FALSE], TRUE, TRUE, FALSE", n = 1L),
    # Values that are not numbers, infinite or outside 0..1 end the
    # agglomeration without a crash or an endless loop.
    ok("index * NaN, w, supp, data, TRUE, TRUE, FALSE"),
    ok("index * NA, w, supp, data, FALSE, FALSE, FALSE"),
    ok("index * 50 - 20, w, supp, data, TRUE, TRUE, FALSE"),
    ok("index * -5, w, supp, data, FALSE, FALSE, FALSE"),
    ok("index * Inf, w, supp, data, TRUE, TRUE, FALSE"),
    ok("-index * Inf, w, supp, data, FALSE, FALSE, FALSE"),
    ok("{ m <- index; m[2, 1] <- Inf; m[3, 4] <- NaN; m[1, 3] <- -Inf; m }, w, supp, data,
        TRUE, TRUE, FALSE"),
    ok("big, rep(1, big_n), big_supp, big_data, TRUE, TRUE, FALSE", n = 60L),
    # Weights.
    err("index, NULL, supp, data, FALSE, FALSE, FALSE", "Not compatible"),
    err("index, numeric(0), supp, data, FALSE, FALSE, FALSE", "variable_weights"),
    err("index, c(1, 1), supp, data, FALSE, FALSE, FALSE", "variable_weights"),
    err("index, rep('1', 4), supp, data, FALSE, FALSE, FALSE", "Not compatible"),
    ok("index, rep(NA_real_, 4), supp, data, FALSE, FALSE, FALSE"),
    ok("index, c(Inf, -Inf, NaN, 1), supp, data, FALSE, FALSE, FALSE"),
    ok("index, 1:10, supp, data, FALSE, FALSE, FALSE"),
    # Supplementary matrix (categories) against the data's subjects.
    err("index, w, NULL, data, TRUE, TRUE, FALSE", "Not compatible"),
    err("index, w, 1:5, data, TRUE, TRUE, FALSE", "Not a matrix"),
    ok("index, w, supp[, 0], data, TRUE, TRUE, FALSE"),
    ok("index, w, matrix(0, 0, 0), data, TRUE, TRUE, FALSE"),
    err("index, w, supp[1:2, ], data, TRUE, TRUE, FALSE", "supplementary_matrix"),
    err("index, w, supp[0, ], data, TRUE, FALSE, FALSE", "supplementary_matrix"),
    ok("index, w, rbind(supp, supp), data, TRUE, TRUE, FALSE"),
    err("index, w, unname(supp), data, TRUE, TRUE, FALSE", "supplementary_matrix"),
    err("index, w, { s <- supp; rownames(s) <- paste0('s', 1:5); colnames(s) <- NULL; s },
         data, FALSE, TRUE, FALSE", "supplementary_matrix"),
    ok("index, w, supp * NaN, data, TRUE, TRUE, FALSE"),
    ok("index, w, supp * Inf, data, TRUE, TRUE, FALSE"),
    ok("index, w, { s <- supp; colnames(s) <- c('', 'e'); s }, data, TRUE, TRUE, FALSE"),
    # Data matrix.
    err("index, w, supp, unname(data), FALSE, FALSE, FALSE", "row names"),
    err("index, w, supp, data[, 1:3], FALSE, FALSE, FALSE", "data_matrix"),
    err("index, w, supp, cbind(data, data), FALSE, FALSE, FALSE", "data_matrix"),
    err("index, w, supp, NULL, FALSE, FALSE, FALSE", "Not compatible"),
    err("index, w, supp, matrix('1', 5, 4, dimnames = dimnames(data)), FALSE, FALSE, FALSE",
        "Not compatible"),
    ok("index, w, supp[0, ], data[0, ], TRUE, TRUE, FALSE"),
    ok("index, w, supp[1, , drop = FALSE], data[1, , drop = FALSE], TRUE, TRUE, TRUE"),
    ok("index, w, supp, data * NA, TRUE, TRUE, FALSE"),
    ok("index, w, supp, data * Inf, TRUE, TRUE, FALSE"),
    # Flags: element 0 counts, NA counts as set, length 0 is an error.
    err("index, w, supp, data, logical(0), FALSE, FALSE", "contribution"),
    err("index, w, supp, data, FALSE, logical(0), FALSE", "typicality"),
    err("index, w, supp, data, FALSE, FALSE, logical(0)", "verbose"),
    err("index, w, supp, data, NULL, FALSE, FALSE", "Not compatible"),
    err("index, w, supp, data, FALSE, FALSE, 'yes'", "Not compatible"),
    ok("index, w, supp, data, NA, c(TRUE, FALSE), 2L",
       check = function(value, state, output) {
         tree_shape(b, 4L)(value, state, output) && any(grepl("^Classification ", output))
       }),
    ok("index, w, supp, data, 0.5, 0L, NA",
       check = function(value, state, output) {
         tree_shape(b, 4L)(value, state, output) && any(grepl("^Classification ", output))
       }),
    # Names: any string is copied unchanged into the labels.
    ok("renamed(index, c(NA, '', 'x (y) z', strrep('n', 2000))), w, supp, data, FALSE, FALSE,
        FALSE", check = function(value, state, output) {
          tree_shape(b, 4L)(value, state, output) &&
            grepl("x (y) z", value[[1]][[2]], fixed = TRUE) &&
            grepl(strrep("n", 2000), value[[1]][[2]], fixed = TRUE) &&
            grepl("NA", value[[1]][[2]], fixed = TRUE)
        }),
    ok("index, w, supp, renamed(data, c(NA, '', '\\u00e9', 's 4', strrep('s', 3000))),
        TRUE, TRUE, TRUE"),
    # The subjects' scores, asked for by an attribute of verbose: with no
    # subject, one, values that are not numbers, and no category.
    ok("index, w, supp[0, ], data[0, ], TRUE, TRUE, structure(FALSE, subjects = TRUE)"),
    ok("index, w, supp[1, , drop = FALSE], data[1, , drop = FALSE], TRUE, TRUE,
        structure(FALSE, subjects = TRUE)"),
    ok("index * NaN, w, supp, data * NA, TRUE, TRUE, structure(FALSE, subjects = TRUE)"),
    ok("index, w, supp[, 0], data * Inf, FALSE, FALSE, structure(FALSE, subjects = TRUE)"),
    ok("index, w, supp, data, TRUE, TRUE, structure(FALSE, subjects = NA)"),
    ok("index, w, supp, data, TRUE, TRUE, structure(FALSE, subjects = 'yes')")
  ),
  # The cohesion floor of the hierarchy: a number in 0..1; an attribute of
  # another type or length is no floor.
  if (b == "hie") list(
    err("index, w, supp, data, FALSE, FALSE, structure(FALSE, min_cohesion = NaN)",
        "min_cohesion"),
    err("index, w, supp, data, FALSE, FALSE, structure(FALSE, min_cohesion = 2)",
        "min_cohesion"),
    err("index, w, supp, data, FALSE, FALSE, structure(FALSE, min_cohesion = -Inf)",
        "min_cohesion"),
    ok("index, w, supp, data, TRUE, TRUE, structure(FALSE, min_cohesion = 1)"),
    ok("index, w, supp, data, TRUE, TRUE, structure(FALSE, min_cohesion = '0.5')"),
    ok("index, w, supp, data, TRUE, TRUE, structure(FALSE, min_cohesion = c(0.5, 0.6))"),
    ok("index * NaN, w, supp, data, TRUE, TRUE, structure(FALSE, min_cohesion = 0.5)")
  ))
}

for (builder in c("sim", "hie")) {
  test_that(sprintf("%s: bad and odd arguments give a result of the right shape or an R error",
                    c(sim = "similarity", hie = "hierarchy")[[builder]]), {
    size <- if (builder == "sim") 7L else 8L
    run_bad_input_table(
      tree_rows(builder), tree_setup,
      normal = sprintf("%s(index, w, supp, data, TRUE, TRUE, FALSE)", builder),
      reference = function(r) is.list(r) && length(r) == size && identical(r[[4]], 3L))
  })
}
