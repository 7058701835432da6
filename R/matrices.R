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
  cat(sprintf("%s index between %d variables\n", attr(x, "index"), nrow(x)))
  print(unclass(x)[, , drop = FALSE], ...)
  invisible(x)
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
