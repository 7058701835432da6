# Indices of a rule beside those the miner writes, computed from the same sums:
# the number of subjects n, the occurrences n_a of the body and n_b of the
# head, and n_ab of body and head together (weighted sums for 0..1 values).
# Unlike the classical intensity, which is a probability and reaches 1 on
# large samples, these keep telling strong rules apart however large n is.

# The columns they add to a rule data frame, after the miner's.
extra_rule_columns <- c("inclusion", "implication_inclusion", "implication_index")

# Every index a rule set can be filtered and ranked by: the miner filters by
# the first two itself, the others are filtered once the rules have them
# (in the module for rules kept in memory, by keep_rules() otherwise).
rule_filter_indices <- c("implifiance", "classical", "entropic", extra_rule_columns)

# The indices between two variables that implication matrices, implicative
# graphs and cohesive hierarchies are built on.
implication_indices <- c("classical", "entropic", "implifiance", "implication_inclusion")

# The implication index sorts the strong rules apart at its low end: a rule
# is the stronger the further its counter-examples fall below what
# independence gives. Every other index is the stronger the larger it is.
index_strength <- function(values, index) {
  if (identical(index, "implication_index")) -values else values
}

# The entropy of the share of counter-examples among the `base` subjects (the
# body's, or those without the head), capped at 1 from half of them on:
# h(u) = -(1 - u) log2(1 - u) - u log2(u) for u < 1/2, and 1 otherwise.
# A base of 0 holds no counter-example, which counts as none (h = 0); float
# sums of 0..1 values may put the share a hair outside 0..1, so it is clamped.
# Written without ifelse(), which copies its vectors several times over (a
# rule set has millions of rows): the same operations on every element, then
# the cases fixed up in place. Below 1/2, 1 - u exceeds 1/2, so only u itself
# can be 0; an unknown share gives NA, as a test of NA does in ifelse().
counter_example_entropy <- function(counter, base) {
  u <- counter / base
  positive <- base > 0
  u[!positive] <- 0
  u[is.na(positive)] <- NA
  u <- pmin(pmax(u, 0), 1)
  a <- 1 - u
  second <- u * log2(u)
  second[u == 0] <- 0
  h <- -(a * log2(a)) - second
  h[u >= 0.5] <- 1
  h[is.na(u)] <- NA
  h
}

# The inclusion index, the implication-inclusion index and the implication
# index of rules with the given sums and classical intensity:
#   inclusion             [(1 - h1^2) (1 - h2^2)]^(1/4), h1 over the body, h2
#                         over the subjects without the head: 0 as soon as
#                         the counter-examples reach half of either, however
#                         large n is;
#   implication_inclusion sqrt(inclusion * classical);
#   implication_index     (n_ab' - n_a n_b' / n) / sqrt(n_a n_b' / n), the
#                         statistic of the classical intensity before the
#                         normal law (NaN when no counter-example can be
#                         expected, as when every subject has the head).
literature_indices <- function(n, n_a, n_b, n_ab, classical) {
  counter <- n_a - n_ab
  not_head <- n - n_b
  h1 <- counter_example_entropy(counter, n_a)
  h2 <- counter_example_entropy(counter, not_head)
  inclusion <- ((1 - h1^2) * (1 - h2^2))^(1 / 4)
  expected <- n_a * not_head / n
  list(inclusion = inclusion,
       implication_inclusion = sqrt(inclusion * classical),
       implication_index = (counter - expected) / sqrt(expected))
}

# The number of subjects the miner counted: the table's rows, or, for a
# transaction file, what the supports say (the support of a rule is the
# occurrence of its body, or of body and head, over n).
rule_subjects <- function(rules, subjects, rule_support) {
  if (!is.na(subjects)) return(as.double(subjects))
  counted <- if (rule_support == "rule") rules$occurrence_body * rules$confidence
             else rules$occurrence_body
  est <- counted / rules$support
  est <- est[is.finite(est) & rules$support > 0]
  if (!length(est)) return(NA_real_)
  round(stats::median(est))
}

