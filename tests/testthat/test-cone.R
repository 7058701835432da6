# The implicative cone against a direct search of every path in igraph, on
# random graphs, and what it takes as input.

# The strongest path from every node to `v` (up) and from `v` to every node
# (down) over the arcs at or above the threshold, by enumerating all simple
# paths of at most `depth` arcs: its value and its fewest arcs.
cone_by_search <- function(m, v, threshold, depth) {
  n <- nrow(m)
  adj <- m >= threshold
  diag(adj) <- FALSE
  g <- igraph::graph_from_adjacency_matrix(adj * 1, mode = "directed")
  cutoff <- if (is.finite(depth)) depth else -1
  search <- function(from, to) {
    paths <- igraph::all_simple_paths(g, from, to, mode = "out", cutoff = cutoff)
    if (!length(paths)) return(c(NA, NA))
    p <- lapply(paths, as.integer)
    value <- vapply(p, function(x) prod(m[cbind(x[-length(x)], x[-1L])]), 0)
    best <- max(value)
    c(best, min(lengths(p)[value >= best * (1 - 1e-12)]) - 1)
  }
  others <- setdiff(seq_len(n), v)
  up <- t(vapply(others, function(u) search(u, v), c(0, 0)))
  down <- t(vapply(others, function(u) search(v, u), c(0, 0)))
  data.frame(node = rownames(m)[others], up = up[, 1L], up_steps = up[, 2L],
             down = down[, 1L], down_steps = down[, 2L])
}

test_that("the cone holds the strongest paths to and from the variable", {
  seed <- use_test_seed("implicative cones")
  for (case in seq_len(60)) {
    n <- sample(3:8, 1L)
    m <- matrix(0, n, n, dimnames = rep(list(paste0("v", seq_len(n))), 2L))
    on <- matrix(runif(n * n) < 0.35, n)
    m[on] <- round(runif(sum(on), 0.7, 1), sample(c(2, 6), 1L))
    diag(m) <- 0
    attr(m, "index") <- "classical"
    g <- implicative_graph(m, thresholds = c(0.9, 0.8, 0.7))
    v <- sample(n, 1L)
    # Thresholds of the graph, and others between or above them.
    threshold <- sample(c(0.7, 0.75, 0.8, 0.9, 0.95), 1L)
    depth <- sample(c(1, 2, 3, Inf), 1L)
    label <- sprintf("seed %d, case %d: v%d, threshold %s, depth %s", seed, case, v,
                     threshold, depth)
    cone <- implicative_cone(g, rownames(m)[v], threshold = threshold, depth = depth)
    want <- cone_by_search(m, v, threshold, depth)
    nd <- cone$nodes
    at <- match(want$node, nd$name)
    in_cone <- !is.na(want$up) | !is.na(want$down)
    expect_identical(sort(nd$name[nd$role != "variable"]), sort(want$node[in_cone]),
                     label = label)
    w <- want[in_cone, ]
    got <- nd[match(w$node, nd$name), ]
    expect_equal(got$to_variable, w$up, tolerance = 1e-12, label = label)
    expect_equal(got$from_variable, w$down, tolerance = 1e-12, label = label)
    expect_identical(as.double(got$steps_to), w$up_steps, label = label)
    expect_identical(as.double(got$steps_from), w$down_steps, label = label)
    expect_identical(got$role,
                     c("implied", "implying")[1L + (!is.na(w$up) & (is.na(w$down) | w$up > w$down))],
                     label = label)
    # Its arcs are the graph's within one side (the variable on both), and
    # the variable stands between the sides.
    up <- c(rownames(m)[v], w$node[!is.na(w$up)])
    down <- c(rownames(m)[v], w$node[!is.na(w$down)])
    strong <- which(m >= threshold & row(m) != col(m), arr.ind = TRUE)
    from <- rownames(m)[strong[, 1L]]
    to <- rownames(m)[strong[, 2L]]
    expect_identical(nrow(cone$arcs),
                     sum((from %in% up & to %in% up) | (from %in% down & to %in% down)),
                     label = label)
    if (nrow(cone$arcs)) {
      from <- cone$nodes$name[cone$arcs$from]
      to <- cone$nodes$name[cone$arcs$to]
      expect_identical(cone$arcs$value, unname(m[cbind(from, to)]), label = label)
      expect_true(all(cone$arcs$value >= threshold), label = label)
    }
    centre <- nd$layer[nd$role == "variable"]
    expect_true(all(nd$layer[nd$role == "implying"] < centre), label = label)
    expect_true(all(nd$layer[nd$role == "implied"] > centre), label = label)
    expect_identical(cone$cone$variable, rownames(m)[v])
  }
})

