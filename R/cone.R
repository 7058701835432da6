# The implicative cone of a variable: what implies it and what it implies,
# each node with the strongest path that links it to the variable.

implicative_cone <- function(x, variable, threshold = NULL, depth = Inf, ...) {
  if (!is.character(variable) || length(variable) != 1L || is.na(variable))
    stop("'variable' must be one node name", call. = FALSE)
  if (!is.null(threshold)) {
    threshold <- check_fraction(threshold, "threshold")
  }
  depth <- check_number(depth, "depth")
  if (depth < 1 || (is.finite(depth) && depth != round(depth)))
    stop("'depth' must be a whole number of steps, at least 1, or Inf", call. = FALSE)
  g <- if (inherits(x, "sia_graph")) {
    if (...length()) stop("the graph is built already: give no other argument", call. = FALSE)
    x
  } else {
    args <- list(...)
    # The graph must hold the arcs down to the cone's threshold.
    if (!is.null(threshold)) {
      ts <- args$thresholds %||% eval(formals(implicative_graph)$thresholds)
      args$thresholds <- unique(c(ts[ts >= threshold], threshold))
    }
    do.call(implicative_graph, c(list(x), args))
  }
  if (is.null(threshold)) threshold <- min(g$thresholds)
  if (threshold < min(g$thresholds))
    stop(sprintf("the graph holds no arc below its lowest threshold %s", format(min(g$thresholds))),
         call. = FALSE)
  v <- match(variable, g$nodes$name)
  if (is.na(v)) stop(sprintf("the graph has no node %s", sQuote(variable, FALSE)), call. = FALSE)

  a <- g$arcs[g$arcs$value >= threshold, , drop = FALSE]
  n <- nrow(g$nodes)
  up <- strongest_paths(n, a$from, a$to, a$value, v, depth)
  down <- strongest_paths(n, a$to, a$from, a$value, v, depth)
  up$value[v] <- down$value[v] <- NA_real_
  up$steps[v] <- down$steps[v] <- NA_integer_
  is_up <- !is.na(up$value)
  is_down <- !is.na(down$value)
  # A node on a cycle through the variable stands on the side of its
  # stronger path, below the variable when both are equal.
  above <- is_up & (!is_down | up$value > down$value)
  below <- is_down & !above
  keep <- which(above | below | seq_len(n) == v)

  side_up <- c(v, which(is_up))
  side_down <- c(v, which(is_down))
  arc_in <- (a$from %in% side_up & a$to %in% side_up) |
    (a$from %in% side_down & a$to %in% side_down)
  a <- a[arc_in & a$from %in% keep & a$to %in% keep, , drop = FALSE]

  # The cone is a graph of its own: the same arcs among its nodes, hidden
  # where a path of its own arcs implies them.
  names <- g$nodes$name[keep]
  m <- matrix(0, length(keep), length(keep), dimnames = list(names, names))
  m[cbind(match(a$from, keep), match(a$to, keep))] <- a$value
  attr(m, "index") <- g$index
  # The cone's lowest threshold is its own, so that every arc its paths use
  # stays in it.
  ts <- sort(unique(c(g$thresholds[g$thresholds >= threshold], threshold)), decreasing = TRUE)
  cone <- without_saturation_warning(implicative_graph(m, thresholds = ts,
                                                       transitive = g$transitive))
  cone$items <- g$items[keep]
  cone$nodes$items <- lengths(cone$items)
  cone$source <- g$source
  extra <- setdiff(names(a), names(cone$arcs))
  if (length(extra) && nrow(cone$arcs)) {
    at <- match(paste(keep[cone$arcs$from], keep[cone$arcs$to]), paste(a$from, a$to))
    cone$arcs[extra] <- a[at, extra, drop = FALSE]
  }

  role <- ifelse(keep == v, "variable", ifelse(above[keep], "implying", "implied"))
  cone$nodes$role <- role
  cone$nodes$to_variable <- up$value[keep]
  cone$nodes$steps_to <- up$steps[keep]
  cone$nodes$from_variable <- down$value[keep]
  cone$nodes$steps_from <- down$steps[keep]
  cone$cone <- list(variable = variable, threshold = threshold, depth = depth)

  # The variable in the middle layer, what implies it above by the number of
  # steps of its strongest path, what it implies below.
  reach <- max(c(1L, up$steps[keep][role == "implying"], down$steps[keep][role == "implied"]),
               na.rm = TRUE)
  layers <- ifelse(role == "variable", reach + 1L,
                   ifelse(role == "implying", reach + 1L - cone$nodes$steps_to,
                          reach + 1L + cone$nodes$steps_from))
  lay <- graph_layout(cone, layers = as.integer(layers))
  cone$nodes$layer <- lay$layer
  cone$nodes$x <- lay$x
  cone$nodes$y <- lay$y
  cone$edges <- lay$edges
  cone$routes <- lay$routes
  cone
}

# The strongest path from every node to `target` along arcs from -> to of
# the given values, of at most `depth` arcs: its value (the product of its
# arcs' values, NA when no path leads there) and its number of arcs, the
# fewest among paths of that value. With values in 0..1 a cycle never makes
# a path stronger, so the strongest walk is a path. Each round extends the
# paths of the round before by one arc (so that a round adds exactly one
# step); it ends after `depth` rounds or when nothing improves.
# Cost: O(arcs) per round, at most min(depth, nodes - 1) rounds.
strongest_paths <- function(n, from, to, value, target, depth) {
  best <- rep(NA_real_, n)
  steps <- rep(NA_integer_, n)
  best[target] <- 1
  steps[target] <- 0L
  rounds <- min(depth, n - 1)
  round <- 0L
  while (round < rounds) {
    round <- round + 1L
    reach <- best[to] * value
    ok <- !is.na(reach)
    if (!any(ok)) break
    cand <- tapply(reach[ok], from[ok], max)
    at <- as.integer(names(cand))
    better <- is.na(best[at]) | cand > best[at]
    if (!any(better)) break
    best[at[better]] <- cand[better]
    steps[at[better]] <- round
  }
  list(value = best, steps = steps)
}
