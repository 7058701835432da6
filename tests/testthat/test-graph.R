# The implicative graph: which arcs it keeps, which a path implies, its inputs,
# its layout and its drawing.

# Implication values row -> column among named variables; unnamed pairs 0.
value_matrix <- function(names, arcs) {
  m <- matrix(0, length(names), length(names), dimnames = list(names, names))
  for (a in arcs) m[a[[1L]], a[[2L]]] <- a[[3L]]
  structure(m, index = "classical")
}

# A chain a -> b -> c with the bypass a -> c, an arc b -> d that a path
# through the weaker c -> d does not imply, a cycle e -> f -> g -> e, a two-way
# pair d <-> h and an isolated variable.
fixture <- value_matrix(c("a", "b", "c", "d", "e", "f", "g", "h", "lone"), list(
  list("a", "b", 0.995), list("b", "c", 0.96), list("a", "c", 0.92), list("c", "d", 0.86),
  list("b", "d", 0.991), list("e", "f", 0.96), list("f", "g", 0.955), list("g", "e", 0.97),
  list("d", "h", 0.97), list("h", "d", 0.91), list("a", "h", 0.5), list("lone", "a", 0.84)))

arc_keys <- function(from, to) sort(paste(from, to, sep = " -> "))

test_that("arcs reach the lowest threshold, record the highest reached, and a path hides the arcs it implies", {
  g <- implicative_graph(fixture)
  a <- as.data.frame(g)
  expected <- data.frame(
    from = c("a", "a", "b", "b", "c", "d", "e", "f", "g", "h"),
    to = c("b", "c", "c", "d", "d", "h", "f", "g", "e", "d"),
    threshold = c(0.99, 0.90, 0.95, 0.99, 0.85, 0.95, 0.95, 0.95, 0.95, 0.90),
    transitive = c(FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE),
    reverse = c(FALSE, FALSE, FALSE, FALSE, FALSE, TRUE, FALSE, FALSE, FALSE, TRUE))
  expect_equal(a[, names(expected)], expected)
  expect_equal(a$value, fixture[cbind(a$from, a$to)])
  expect_equal(a$drawn, !a$transitive)
  expect_equal(g$nodes$isolated, g$nodes$name == "lone")
  # The two-way pair is one edge of the drawing, with both directions.
  pair <- g$edges[!is.na(g$edges$backward), ]
  expect_equal(nrow(pair), 1L)
  expect_setequal(g$nodes$name[c(pair$from, pair$to)], c("d", "h"))

  shown <- implicative_graph(fixture, transitive = TRUE)
  expect_equal(as.data.frame(shown)$transitive, a$transitive)
  expect_true(all(as.data.frame(shown)$drawn))
  expect_equal(nrow(shown$edges), nrow(g$edges) + 1L)
})

test_that("arcs implied by each other's path are not both hidden", {
  cases <- list(
    # a <-> b with a -> c and b -> c: one of the two arcs into c stays.
    pair = list(list("a", "b", 0.99), list("b", "a", 0.99), list("a", "c", 0.97),
                list("b", "c", 0.98)),
    # a cycle with a chord at one threshold: the chord goes, the cycle stays.
    chord = list(list("a", "b", 0.99), list("b", "c", 0.99), list("c", "a", 0.99),
                 list("a", "c", 0.995)),
    # a three-cycle all of whose members imply d.
    fan = list(list("a", "b", 0.96), list("b", "c", 0.96), list("c", "a", 0.96),
               list("a", "d", 0.97), list("b", "d", 0.97), list("c", "d", 0.98)))
  hidden <- list(pair = "a -> c", chord = "a -> c", fan = c("a -> d", "b -> d"))
  for (case in names(cases)) {
    a <- as.data.frame(implicative_graph(value_matrix(c("a", "b", "c", "d"), cases[[case]])))
    expect_setequal(paste(a$from, a$to, sep = " -> ")[a$transitive], hidden[[case]])
  }
})

# Literal reachability: reach[i, j] when a path of one or more arcs of adj
# leads from i to j.
literal_reach <- function(adj) {
  n <- nrow(adj)
  reach <- adj
  for (k in seq_len(n)) reach <- reach | outer(reach[, k], reach[k, ], "&")
  reach
}

