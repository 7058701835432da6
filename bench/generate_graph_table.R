# Sourcing defines graph_table(groups): a table of `groups` groups of `items`
# items of graded difficulty answered by `subjects` subjects whose skills are
# correlated, so that its implicative graph has long chains, two-way pairs,
# cycles and many arcs that a path implies. Running the script does nothing
# else.
graph_table <- function(groups, items = 10L, subjects = 600L) {
  skill <- matrix(rnorm(subjects * groups), subjects, groups)
  skill <- skill + 0.5 * skill[, c(groups, seq_len(groups - 1L))]
  tab <- matrix(0, subjects, groups * items,
                dimnames = list(NULL, sprintf("group%02d_item%02d",
                                              rep(seq_len(groups), each = items),
                                              rep(seq_len(items), groups))))
  for (s in seq_len(groups)) for (i in seq_len(items)) {
    p <- stats::plogis(1.6 * skill[, s] - (i - 5.5) * 0.55)
    tab[, (s - 1L) * items + i] <- as.numeric(stats::runif(subjects) < p)
  }
  tab
}