# The rule data frame with the three columns added after the miner's ones.
# Rules read from a rule file get them here; the rules that sia_rules() takes
# from the module in memory get the same values, bit for bit, from the
# module's compiled form of these functions (tested against them).
with_extra_indices <- function(rules, subjects, rule_support) {
  n <- rule_subjects(rules, subjects, rule_support)
  extra <- literature_indices(n, rules$occurrence_body, rules$occurrence_head,
                              rules$occurrence_body * rules$confidence, rules$classical)
  for (col in extra_rule_columns) rules[[col]] <- as.double(extra[[col]])
  rules
}

# What the miner is told to filter by. It filters by the implifiance or by
# the classical intensity itself; for the other indices it lets every rule
# through (threshold 0, which keeps the rules of every size) and the rules
# are filtered once their columns are known.
miner_filter_options <- function(opts) {
  if (opts$filter %in% c("implifiance", "classical")) return(opts)
  opts$filter <- "classical"
  opts$threshold <- 0
  opts
}

# Short headers of the added columns when print shows the one it ranks by.
extra_print_headers <- c(inclusion = "incl", implication_inclusion = "imp_incl",
                         implication_index = "q")

with_rank_column <- function(columns, by) {
  if (by %in% columns || !by %in% names(extra_print_headers)) return(columns)
  c(columns, stats::setNames(by, extra_print_headers[[by]]))
}

rank_column_legend <- function(by) {
  if (!by %in% names(extra_print_headers)) return("")
  sprintf("; %s: %s", extra_print_headers[[by]],
          switch(by, inclusion = "inclusion index",
                 implication_inclusion = "implication-inclusion index",
                 implication_index = "implication index"))
}

# The similarity of every two variables on a scale that does not saturate.
# The classical similarity is the normal law of the statistic
# z = (n_ab - n_a n_b / n) / sqrt(n_a n_b / n), which on hundreds of subjects
# is so large for related pairs that the law gives exactly 1 (in single
# precision), and a class similarity of 1 stays 1 whatever the sizes of the
# classes. Here z is centred and reduced over all pairs of distinct
# variables before the normal law, computed in double precision: the values
# keep the order of z, the strongest links stay below 1 and the exponent of
# the class similarity holds large classes back again. The sums are those of
# the table (the sums of 0..1 values), in double precision. A pair with a
# variable that never occurs has similarity 0, and so has the diagonal; when
# all pairs have the same statistic (or there is one pair) every pair gets 0.5.
normalized_similarity_matrix <- function(data) {
  n <- nrow(data)
  occurrence <- colSums(data)
  expected <- outer(occurrence, occurrence) / n
  z <- (crossprod(data) - expected) / sqrt(expected)
  z[!is.finite(z)] <- NA
  diag(z) <- NA
  pairs <- z[upper.tri(z)]
  pairs <- pairs[!is.na(pairs)]
  spread <- if (length(pairs) > 1L) stats::sd(pairs) else NA_real_
  out <- if (is.finite(spread) && spread > 0) {
    stats::pnorm((z - mean(pairs)) / spread)
  } else {
    ifelse(is.na(z), 0, 0.5)
  }
  out[is.na(out)] <- 0
  out <- matrix(as.double(out), ncol(data), ncol(data),
                dimnames = list(colnames(data), colnames(data)))
  structure(out, index = "normalized similarity", weights = occurrence)
}

# Values a tree, a graph or a rule set rests on that no longer tell anything
# apart: those that print as 1 (at `decimals` decimals) and, with `ties`,
# those tied at their largest value (a tree breaks such ties by the order of
# the variables, a ranking of rules cannot break them). When they are a
# quarter of the values or more, and three at least (so that two strong
# links of a small table are not taken for saturation), the result is said to
# saturate: the call warns once, and print and summary say it too. Returns
# NULL, or the counts with a text naming what tells the values apart
# (`remedy`).
saturation_of <- function(values, decimals, what, remedy, ties = TRUE) {
  counts <- saturation_counts(values, decimals, ties)
  if (is.null(counts)) return(NULL)
  count <- counts[["count"]]
  total <- counts[["total"]]
  if (count < 3L || count < total / 4) return(NULL)
  list(count = count, total = total, what = what, remedy = remedy, ties = ties)
}

