# The categories of the subjects behind every arc of an implicative graph:
# for an arc a -> b, the subjects who have both a and b, and the category most
# over-represented among them, weighed as the tree reports weigh a class's
# optimal group.

# The risk of a category met t times among the subjects of a group that holds
# a share p of all subjects, N times among all: under the binomial law
# B(N, p), the chance of meeting more than t. The exact tail when the
# variance N p q is at most 10 and N - t < 50, else the normal approximation
# without continuity correction, as the category report of the trees does.
# NA when nothing can stand out: no subject of the category (N = 0), or a
# group of no subject or of all (p = 0 or 1).
category_risk <- function(t, N, p) {
  q <- 1 - p
  expected <- N * p
  variance <- expected * q
  risk <- 1 - stats::pnorm((t - expected) / sqrt(variance))
  exact <- which(!is.na(variance) & variance <= 10 & N - t < 50)
  for (i in exact) {
    k <- seq_len(max(0, floor(N[i]) - trunc(t[i] + 1) + 1)) - 1 + trunc(t[i] + 1)
    k <- k[k <= N[i]]
    risk[i] <- sum(choose(trunc(N[i]), k) * p[i]^k * q[i]^(N[i] - k))
  }
  risk[is.na(N) | N <= 0 | is.na(p) | p <= 0 | p >= 1] <- NA_real_
  risk
}

# The table of subjects a graph's categories are counted on: the table the
# graph was built from, or `data` beside a matrix or rules.
graph_subjects <- function(x, data) {
  built <- is_index_matrix(x) || (is.data.frame(x) && all(c("body", "head") %in% names(x)))
  if (!is.null(data)) {
    if (!built) stop("give 'data' only with a matrix or rules as 'x'", call. = FALSE)
    return(as_analysis_table(data, "data"))
  }
  if (built)
    stop("categories on the arcs need the table of subjects: give it as 'x', or as 'data' beside a matrix or rules",
         call. = FALSE)
  as_analysis_table(x, "x")
}

# Per arc: the subjects having both ends (the product of their values, so a
# 0/1 table counts them), the category of the smallest risk among them (the
# first of equal risks; NA when no risk can be given), its risk, its count t
# among those subjects and its count N among all.
# Cost: one pass over the subjects per block of arcs; memory n x 256 doubles.
arc_categories <- function(arcs, items, tab, categories) {
  cats <- supplementary_table(categories, tab)
  names <- without_category_suffix(colnames(cats))
  unknown <- setdiff(unique(unlist(items)), colnames(tab))
  if (length(unknown))
    stop(sprintf("'data' lacks the variables %s of the graph",
                 paste(sQuote(unknown, FALSE), collapse = ", ")), call. = FALSE)
  n <- nrow(tab)
  k <- nrow(arcs)
  N <- colSums(cats)
  out <- data.frame(category = rep(NA_character_, k), category_risk = rep(NA_real_, k),
                    category_t = rep(NA_real_, k), category_N = rep(NA_real_, k),
                    with_both = rep(0, k), stringsAsFactors = FALSE)
  if (!k || !ncol(cats)) return(out)
  holds <- function(node) {
    cols <- items[[node]]
    if (length(cols) == 1L) tab[, cols] else apply(tab[, cols, drop = FALSE], 1L, prod)
  }
  nodes <- sort(unique(c(arcs$from, arcs$to)))
  value <- matrix(0, n, length(nodes))
  for (i in seq_along(nodes)) value[, i] <- holds(nodes[i])
  for (start in seq(1L, k, by = 256L)) {
    rows <- start:min(k, start + 255L)
    w <- value[, match(arcs$from[rows], nodes), drop = FALSE] *
      value[, match(arcs$to[rows], nodes), drop = FALSE]
    both <- colSums(w)
    t <- crossprod(w, cats)
    p <- both / n
    risk <- matrix(category_risk(c(t), rep(N, each = length(rows)), rep(p, ncol(cats))),
                   length(rows))
    best <- apply(risk, 1L, function(r) if (all(is.na(r))) NA_integer_ else which.min(r))
    has <- !is.na(best)
    at <- cbind(which(has), best[has])
    out$with_both[rows] <- both
    out$category[rows[has]] <- names[best[has]]
    out$category_risk[rows[has]] <- risk[at]
    out$category_t[rows[has]] <- t[at]
    out$category_N[rows[has]] <- N[best[has]]
  }
  out
}
