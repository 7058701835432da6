# The implicative graph: one node per variable (or per body of several items
# when it is built from rules), an arc a -> b wherever the implication of a on
# b reaches the lowest threshold, and a layered layout shared by plot() and
# write_html().

implicative_graph <- function(x, thresholds = c(0.99, 0.95, 0.90, 0.85),
                              index = c("classical", "entropic", "implifiance",
                                        "implication_inclusion"),
                              binomial = FALSE, variables = NULL, transitive = FALSE,
                              isolated = TRUE, categories = NULL, data = NULL,
                              verbose = FALSE) {
  index_given <- !missing(index)
  index <- check_choice(index, implication_indices, "index")
  thresholds <- check_thresholds(thresholds)
  binomial <- check_flag(binomial, "binomial")
  transitive <- check_flag(transitive, "transitive")
  isolated <- check_flag(isolated, "isolated")
  verbose <- check_flag(verbose, "verbose")
  if (!is.null(variables) && (!is.character(variables) || anyNA(variables)))
    stop("'variables' must be a character vector of variable names", call. = FALSE)

  input <- graph_input(x, index, index_given, binomial, variables, verbose)
  v <- input$value[!is.na(input$value)]
  if (!is.numeric(v) || any(v < 0 | v > 1))
    stop("implication values must lie in 0..1", call. = FALSE)
  keep <- which(!is.na(input$value) & input$value >= min(thresholds) &
                  input$from != input$to)
  arcs <- data.frame(from = input$from[keep], to = input$to[keep],
                     value = input$value[keep])
  arcs <- arcs[order(arcs$from, arcs$to), , drop = FALSE]
  arcs$threshold <- vapply(arcs$value, function(v) max(thresholds[thresholds <= v]),
                           numeric(1))
  n <- length(input$nodes)
  arcs$transitive <- implied_by_paths(n, arcs$from, arcs$to, arcs$value,
                                      match(arcs$threshold, thresholds))
  arcs$reverse <- paste(arcs$to, arcs$from) %in% paste(arcs$from, arcs$to)

  nodes <- data.frame(name = input$nodes, items = lengths(input$items))
  drawn <- !arcs$transitive | transitive
  nodes$out <- tabulate(arcs$from[drawn], n)
  nodes$`in` <- tabulate(arcs$to[drawn], n)
  nodes$isolated <- nodes$out == 0L & nodes$`in` == 0L
  items <- input$items
  if (!isolated && any(nodes$isolated)) {
    kept <- which(!nodes$isolated)
    arcs$from <- match(arcs$from, kept)
    arcs$to <- match(arcs$to, kept)
    nodes <- nodes[kept, , drop = FALSE]
    items <- items[kept]
  }
  rownames(nodes) <- NULL
  rownames(arcs) <- NULL
  if (!is.null(categories))
    arcs <- cbind(arcs, arc_categories(arcs, items, graph_subjects(x, data), categories))
  g <- structure(list(nodes = nodes, arcs = arcs, items = items, thresholds = thresholds,
                      index = input$index, transitive = transitive, source = input$source),
                 class = "sia_graph")
  lay <- graph_layout(g)
  g$nodes$layer <- lay$layer
  g$nodes$x <- lay$x
  g$nodes$y <- lay$y
  g$edges <- lay$edges
  g$routes <- lay$routes
  g$saturation <- graph_saturation(g$index, g$arcs$value)
  warn_saturation(g$saturation)
  g
}

check_thresholds <- function(thresholds) {
  if (!is.numeric(thresholds) || !length(thresholds) || anyNA(thresholds) ||
      any(!is.finite(thresholds)) || any(thresholds < 0 | thresholds > 1)) {
    percent <- is.numeric(thresholds) && length(thresholds) && all(is.finite(thresholds)) &&
      all(thresholds >= 0 & thresholds <= 100) && any(thresholds > 1)
    stop("'thresholds' must be numbers in 0..1",
         if (percent) sprintf(": write thresholds = c(%s) for %s %%",
                              paste(thresholds / 100, collapse = ", "),
                              paste(thresholds, collapse = ", ")),
         call. = FALSE)
  }
  if (anyDuplicated(thresholds))
    stop("'thresholds' must be distinct", call. = FALSE)
  sort(as.double(thresholds), decreasing = TRUE)
}