test_that("on random graphs hidden arcs have a path of shown arcs, and what is shown reaches what all arcs reach", {
  seed <- use_test_seed("hiding of implied arcs on random graphs")
  for (trial in 1:150) {
    n <- sample(3:7, 1L)
    names <- letters[seq_len(n)]
    m <- matrix(0, n, n, dimnames = list(names, names))
    on <- matrix(runif(n * n) < runif(1L, 0.2, 0.6), n)
    diag(on) <- FALSE
    # Few distinct values, so that ties and shared thresholds are common.
    m[on] <- sample(c(0.86, 0.91, 0.96, 0.96, 0.995), sum(on), replace = TRUE)
    acyclic <- trial %% 3L == 0L
    if (acyclic) m[lower.tri(m)] <- 0
    g <- implicative_graph(structure(m, index = "classical"))
    a <- g$arcs
    info <- sprintf("seed %d, trial %d", seed, trial)
    for (t in g$thresholds) {
      all <- shown <- matrix(FALSE, n, n)
      at <- a$threshold >= t
      all[cbind(a$from[at], a$to[at])] <- TRUE
      shown[cbind(a$from[at & !a$transitive], a$to[at & !a$transitive])] <- TRUE
      expect_equal(literal_reach(shown), literal_reach(all), info = info)
    }
    for (k in which(a$transitive)) {
      # A path of shown arcs at least as strong, not through the arc itself.
      use <- matrix(FALSE, n, n)
      ok <- !a$transitive & a$threshold >= a$threshold[k]
      use[cbind(a$from[ok], a$to[ok])] <- TRUE
      expect_true(literal_reach(use)[a$from[k], a$to[k]], info = info)
    }
    if (acyclic) {
      # Without cycles an arc is hidden exactly when another path of arcs at
      # least as strong leads from its tail to its head.
      for (k in seq_len(nrow(a))) {
        use <- matrix(FALSE, n, n)
        ok <- a$threshold >= a$threshold[k] & seq_len(nrow(a)) != k
        use[cbind(a$from[ok], a$to[ok])] <- TRUE
        expect_equal(a$transitive[k], literal_reach(use)[a$from[k], a$to[k]], info = info)
      }
    }
  }
})

# The module hides the arcs that the former search in R hid, on random
# matrices of a few dozen variables with cycles, ties and shared thresholds.
test_that("the module hides the same arcs as the search in R", {
  seed <- use_test_seed("implied arcs: module against R")
  for (trial in 1:40) {
    n <- sample(c(2:12, 40, 90), 1L)
    m <- matrix(0, n, n)
    on <- matrix(runif(n * n) < runif(1L, 0.05, 0.7), n)
    diag(on) <- FALSE
    m[on] <- if (trial %% 2L) sample(c(0.86, 0.91, 0.96, 0.995), sum(on), replace = TRUE) else
      runif(sum(on), 0.84, 1)
    if (trial %% 5L == 0L) m[lower.tri(m)] <- 0
    keep <- which(m >= 0.85)
    from <- (keep - 1L) %% n + 1L
    to <- (keep - 1L) %/% n + 1L
    rank <- findInterval(-m[keep], -c(0.99, 0.95, 0.90, 0.85), left.open = TRUE) + 1L
    expect_identical(implied_by_paths(n, from, to, m[keep], rank),
                     implied_by_paths_in_r(n, from, to, m[keep], rank),
                     label = sprintf("seed %d, trial %d", seed, trial))
  }
})

test_that("variables and isolated choose the nodes", {
  cases <- list(
    list(variables = NULL, isolated = TRUE, nodes = rownames(fixture)),
    list(variables = NULL, isolated = FALSE, nodes = setdiff(rownames(fixture), "lone")),
    list(variables = c("h", "d", "a"), isolated = TRUE, nodes = c("h", "d", "a")),
    list(variables = c("h", "d", "a"), isolated = FALSE, nodes = c("h", "d")))
  for (case in cases) {
    g <- implicative_graph(fixture, variables = case$variables, isolated = case$isolated)
    expect_equal(g$nodes$name, case$nodes)
    a <- as.data.frame(g)
    expect_true(all(c(a$from, a$to) %in% case$nodes))
    expect_true(all(a$from %in% g$nodes$name & a$to %in% g$nodes$name))
  }
  g <- implicative_graph(fixture, variables = c("a", "b", "c"))
  # Without d the bypass a -> c is still implied by a -> b -> c.
  expect_equal(arc_keys(as.data.frame(g)$from, as.data.frame(g)$to),
               c("a -> b", "a -> c", "b -> c"))
})

