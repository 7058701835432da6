# Indices of a rule beside those the miner writes, computed from the same sums:
# the number of subjects n, the occurrences n_a of the body and n_b of the
# head, and n_ab of body and head together (weighted sums for 0..1 values).
# Unlike the classical intensity, which is a probability and reaches 1 on
# large samples, these keep telling strong rules apart however large n is.

# The columns they add to a rule data frame, after the miner's.
extra_rule_columns <- c("inclusion", "implication_inclusion", "implication_index")

# Every index a rule set can be filtered and ranked by: the miner filters by
# the first two itself, the others are filtered here.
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
counter_example_entropy <- function(counter, base) {
  u <- ifelse(base > 0, counter / base, 0)
  u <- pmin(pmax(u, 0), 1)
  xlog2x <- function(x) ifelse(x > 0, x * log2(x), 0)
  ifelse(u < 0.5, -xlog2x(1 - u) - xlog2x(u), 1)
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