# The nodes and the candidate arcs of a graph, whichever object it is built
# from: node names, their items, and arcs as node numbers with their values.
graph_input <- function(x, index, index_given, binomial, variables, verbose) {
  if (inherits(x, "sia_hyperedges"))
    stop("hyperedges have no direction; the graph needs rules or implication values",
         call. = FALSE)
  if (is.data.frame(x) && all(c("body", "head") %in% names(x)))
    return(rules_input(x, index, variables))
  if (is_index_matrix(x)) {
    held <- attr(x, "index")
    if (identical(held, "similarity"))
      stop("'x' is a similarity matrix; the graph needs implication values", call. = FALSE)
    if (index_given && !is.null(held) && !identical(held, index))
      stop(sprintf("'x' holds %s values, not %s ones", held, index), call. = FALSE)
    if (!is.null(held)) index <- held
    # Two variables of one name would be two nodes no one can tell apart.
    if (anyNA(rownames(x)) || !all(nzchar(rownames(x))) || anyDuplicated(rownames(x)))
      stop(sprintf("the variables of the implication matrix need distinct, non-empty names%s",
                   if (anyDuplicated(rownames(x)))
                     sprintf(": %s is repeated",
                             sQuote(rownames(x)[anyDuplicated(rownames(x))], FALSE)) else ""),
           call. = FALSE)
    m <- unclass(x)
    if (!is.null(variables)) {
      check_known(variables, rownames(m))
      m <- m[variables, variables, drop = FALSE]
    }
    source <- "matrix"
  } else {
    tab <- as_analysis_table(x, "x")
    if (!is.null(variables)) {
      check_known(variables, colnames(tab))
      tab <- tab[, variables, drop = FALSE]
    }
    m <- implication_matrix(tab, index = index, binomial = binomial, verbose = verbose)
    source <- "table"
  }
  storage.mode(m) <- "double"
  n <- nrow(m)
  diag(m) <- NA
  pos <- which(!is.na(m))
  list(nodes = rownames(m), items = as.list(rownames(m)),
       from = (pos - 1L) %% n + 1L, to = (pos - 1L) %/% n + 1L, value = m[pos],
       index = index, source = source)
}

check_known <- function(variables, names) {
  unknown <- setdiff(variables, names)
  if (length(unknown))
    stop(sprintf("'variables' names unknown variables: %s",
                 paste(sQuote(unknown, FALSE), collapse = ", ")), call. = FALSE)
  if (anyDuplicated(variables))
    stop(sprintf("'variables' names %s twice", sQuote(variables[anyDuplicated(variables)], FALSE)),
         call. = FALSE)
}

# The items of every rule's body (see rule_body_items()).
rule_bodies <- function(rules) rule_body_items(rules)

rules_input <- function(rules, index, variables) {
  if (!index %in% names(rules))
    stop(sprintf("the rules have no column %s", sQuote(index, FALSE)), call. = FALSE)
  body <- rule_bodies(rules)
  head <- as.character(unlist(rules$head, use.names = FALSE))
  value <- rules[[index]]
  if (!is.numeric(value) || length(head) != nrow(rules))
    stop("the rules need one head and one numeric index value per rule", call. = FALSE)
  if (!is.null(variables)) {
    check_known(variables, unique(c(unlist(body, use.names = FALSE), head)))
    keep <- vapply(body, function(b) all(b %in% variables), logical(1)) & head %in% variables
    body <- body[keep]
    head <- head[keep]
    value <- value[keep]
  }
  label <- vapply(body, paste, character(1), collapse = " & ")
  nodes <- unique(c(head, label))
  # Single variables first, in the order they appear, then the bodies of
  # several items.
  single <- nodes %in% c(head, label[lengths(body) == 1L])
  nodes <- c(nodes[single], nodes[!single])
  items <- as.list(nodes)
  several <- match(nodes, label[lengths(body) > 1L])
  items[!is.na(several)] <- body[lengths(body) > 1L][several[!is.na(several)]]
  from <- match(label, nodes)
  to <- match(head, nodes)
  # A rule listed twice keeps its larger value.
  key <- paste(from, to)
  best <- !duplicated(key[order(-value)])[order(order(-value))]
  list(nodes = nodes, items = items, from = from[best], to = to[best], value = value[best],
       index = index, source = "rules")
}