test_that("a table, its implication matrix and its rules give the same graph", {
  tab <- sia_table(mtcars[, c("mpg", "hp", "wt", "am", "vs")], k = 2)
  for (index in c("classical", "entropic")) {
    from_table <- as.data.frame(implicative_graph(tab, index = index))
    from_matrix <- implicative_graph(implication_matrix(tab, index = index))
    expect_equal(from_table, as.data.frame(from_matrix))
    expect_equal(from_matrix$index, index)
  }
  rules <- sia_rules(tab, support = 0, threshold = 0, min_items = 2, max_items = 2,
                     filter = "classical")
  from_rules <- as.data.frame(implicative_graph(rules))
  from_table <- as.data.frame(implicative_graph(tab))
  key <- function(a) a[order(a$from, a$to), c("from", "to", "threshold", "transitive")]
  expect_equal(key(from_rules), key(from_table), ignore_attr = TRUE)
})

test_that("a matrix is read as index values only when it says so, never by its shape", {
  # Three subjects named like the three variables: a square table whose rows
  # are named like its columns is still a table of subjects.
  tab <- matrix(c(1, 1, 0, 1, 1, 1, 0, 1, 1), 3, 3,
                dimnames = list(c("a", "b", "c"), c("a", "b", "c")))
  expect_warning(g <- implicative_graph(tab, thresholds = 0), class = "tavex_unmarked_matrix")
  expect_equal(g$source, "table")
  expect_no_warning(implicative_graph(as.data.frame(tab), thresholds = 0))
  m <- implication_matrix(tab)
  expect_s3_class(m, "sia_index_matrix")
  expect_equal(implicative_graph(m, thresholds = 0)$source, "matrix")
  expect_equal(implicative_graph(unclass(m), thresholds = 0)$source, "matrix")  # its index attribute
  expect_equal(as.data.frame(implicative_graph(m, thresholds = 0)),
               as.data.frame(implicative_graph(as.data.frame(tab), thresholds = 0)))
  expect_s3_class(similarity_matrix(tab), "sia_index_matrix")
  expect_output(print(m), "classical index between 3 variables")
})

test_that("a body of several items is a node of its own, whichever form the rules give bodies in", {
  rules <- data.frame(body = c("a & b", "a", "c", "b & c"), head = c("c", "d", "d", "a"),
                      classical = c(0.995, 0.97, 0.5, 0.91), stringsAsFactors = FALSE)
  g <- implicative_graph(rules)
  expect_equal(g$nodes$name, c("c", "d", "a", "a & b", "b & c"))
  expect_equal(g$nodes$items, c(1L, 1L, 1L, 2L, 2L))
  expect_setequal(arc_keys(as.data.frame(g)$from, as.data.frame(g)$to),
                  c("a -> d", "a & b -> c", "b & c -> a"))
  listed <- rules
  listed$body <- list(c("a", "b"), "a", "c", c("b", "c"))
  expect_equal(implicative_graph(listed)$arcs, g$arcs)
  expect_equal(implicative_graph(listed)$items, g$items)
  # variables keeps the rules whose every item it names.
  expect_equal(implicative_graph(rules, variables = c("a", "b", "c"))$nodes$name,
               c("c", "a", "a & b", "b & c"))
})