test_that("a cone comes from a table, a matrix, rules or a graph alike", {
  set.seed(3)
  n <- 80
  a <- rbinom(n, 1, 0.3)
  b <- pmax(a, rbinom(n, 1, 0.2))
  c <- pmax(b, rbinom(n, 1, 0.2))
  d <- rbinom(n, 1, 0.5)
  tab <- cbind(a = a, b = b, c = c, d = d)
  # The entropic index: the classical one of 80 subjects prints as 1 too often.
  m <- implication_matrix(tab, index = "entropic")
  from_graph <- implicative_cone(implicative_graph(tab, index = "entropic",
                                                   thresholds = c(0.9, 0.8)), "b")
  expect_identical(from_graph$nodes$role[match(c("a", "b", "c"), from_graph$nodes$name)],
                   c("implying", "variable", "implied"))
  for (x in list(tab, m)) {
    cone <- implicative_cone(x, "b", index = "entropic", thresholds = c(0.9, 0.8))
    expect_identical(cone$nodes, from_graph$nodes)
    expect_identical(cone$arcs, from_graph$arcs)
  }
  # A threshold below the graph's gives the graph those arcs.
  low <- implicative_cone(tab, "b", index = "entropic", threshold = 0.5)
  expect_identical(low$cone$threshold, 0.5)
  expect_true(min(low$thresholds) == 0.5)
  # Rules: a body of several items is a node of its own.
  rules <- data.frame(body = c("a", "a & d", "b"), head = c("b", "c", "c"),
                      classical = c(0.95, 0.97, 0.9))
  rc <- implicative_cone(rules, "c", index = "classical", thresholds = 0.85)
  expect_identical(sort(rc$nodes$name), c("a", "a & d", "b", "c"))
  expect_identical(rc$items[[match("a & d", rc$nodes$name)]], c("a", "d"))
  expect_equal(rc$nodes$to_variable[rc$nodes$name == "a"], 0.95 * 0.9)
  text <- capture.output(print(rc))
  expect_match(text, "Cone of c at threshold 0.85: 3 implying, 0 implied", all = FALSE)
  expect_match(text, "a & d +=> c +0.9700 +\\(1 step\\)", all = FALSE)

  g <- implicative_graph(tab, index = "entropic", thresholds = c(0.9, 0.8))
  bad <- list(
    list(function() implicative_cone(g, "z"), "no node 'z'"),
    list(function() implicative_cone(g, c("a", "b")), "one node name"),
    list(function() implicative_cone(g, "b", depth = 0), "depth"),
    list(function() implicative_cone(g, "b", depth = 1.5), "depth"),
    list(function() implicative_cone(g, "b", threshold = 0.5), "below its lowest threshold 0.8"),
    list(function() implicative_cone(g, "b", threshold = 2), "threshold"),
    list(function() implicative_cone(g, "b", index = "classical"), "built already"))
  for (b in bad) expect_error(b[[1L]](), b[[2L]])
})

