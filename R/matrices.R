# Index matrices of the variables: one index of every rule of two items,
# row -> column, computed by the module straight from the table (the values
# of the rules the miner finds with support and threshold 0).

pair_index_codes <- c(classical = 0L, entropic = 1L, implifiance = 2L, similarity = 3L,
                      confidence = 4L)

# The square matrix, variables by variables, of one index; pairs without a
# rule get 0, and so does the diagonal.
pair_index_matrix <- function(data, index, binomial, verbose) {
  names <- colnames(data)
  if (verbose)
    message(sprintf("%s index of %d pairs of variables over %d subjects", index,
                    length(names) * (length(names) - 1L), nrow(data)))
  out <- .Call(`_tavex_pair_indices`, data,
               with_console(pair_index_codes[[index]], verbose), binomial)
  dimnames(out) <- list(names, names)
  out
}

# An index matrix says what it is by its class: implicative_graph() and the
# trees take it for a matrix of indices between variables, never for a
# table of subjects, whatever its shape.
index_matrix <- function(values, index, weights) {
  structure(values, index = index, weights = weights,
            class = c("sia_index_matrix", "matrix", "array"))
}

print.sia_index_matrix <- function(x, ...) {
  index <- attr(x, "index")
  cat(sprintf("%s between %d variables\n",
              if (is.null(index)) "index" else paste(index, "index"), nrow(x)))
  print(unclass(x)[, , drop = FALSE], ...)
  invisible(x)
}

# A matrix of indices between variables says so: by its class (what
# implication_matrix(), similarity_matrix() and as_index_matrix() return) or
# by an "index" attribute naming its index. Any other matrix is a table of
# subjects, whatever its shape; a plain square matrix whose rows are named
# like its columns is most often an index matrix that lost or never had its
# mark, so reading it as a table warns.
is_index_matrix <- function(x, warn = TRUE) {
  if (!is.matrix(x) || !is.numeric(x)) return(FALSE)
  marked <- inherits(x, "sia_index_matrix") || !is.null(attr(x, "index"))
  named_alike <- nrow(x) == ncol(x) && !is.null(rownames(x)) &&
    identical(rownames(x), colnames(x))
  if (marked && !named_alike)
    stop("an index matrix must be square, its rows and columns named alike", call. = FALSE)
  if (warn && !marked && named_alike && nrow(x) > 0L) {
    warning(warningCondition(
      paste("'x' is a square matrix whose rows are named like its columns;",
            "it is read as a table of subjects. For a matrix of indices",
            "between variables, mark it with as_index_matrix()"),
      class = "tavex_unmarked_matrix"))
  }
  marked
}

as_index_matrix <- function(x, index = NULL, weights = NULL) {
  if (inherits(x, "dist")) {
    names <- attr(x, "Labels")
    x <- as.matrix(x)
    if (is.null(names)) dimnames(x) <- NULL
  }
  if (!is.matrix(x) || !is.numeric(x))
    stop("'x' must be a numeric matrix of indices between variables", call. = FALSE)
  if (nrow(x) != ncol(x))
    stop(sprintf("'x' must be square: it has %d rows and %d columns", nrow(x), ncol(x)),
         call. = FALSE)
  names <- rownames(x) %||% colnames(x)
  if (is.null(names) || (!is.null(colnames(x)) && !identical(rownames(x) %||% names, colnames(x))))
    stop("the rows and columns of 'x' must be named alike, one name per variable", call. = FALSE)
  if (!is.null(index) && !(is.character(index) && length(index) == 1L && !is.na(index) &&
                           nzchar(index)))
    stop("'index' must be one string naming the index", call. = FALSE)
  if (!is.null(weights)) {
    if (!is.numeric(weights) || length(weights) != nrow(x))
      stop(sprintf("'weights' must hold %d numbers, one per variable", nrow(x)), call. = FALSE)
    weights <- stats::setNames(as.double(weights), names)
  } else if (inherits(x, "sia_index_matrix")) {
    weights <- attr(x, "weights")
  }
  if (is.null(index)) index <- attr(x, "index")
  values <- unclass(x)
  attributes(values) <- list(dim = dim(x), dimnames = list(names, names))
  index_matrix(values, index, weights)
}

# Taking the same variables as rows and columns keeps an index matrix an
# index matrix (with their weights); any other part of it is plain numbers.
`[.sia_index_matrix` <- function(x, i, j, ..., drop = TRUE) {
  out <- NextMethod()
  if (!is.matrix(out) || nrow(out) != ncol(out) || is.null(rownames(out)) ||
      !identical(rownames(out), colnames(out)))
    return(out)
  weights <- attr(x, "weights")
  if (!is.null(weights)) weights <- weights[match(rownames(out), rownames(x))]
  as_index_matrix(out, index = attr(x, "index"), weights = weights)
}

implication_matrix <- function(data, index = c("classical", "entropic", "implifiance",
                                               "implication_inclusion"),
                               binomial = FALSE, verbose = FALSE) {
  index <- check_choice(index, implication_indices, "index")
  binomial <- check_flag(binomial, "binomial")
  verbose <- check_flag(verbose, "verbose")
  data <- as_analysis_table(data)
  out <- if (index == "implication_inclusion") {
    implication_inclusion_matrix(data, binomial, verbose)
  } else {
    pair_index_matrix(data, index, binomial, verbose)
  }
  index_matrix(out, index, colSums(data))
}

# The implication-inclusion index from the classical intensity and the
# confidence of every rule, as the rules get it (R/indices.R): the joint
# occurrence is the body's times the confidence. A rule whose intensity is 0
# has an index of 0, as has a pair without a rule.
implication_inclusion_matrix <- function(data, binomial, verbose) {
  classical <- pair_index_matrix(data, "classical", binomial, verbose)
  confidence <- pair_index_matrix(data, "confidence", binomial, FALSE)
  n <- ncol(data)
  body <- matrix(colSums(data), n, n)
  head <- t(body)
  out <- literature_indices(nrow(data), body, head, body * confidence,
                            classical)$implication_inclusion
  out[classical == 0 | is.na(out)] <- 0
  attributes(out) <- attributes(classical)
  out
}

similarity_matrix <- function(data, verbose = FALSE) {
  verbose <- check_flag(verbose, "verbose")
  data <- as_analysis_table(data)
  out <- pair_index_matrix(data, "similarity", FALSE, verbose)
  index_matrix(out, "similarity", colSums(data))
}

# The same matrices through the rule miner: all the rules of two items, with
# every statistic, written to the rule file and read back. The direct route
# above is checked against this one.
pair_rules_matrix <- function(data, index, binomial = FALSE) {
  data <- as_analysis_table(data)
  # Support and threshold 0 with exactly two items lets every pair of
  # variables that occur at all through; filtering by the classical index (-i),
  # which is never negative, keeps rules whose implifiance is not a number.
  rules <- without_saturation_warning(
    sia_rules(data, support = 0, threshold = 0, min_items = 2L, max_items = 2L,
              filter = "classical", binomial = binomial))
  names <- colnames(data)
  n <- length(names)
  out <- matrix(0, n, n, dimnames = list(names, names))
  if (nrow(rules)) {
    # Bodies of two-item rules are single names, so `body` is the name itself.
    out[cbind(match(rules$body, names), match(rules$head, names))] <- rules[[index]]
  }
  if (index == "similarity") {
    # The similarity of a and b does not depend on the orientation of the
    # rule; take whichever orientation the miner delivered.
    out <- pmax(out, t(out), na.rm = TRUE)
    diag(out) <- 0
  }
  out[is.na(out)] <- 0
  index_matrix(out, index, colSums(data))
}