# Among the finite values: how many print as 1 at `decimals` decimals or,
# with ties, tie at the largest value (when more than one does), and how
# many there are; NULL for fewer than three. Counted without copying the
# values, which for a million rules would be several vectors of megabytes
# (and the garbage collections they bring) after every call.
saturation_counts <- function(values, decimals, ties) {
  top <- suppressWarnings(max(values, na.rm = TRUE))
  low <- suppressWarnings(min(values, na.rm = TRUE))
  if (!is.finite(top) || !is.finite(low)) {
    values <- values[is.finite(values)]
    if (!length(values)) return(NULL)
    top <- max(values)
  }
  total <- if (anyNA(values)) sum(!is.na(values)) else length(values)
  if (total < 3L) return(NULL)
  high <- 1 - 0.5 * 10^-decimals
  count <- sum(values >= high, na.rm = TRUE)
  # Values tied at a top below `high` are not counted yet.
  if (ties && top < high) {
    tied <- sum(values == top, na.rm = TRUE)
    if (tied > 1L) count <- count + tied
  }
  c(count = count, total = total)
}

saturation_text <- function(s) {
  sprintf("%d of %d %s print as 1%s%s", s$count, s$total, s$what,
          if (isTRUE(s$ties)) " or tie at their maximum" else "",
          if (is.null(s$remedy)) "" else paste0("; ", s$remedy))
}

# The warning of a saturated result, of class "tavex_saturation" so that it
# can be muffled alone.
warn_saturation <- function(s) {
  if (is.null(s)) return(invisible())
  cond <- structure(class = c("tavex_saturation", "warning", "condition"),
                    list(message = saturation_text(s), call = NULL))
  warning(cond)
}

# Runs expr without the saturation warnings (the package's own calls that
# only take values from a result).
without_saturation_warning <- function(expr) {
  withCallingHandlers(expr, tavex_saturation = function(w) invokeRestart("muffleWarning"))
}

# What tells the values of an implication index apart when they saturate.
implication_remedy <- function(index, call) {
  if (identical(index, "implication_inclusion"))
    return("ties are broken by the order of the variables")
  sprintf("%s(index = \"implication_inclusion\") tells them apart", call)
}

tree_saturation <- function(kind, index, values) {
  remedy <- if (kind == "similarity") {
    if (identical(index, "similarity"))
      "similarity_tree(index = \"normalized\") orders the similarities on a scale that does not saturate"
    else "ties are broken by the weights and the order of the variables"
  } else {
    implication_remedy(index, "cohesive_hierarchy")
  }
  saturation_of(values, 4L, if (kind == "similarity") "level values of the similarity tree"
                else "level values of the cohesive hierarchy", remedy)
}

graph_saturation <- function(index, values) {
  # Arcs are drawn by the thresholds they reach, so ties among them do not
  # matter; values that print as 1 do.
  saturation_of(values, 4L, "arc values of the graph",
                implication_remedy(index, "implicative_graph"), ties = FALSE)
}

rules_saturation <- function(rules, index) {
  if (!index %in% names(rules) || identical(index, "implication_index") || !nrow(rules))
    return(NULL)
  saturation_of(rules[[index]], 3L, sprintf("%s values of the rules", index),
                "sort(rules, by = \"implication_index\") ranks them on a scale that does not saturate")
}

# The note print and summary write under a saturated result.
saturation_lines <- function(s, indent = "") {
  if (is.null(s)) return(character(0))
  strwrap(paste0("Note: ", saturation_text(s), "."), width = getOption("width", 80L),
          indent = nchar(indent), exdent = nchar(indent) + 2L)
}