test_that("a cone is drawn with its variable marked", {
  m <- structure(matrix(c(0, 0.95, 0, 0, 0, 0.9, 0, 0, 0), 3, byrow = TRUE,
                        dimnames = rep(list(c("x", "y", "z")), 2)), index = "classical")
  cone <- implicative_cone(m, "y", thresholds = 0.85)
  file <- tempfile(fileext = ".png")
  grDevices::png(file, 600, 400)
  expect_silent(plot(cone))
  grDevices::dev.off()
  expect_gt(file.size(file), 0)
  expect_identical(cone$nodes$layer, c(1L, 2L, 3L))
  page <- tempfile(fileext = ".html")
  write_html(cone, page)
  expect_match(readLines(page, warn = FALSE), "Implicative cone of y", all = FALSE, fixed = TRUE)
})

test_that("every arc carries the category most over-represented among its subjects", {
  # 12 subjects; the arcs come from a table of three variables, the
  # categories are small enough for the exact binomial tail everywhere.
  tab <- cbind(a = c(1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0),
               b = c(1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1),
               c = c(1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 1, 1))
  rownames(tab) <- paste0("s", 1:12)
  cats <- data.frame(g = factor(c("x", "x", "x", "y", "y", "z", "z", "y", "z", "z", "x", "y")),
                     none = rep(FALSE, 12), row.names = rownames(tab))
  g <- implicative_graph(tab, thresholds = 0.5, categories = cats)
  a <- as.data.frame(g)
  expect_gt(nrow(a), 2L)
  ct <- sia_table(cats)
  for (i in seq_len(nrow(a))) {
    both <- tab[, a$from[i]] * tab[, a$to[i]]
    p <- sum(both) / 12
    t <- colSums(ct * both)
    N <- colSums(ct)
    risk <- stats::pbinom(t, N, p, lower.tail = FALSE)
    risk[N == 0] <- NA
    best <- which.min(risk)
    expect_identical(a$with_both[i], sum(both))
    expect_identical(a$category[i], colnames(ct)[best])
    expect_equal(a$category_risk[i], unname(risk[best]), tolerance = 1e-12)
    expect_identical(a$category_t[i], unname(t[best]))
    expect_identical(a$category_N[i], unname(N[best]))
  }
  # The same columns from the matrix or from rules with the table beside them.
  m <- implication_matrix(tab)
  expect_identical(implicative_graph(m, thresholds = 0.5, categories = cats, data = tab)$arcs,
                   g$arcs)
  rules <- data.frame(body = c("a & b", "a"), head = c("c", "b"), classical = c(0.9, 0.8))
  rg <- as.data.frame(implicative_graph(rules, thresholds = 0.5, categories = cats, data = tab))
  row <- rg[rg$from == "a & b", ]
  expect_identical(row$with_both, sum(tab[, "a"] * tab[, "b"] * tab[, "c"]))
  # Nothing stands out when every subject or none has both ends.
  tiny <- cbind(u = rep(1, 6), w = rep(1, 6))
  rownames(tiny) <- paste0("s", 1:6)
  flat <- implicative_graph(implication_matrix(cbind(u = c(1, 1, 1, 0, 0, 0), w = c(1, 1, 1, 0, 0, 0))),
                            thresholds = 0, categories = data.frame(k = c(1, 0, 1, 0, 1, 0)),
                            data = tiny)
  expect_true(all(is.na(flat$arcs$category)))
  expect_true(all(is.na(flat$arcs$category_risk)))
  # Drawn as labels on request.
  file <- tempfile(fileext = ".png")
  grDevices::png(file, 600, 400)
  expect_silent(plot(g, categories = TRUE, values = TRUE))
  grDevices::dev.off()
  expect_error(plot(implicative_graph(tab, thresholds = 0.5), categories = TRUE),
               "no categories on its arcs")
  expect_error(implicative_graph(m, categories = cats), "table of subjects")
  expect_error(implicative_graph(tab, categories = cats, data = tab), "only with a matrix or rules")
  expect_error(implicative_graph(tab, categories = cats[1:5, ]), "no row for the subjects")
})