test_that("bad arguments get clear errors", {
  sim <- structure(fixture, index = "similarity")
  rules <- data.frame(body = "a", head = "b", classical = 0.99)
  cases <- list(
    list(quote(implicative_graph(fixture, thresholds = c(0.9, 1.2))), "'thresholds'"),
    list(quote(implicative_graph(fixture, thresholds = c(0.9, 0.9))), "distinct"),
    list(quote(implicative_graph(fixture, thresholds = numeric(0))), "'thresholds'"),
    list(quote(implicative_graph(fixture, variables = c("a", "zz"))), "zz"),
    list(quote(implicative_graph(fixture, variables = c("a", "a"))), "twice"),
    list(quote(implicative_graph(value_matrix(c("a", "b", "a"), list()))), "'a' is repeated"),
    list(quote(implicative_graph(structure(matrix(0, 2, 2, dimnames = list(c("a", "a"), c("a", "a"))),
                                           index = "classical"))), "distinct"),
    list(quote(implicative_graph(fixture, index = "entropic")), "classical values"),
    list(quote(implicative_graph(sim)), "similarity"),
    list(quote(implicative_graph(structure(fixture * 2, index = "classical"))), "0..1"),
    list(quote(implicative_graph(fixture, transitive = NA)), "'transitive'"),
    list(quote(implicative_graph(rules, index = "entropic")), "no column"),
    list(quote(implicative_graph("text")), "'x'"),
    list(quote(implicative_graph(structure(data.frame(items = "a b"),
                                           class = c("sia_hyperedges", "data.frame")))),
         "hyperedges"),
    list(quote(plot(implicative_graph(fixture), col = "red")), "one entry per threshold"),
    list(quote(write_html(fixture, tempfile())), "implicative graph"),
    list(quote(write_html(implicative_graph(fixture), file.path(tempfile(), "g.html"))),
         "no folder"))
  for (case in cases) expect_error(eval(case[[1L]]), case[[2L]], fixed = TRUE,
                                   info = deparse(case[[1L]]))
})

# Labels of one layer row never overlap, and every shown arc of a graph
# without cycles points downwards.
layout_problems <- function(g) {
  nd <- g$nodes
  w <- tavex:::label_width(nd$name)
  out <- character(0)
  for (yy in unique(nd$y)) {
    i <- which(nd$y == yy)
    i <- i[order(nd$x[i])]
    if (length(i) > 1L) {
      gap <- diff(nd$x[i]) - (w[i][-1L] + w[i][-length(i)]) / 2
      if (any(gap < 0)) out <- c(out, sprintf("labels overlap in row %g", yy))
    }
  }
  out
}

test_that("the layout puts implying nodes above implied ones, keeps labels apart and survives cycles", {
  chain <- value_matrix(c("a", "b", "c", "d", "e"), list(
    list("a", "b", 0.99), list("b", "c", 0.99), list("c", "d", 0.96), list("a", "e", 0.9),
    list("e", "d", 0.9), list("a", "d", 0.86)))
  g <- implicative_graph(chain)
  a <- g$arcs[!g$arcs$transitive, ]
  expect_true(all(g$nodes$layer[a$from] < g$nodes$layer[a$to]))
  # Routes run from the tail to the head through a bend point on every layer
  # between them.
  for (e in seq_len(nrow(g$edges))) {
    r <- g$routes[[e]]
    expect_equal(unname(r[c(1L, nrow(r)), "y"]), g$nodes$y[c(g$edges$from[e], g$edges$to[e])])
    expect_equal(nrow(r), abs(diff(g$nodes$layer[c(g$edges$from[e], g$edges$to[e])])) + 1L)
  }
  cyc <- implicative_graph(value_matrix(c("a", "b", "c"), list(
    list("a", "b", 0.99), list("b", "c", 0.99), list("c", "a", 0.99))))
  expect_true(all(is.finite(c(cyc$nodes$x, cyc$nodes$y))))
  expect_length(unique(cyc$nodes$layer), 3L)

  set.seed(11)
  n <- 40
  m <- matrix(0, n, n, dimnames = rep(list(sprintf("variable_%02d", seq_len(n))), 2))
  m[matrix(runif(n * n) < 0.08, n)] <- 0.97
  diag(m) <- 0
  wide <- implicative_graph(structure(m, index = "classical"))
  expect_equal(layout_problems(wide), character(0))
})

# The calls of a recorded plot, by the name of the graphics routine.
recorded_calls <- function(expr) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  expr
  calls <- grDevices::recordPlot()[[1L]]
  vapply(calls, function(cl) {
    f <- cl[[2L]][[1L]]
    if (is.list(f) && !is.null(f$name)) f$name else deparse(f)[1L]
  }, character(1))
}