# Which arcs a path of other arcs, all at least as strong (by threshold
# reached), already implies: computed by the module (src/graph/implied_arcs.h
# gives the rule). Thresholds are taken from the highest down; within one
# threshold the weakest arcs go first, and an arc is hidden only when a path of
# arcs still shown leads from its tail to its head. On a graph without cycles
# this hides exactly the arcs that some path bypasses; with cycles it never
# hides both of two arcs that only bypass each other (a -> c and b -> c when a
# and b imply each other), so what the drawing shows reaches everything the
# arcs reach, at every threshold.
implied_by_paths <- function(n, from, to, value, rank) {
  .Call(`_tavex_implied_arcs`, as.integer(n), as.integer(from), as.integer(to),
        as.double(value), as.integer(rank))
}

# The same in R, one reachability matrix per threshold, then O(n) per arc and
# a breadth-first search for arcs whose tail lies on a cycle: the reference
# the module's version is checked against.
implied_by_paths_in_r <- function(n, from, to, value, rank) {
  hidden <- logical(length(from))
  if (!length(from)) return(hidden)
  shown <- matrix(FALSE, n, n)
  for (r in sort(unique(rank))) {
    now <- which(rank == r)
    shown[cbind(from[now], to[now])] <- TRUE
    # Hiding an arc that a path bypasses leaves reachability as it was, so one
    # matrix serves the whole threshold.
    reach <- reachability(shown)
    for (k in now[order(value[now], from[now], to[now])]) {
      u <- from[k]
      v <- to[k]
      via <- shown[u, ]
      via[v] <- FALSE
      leads <- via & reach[, v]
      if (!any(leads)) next
      # A successor that cannot come back to u reaches v without this arc, and
      # so does one with an arc of its own to v.
      if (any(leads & (!reach[, u] | shown[, v]))) {
        hidden[k] <- TRUE
        shown[u, v] <- FALSE
        next
      }
      shown[u, v] <- FALSE
      # Two arcs through a third node other than u, else a search.
      into_v <- shown[, v]
      into_v[u] <- FALSE
      if (any(shown[leads, into_v, drop = FALSE]) || reaches(shown, u, v)) {
        hidden[k] <- TRUE
      } else {
        shown[u, v] <- TRUE
      }
    }
  }
  hidden
}

# reach[i, j]: a path of at least one arc leads from i to j.
reachability <- function(adj) {
  g <- igraph::graph_from_adjacency_matrix(adj * 1, mode = "directed")
  d <- igraph::distances(g, mode = "out")
  out <- is.finite(d)
  diag(out) <- FALSE
  # A node reaches itself only through a cycle.
  on_cycle <- colSums(adj & t(out)) > 0
  diag(out) <- on_cycle
  out
}

reaches <- function(adj, u, v) {
  seen <- adj[u, ]
  frontier <- seen
  while (!seen[v] && any(frontier)) {
    nxt <- colSums(adj[frontier, , drop = FALSE]) > 0 & !seen
    seen <- seen | nxt
    frontier <- nxt
  }
  seen[v]
}

