# print, summary and conversions of an implicative graph.

graph_counts <- function(x) {
  a <- x$arcs
  drawn <- shown_arcs(x)
  pairs <- sum(a$reverse & drawn & a$from < a$to &
                 paste(a$to, a$from) %in% paste(a$from, a$to)[drawn])
  list(nodes = nrow(x$nodes), arcs = nrow(a), drawn = sum(drawn),
       implied = sum(a$transitive), pairs = pairs, isolated = sum(x$nodes$isolated))
}

print.sia_graph <- function(x, n = 20L, digits = 4L, ...) {
  digits <- check_digits(digits)
  n <- check_whole(n, "n")
  if (n < 0L) stop("'n' must be 0 or more", call. = FALSE)
  k <- graph_counts(x)
  cat(sprintf("Implicative %s of %d node%s (%s index), thresholds %s\n",
              if (is.null(x$cone)) "graph" else "cone", k$nodes,
              if (k$nodes == 1L) "" else "s", x$index,
              paste(format(x$thresholds), collapse = ", ")))
  cat(sprintf("%d arc%s drawn", k$drawn, if (k$drawn == 1L) "" else "s"))
  if (k$implied)
    cat(sprintf(", %d implied by a path%s", k$implied, if (x$transitive) "" else " (hidden)"))
  if (k$pairs) cat(sprintf(", %d two-way pair%s", k$pairs, if (k$pairs == 1L) "" else "s"))
  if (k$isolated) cat(sprintf(", %d isolated", k$isolated))
  cat("\n")
  if (!is.null(x$cone)) print_cone(x, digits)
  a <- x$arcs[shown_arcs(x), , drop = FALSE]
  a <- a[order(-a$value), , drop = FALSE]
  if (nrow(a) && n > 0L) {
    shown <- utils::head(a, n)
    from <- x$nodes$name[shown$from]
    to <- x$nodes$name[shown$to]
    lines <- paste0("  ", formatC(from, width = -max(nchar(from))), " -> ",
                    formatC(to, width = -max(nchar(to))), "  ",
                    formatC(shown$value, digits = digits, format = "f"), "  >= ",
                    format(shown$threshold))
    if (!is.null(x$cone)) cat("Arcs:\n")
    cat(lines, sep = "\n")
    if (nrow(a) > n) cat(sprintf("  ... and %d more arcs\n", nrow(a) - n))
  }
  cat(saturation_lines(x$saturation), sep = "\n")
  invisible(x)
}

# The nodes of a cone with their strongest paths, the implying ones first.
print_cone <- function(x, digits) {
  nd <- x$nodes
  up <- nd[nd$role == "implying", , drop = FALSE]
  down <- nd[nd$role == "implied", , drop = FALSE]
  cat(sprintf("Cone of %s at threshold %s%s: %d implying, %d implied\n", x$cone$variable,
              format(x$cone$threshold),
              if (is.finite(x$cone$depth)) sprintf(", up to %d step%s", as.integer(x$cone$depth), if (x$cone$depth == 1) "" else "s")
              else "", nrow(up), nrow(down)))
  width <- max(nchar(nd$name))
  pad <- function(v) formatC(v, width = -width)
  tail <- function(value, steps)
    sprintf("  %s  (%d step%s)", formatC(value, digits = digits, format = "f"), steps,
            ifelse(steps == 1L, "", "s"))
  up <- up[order(-up$to_variable), , drop = FALSE]
  down <- down[order(-down$from_variable), , drop = FALSE]
  if (nrow(up))
    cat(paste0("  ", pad(up$name), " => ", pad(x$cone$variable),
               tail(up$to_variable, up$steps_to)), sep = "\n")
  if (nrow(down))
    cat(paste0("  ", pad(x$cone$variable), " => ", pad(down$name),
               tail(down$from_variable, down$steps_from)), sep = "\n")
}

summary.sia_graph <- function(object, ...) {
  a <- object$arcs
  drawn <- shown_arcs(object)
  per <- data.frame(threshold = object$thresholds,
                    arcs = vapply(object$thresholds, function(t) sum(a$threshold == t), 0L),
                    drawn = vapply(object$thresholds,
                                   function(t) sum(drawn & a$threshold == t), 0L),
                    drawn_at_least = vapply(object$thresholds,
                                            function(t) sum(shown_arcs(object, t)), 0L))
  nodes <- object$nodes
  top <- nodes[order(-nodes$out, nodes$name), c("name", "out", "in"), drop = FALSE]
  top <- utils::head(top[top$out > 0L, , drop = FALSE], 5L)
  sinks <- nodes[order(-nodes$`in`, nodes$name), c("name", "out", "in"), drop = FALSE]
  sinks <- utils::head(sinks[sinks$`in` > 0L, , drop = FALSE], 5L)
  rownames(top) <- rownames(sinks) <- NULL
  structure(c(graph_counts(object),
              list(index = object$index, thresholds = per,
                   layers = if (nrow(nodes)) max(c(0L, nodes$layer), na.rm = TRUE) else 0L,
                   implying = top, implied_most = sinks, transitive = object$transitive,
                   saturation = object$saturation)),
            class = "summary.sia_graph")
}

print.summary.sia_graph <- function(x, ...) {
  cat(sprintf("Implicative graph (%s index): %d nodes in %d layers, %d isolated\n",
              x$index, x$nodes, x$layers, x$isolated))
  cat(sprintf("%d arcs reach a threshold; %d implied by a path%s; %d two-way pairs drawn\n",
              x$arcs, x$implied, if (x$transitive) " (drawn)" else " (hidden)", x$pairs))
  cat(saturation_lines(x$saturation), sep = "\n")
  cat("\nArcs by threshold:\n")
  print(x$thresholds, row.names = FALSE)
  if (nrow(x$implying)) {
    cat("\nNodes implying most others:\n")
    print(x$implying, row.names = FALSE)
  }
  if (nrow(x$implied_most)) {
    cat("\nNodes most implied:\n")
    print(x$implied_most, row.names = FALSE)
  }
  invisible(x)
}

# The arcs with the names of their nodes, or the nodes.
as.data.frame.sia_graph <- function(x, row.names = NULL, optional = FALSE,
                                    what = c("arcs", "nodes"), ...) {
  what <- check_choice(what, c("arcs", "nodes"), "what")
  if (what == "nodes") {
    out <- x$nodes
  } else {
    a <- x$arcs
    out <- data.frame(from = x$nodes$name[a$from], to = x$nodes$name[a$to],
                      value = a$value, threshold = a$threshold, transitive = a$transitive,
                      reverse = a$reverse, drawn = shown_arcs(x), stringsAsFactors = FALSE)
    # The categories of the arcs, when the graph has them.
    extra <- setdiff(names(a), c("from", "to", "value", "threshold", "transitive", "reverse"))
    if (length(extra)) out <- cbind(out, a[extra])
  }
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

# A directed igraph graph of all the arcs, implied ones included (their edge
# attribute `transitive` says which), with the nodes' layout as vertex
# attributes.
as.igraph.sia_graph <- function(x, ...) {
  arcs <- as.data.frame(x)
  nodes <- x$nodes
  names(nodes)[names(nodes) == "in"] <- "in_degree"
  names(nodes)[names(nodes) == "out"] <- "out_degree"
  igraph::graph_from_data_frame(arcs, directed = TRUE, vertices = nodes)
}