test_that("the plot draws one line per edge at its threshold into a non-empty image", {
  g <- implicative_graph(fixture)
  # Edges shown at a threshold: a two-way pair counts once.
  edges_at <- function(t) {
    shown <- tavex:::shown_arcs(g, t)
    sum(shown[g$edges$forward] | (!is.na(g$edges$backward) &
                                   shown[ifelse(is.na(g$edges$backward), 1L, g$edges$backward)]))
  }
  for (t in c(0.85, 0.95, 0.99)) {
    calls <- recorded_calls(plot(g, threshold = t, legend = FALSE))
    expect_equal(sum(calls == "C_plotXY"), edges_at(t), info = t)
  }
  expect_equal(edges_at(0.85), 8L)
  with_values <- recorded_calls(plot(g, values = TRUE, legend = FALSE))
  expect_equal(sum(with_values == "C_plotXY"), 8L)
  # The labels of the nodes in one call, then one value label per edge.
  expect_equal(sum(with_values == "C_text"), 1L + 8L)

  skip_if_not(capabilities("png") || capabilities("cairo"), "no PNG device")
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 800, height = 600)
  plot(g, values = TRUE)
  grDevices::dev.off()
  # A blank image of that size takes about 2 kB.
  expect_gt(file.size(file), 8000)
})

test_that("print, summary and the conversions describe the same arcs", {
  g <- implicative_graph(fixture)
  out <- capture.output(print(g))
  expect_match(out[1L], "9 nodes (classical index)", fixed = TRUE)
  expect_match(out[2L], "9 arcs drawn, 1 implied by a path (hidden), 1 two-way pair, 1 isolated",
               fixed = TRUE)
  expect_equal(sum(grepl(" -> ", out)), 9L)
  s <- summary(g)
  expect_equal(s$thresholds$arcs, c(2L, 5L, 2L, 1L))
  expect_equal(s$thresholds$drawn_at_least, c(2L, 7L, 8L, 9L))
  expect_output(print(s), "Arcs by threshold")
  expect_equal(as.data.frame(g, what = "nodes")$name, rownames(fixture))
  ig <- igraph::as.igraph(g)
  expect_equal(igraph::ecount(ig), nrow(g$arcs))
  expect_equal(igraph::V(ig)$name, g$nodes$name)
  expect_equal(igraph::E(ig)$transitive, g$arcs$transitive)
})

test_that("an empty graph and a graph without arcs still build, print and draw", {
  none <- implicative_graph(value_matrix(c("a", "b"), list(list("a", "b", 0.2))))
  expect_equal(nrow(none$arcs), 0L)
  expect_equal(none$nodes$isolated, c(TRUE, TRUE))
  expect_output(print(none), "0 arcs drawn")
  gone <- implicative_graph(value_matrix(c("a", "b"), list()), isolated = FALSE)
  expect_equal(nrow(gone$nodes), 0L)
  for (g in list(none, gone)) {
    calls <- recorded_calls(plot(g))
    expect_equal(sum(calls == "C_plotXY"), 0L)
  }
  page <- tempfile(fileext = ".html")
  write_html(gone, page)
  expect_true(file.size(page) > 0)
})

test_that("write_html writes one self-contained page, escaping names, and replaces a page whole", {
  nasty <- c("</script><script>alert(1)</script>", "a & \"b\" <i>", "plain")
  g <- implicative_graph(value_matrix(nasty, list(list(nasty[1L], nasty[2L], 0.99),
                                                  list(nasty[2L], nasty[3L], 0.96))))
  dir <- tempfile("tavex-page-")
  dir.create(dir)
  file <- file.path(dir, "graph.html")
  writeLines("old page", file)
  expect_equal(write_html(g, file, title = "<b>T</b>"), normalizePath(file))
  expect_equal(list.files(dir, all.files = TRUE, no.. = TRUE), "graph.html")
  page <- paste(readLines(file, encoding = "UTF-8"), collapse = "\n")
  expect_false(grepl("alert(1)</script>", page, fixed = TRUE))
  expect_false(grepl("<i>", page, fixed = TRUE))
  expect_false(grepl("<b>T", page, fixed = TRUE))
  expect_equal(lengths(regmatches(page, gregexpr("<script", page, fixed = TRUE))), 2L)
  # Nothing is fetched: no external scripts, styles or images.
  expect_false(grepl("(src|href)=", page))
  expect_false(grepl("https?://(?!www\\.w3\\.org/2000/svg)", page, perl = TRUE))
})