# Which arcs a drawing shows at threshold t: those that reach it and, unless
# the graph shows them, are not implied by a path.
shown_arcs <- function(g, threshold = min(g$thresholds)) {
  g$arcs$threshold >= threshold & (g$transitive | !g$arcs$transitive)
}

# The width of a node's label in character widths, with room for its box.
# A name that is not valid UTF-8 is measured as the page shows it (its bad
# bytes as <xx>).
label_width <- function(names) {
  w <- nchar(names, type = "width", allowNA = TRUE)
  bad <- is.na(w)
  if (any(bad)) w[bad] <- nchar(utf8_text(names[bad]), type = "width")
  0.62 * w + 1.6
}

# Layers, positions and routes of the drawing. The shown arcs, a two-way pair
# as one edge from the stronger side, go to igraph's layered (Sugiyama)
# layout, which breaks cycles by reversing few edges, gives every arc over
# several layers bend points on the layers between and orders each layer to
# reduce crossings. Positions within a layer are then spread so that no two
# labels overlap, as close as possible to igraph's (an isotonic fit). Isolated
# nodes go in rows under the drawing. x is in character widths, y in layers
# from the top. `layers`, when given, fixes every node's layer (1 at the top).
graph_layout <- function(g, layers = NULL) {
  n <- nrow(g$nodes)
  a <- g$arcs[shown_arcs(g), , drop = FALSE]
  edges <- pair_edges(a)
  if (!n) return(list(layer = integer(0), x = numeric(0), y = numeric(0), routes = list(),
                      edges = edges))
  connected <- sort(unique(c(edges$from, edges$to)))
  layer <- integer(n)
  x <- numeric(n)
  y <- numeric(n)
  width <- label_width(g$nodes$name)
  routes <- vector("list", nrow(edges))
  if (length(connected)) {
    sub <- match(seq_len(n), connected)
    ig <- igraph::make_empty_graph(length(connected))
    ig <- igraph::add_edges(ig, rbind(sub[edges$from], sub[edges$to]),
                            attr = list(edge = seq_len(nrow(edges))))
    # igraph numbers layers from the top; empty layers in between are dropped.
    fixed <- if (!is.null(layers)) {
      l <- layers[connected]
      match(l, sort(unique(l)))
    }
    lay <- igraph::layout_with_sugiyama(ig, layers = fixed, attributes = "all", maxiter = 100)
    ext <- lay$extd_graph
    pos <- rbind(lay$layout, lay$layout.dummy)
    top <- max(pos[, 2L])
    lyr <- as.integer(round(top - pos[, 2L])) + 1L
    w <- c(width[connected], rep(1, nrow(pos) - length(connected)))
    real <- seq_len(nrow(pos)) <= length(connected)
    row <- stagger_rows(pos[, 1L], lyr, w, real)
    slot <- lyr * 8L + row
    # Every edge of the extended graph belongs to one edge of the drawing;
    # following them from the edge's tail gives its bend points in order.
    el <- igraph::as_edgelist(ext, names = FALSE)
    eid <- igraph::edge_attr(ext, "edge")
    by_edge <- split(seq_len(nrow(el)), eid)
    chains <- lapply(seq_len(nrow(edges)), function(e) {
      rows <- by_edge[[as.character(e)]]
      chain <- sub[edges$from[e]]
      nxt <- el[rows, 2L][match(chain, el[rows, 1L])]
      while (length(nxt) && !is.na(nxt)) {
        chain <- c(chain, nxt)
        nxt <- el[rows, 2L][match(nxt, el[rows, 1L])]
      }
      chain
    })
    # Bend points aim at the straight line between the ends of their edge, in
    # the order igraph gave every layer, so long arcs do not wander.
    px <- spread_layers(pos[, 1L] * 2.5, slot, w)
    long <- chains[lengths(chains) > 2L]
    for (pass in 1:2) {
      aim <- px
      for (ch in long) {
        k <- length(ch)
        aim[ch[-c(1L, k)]] <- px[ch[1L]] + (px[ch[k]] - px[ch[1L]]) * (seq_len(k - 2L) / (k - 1L))
      }
      px <- spread_layers(aim, slot, w, order_by = pos[, 1L])
    }
    # A layer of r rows takes (r - 1) / 2 more than one layer's height.
    rows_of <- vapply(seq_len(max(lyr)), function(l) max(row[lyr == l], 0L), 0L)
    base <- cumsum(c(1, 1 + rows_of[-length(rows_of)] * 0.5))
    py <- base[lyr] + row * 0.5
    layer[connected] <- lyr[seq_along(connected)]
    x[connected] <- px[seq_along(connected)]
    y[connected] <- py[seq_along(connected)]
    routes <- lapply(chains, function(ch) cbind(x = px[ch], y = py[ch]))
  }
  lone <- setdiff(seq_len(n), connected)
  if (length(lone)) {
    # Rows no wider than the drawing (at least 60 characters), under its last
    # layer with one layer's gap.
    room <- max(60, if (length(connected)) diff(range(x[connected])) + max(width) else 0)
    left <- if (length(connected)) min(x[connected] - width[connected] / 2) else 0
    row <- 1L
    at <- left
    first_row <- max(c(0, y)) + 1
    for (i in lone) {
      if (at > left && at + width[i] > left + room) {
        row <- row + 1L
        at <- left
      }
      x[i] <- at + width[i] / 2
      y[i] <- first_row + (row - 1L) * 0.75
      at <- at + width[i] + 1
    }
    layer[lone] <- NA_integer_
  }
  list(layer = layer, x = x, y = y, routes = routes, edges = edges)
}

