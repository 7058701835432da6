# Index matrices of the variables, computed through the rule miner from all the
# rules of two items.

# All the rules of two items, with every statistic.
sia_pair_rules <- function(data, binomial, verbose) {
  # Support and threshold 0 with exactly two items lets every pair of
  # variables that occur at all through; filtering by the classical index (-i),
  # which is never negative, keeps rules whose implifiance is not a number.
  sia_rules(data, support = 0, threshold = 0, min_items = 2L, max_items = 2L,
            filter = "classical", binomial = binomial, verbose = verbose)
}

# The square matrix, variables by variables, of one statistic of the rules
# row -> column; pairs without a rule get 0, and so does the diagonal.
pair_matrix <- function(rules, names, column) {
  n <- length(names)
  out <- matrix(0, n, n, dimnames = list(names, names))
  if (nrow(rules)) {
    # Bodies of two-item rules are single names, so `body` is the name itself.
    out[cbind(match(rules$body, names), match(rules$head, names))] <- rules[[column]]
  }
  out
}

implication_matrix <- function(data, index = c("classical", "entropic", "implifiance",
                                               "implication_inclusion"),
                               binomial = FALSE, verbose = FALSE) {
  index <- check_choice(index, implication_indices, "index")
  data <- as_analysis_table(data)
  rules <- sia_pair_rules(data, binomial, verbose)
  out <- pair_matrix(rules, colnames(data), index)
  out[is.na(out)] <- 0
  structure(out, index = index, weights = colSums(data))
}

similarity_matrix <- function(data, verbose = FALSE) {
  data <- as_analysis_table(data)
  rules <- sia_pair_rules(data, FALSE, verbose)
  out <- pair_matrix(rules, colnames(data), "similarity")
  # The similarity of a and b does not depend on the orientation of the rule;
  # take whichever orientation the miner delivered.
  out <- pmax(out, t(out), na.rm = TRUE)
  out[is.na(out)] <- 0
  diag(out) <- 0
  structure(out, index = "similarity", weights = colSums(data))
}