# The edges of a drawing: one per shown arc, except that a pair of arcs a -> b
# and b -> a becomes one edge, oriented like its stronger arc, with the arc
# numbers of both directions.
pair_edges <- function(a) {
  if (!nrow(a))
    return(data.frame(from = integer(0), to = integer(0), forward = integer(0),
                      backward = integer(0)))
  key <- paste(a$from, a$to)
  back <- match(paste(a$to, a$from), key)
  # The stronger side of a pair carries it; ties go to the earlier arc.
  lead <- is.na(back) | a$value > a$value[back] |
    (a$value == a$value[back] & seq_len(nrow(a)) < back)
  k <- which(lead)
  data.frame(from = a$from[k], to = a$to[k], forward = as.integer(rownames(a)[k]),
             backward = as.integer(rownames(a)[back[k]]))
}

# Layers wider than `room` character widths are cut into rows, the nodes
# dealt out in turn in their order along the layer so that neighbours sit on
# different rows; bend points stay on the first row. Returns every element's
# row, 0 for the first.
stagger_rows <- function(x, layer, w, real, room = 110) {
  row <- integer(length(x))
  for (l in unique(layer)) {
    idx <- which(layer == l & real)
    total <- sum(w[idx]) + length(idx) - 1
    if (total <= room) next
    idx <- idx[order(x[idx])]
    rows <- min(4L, ceiling(total / room))
    row[idx] <- as.integer((seq_along(idx) - 1L) %% rows)
  }
  row
}

# x positions within every layer: the order of `order_by` is kept, neighbours
# stay (w_i + w_j) / 2 + 1 apart, and the sum of squared moves from x is
# least. With c_i the least offset of element i from the first, x_i - c_i must
# not decrease, which is an isotonic regression of x_i - c_i.
spread_layers <- function(x, layer, w, order_by = x) {
  out <- x
  for (l in unique(layer)) {
    idx <- which(layer == l)
    idx <- idx[order(order_by[idx])]
    if (length(idx) < 2L) next
    gaps <- (w[idx][-1L] + w[idx][-length(idx)]) / 2 + 1
    offset <- c(0, cumsum(gaps))
    fit <- stats::isoreg(seq_along(idx), x[idx] - offset)$yf
    out[idx] <- fit + offset
  }
  out - min(out - w / 2)
}
