# Drawing of a tree: the variables along the bottom in tree order, one
# junction per level at the height of its value, the axis turned so that the
# first levels (the strongest links) sit lowest.

# Where every level's junction and its two parts lie in the drawing.
tree_layout <- function(x) {
  n <- length(x$variables)
  L <- nrow(x$levels)
  pos <- integer(n)
  pos[x$order] <- seq_len(n)
  values <- x$levels$value
  base <- max(c(1, values[is.finite(values)]))
  node_x <- numeric(L)
  part <- function(code) {
    if (code < 0L) c(pos[-code], base) else c(node_x[code], values[code])
  }
  out <- data.frame(level = seq_len(L), x = numeric(L), y = values, left_x = numeric(L),
                    left_y = numeric(L), right_x = numeric(L), right_y = numeric(L))
  for (l in seq_len(L)) {
    a <- part(x$merge[l, 1L])
    b <- part(x$merge[l, 2L])
    node_x[l] <- (a[1L] + b[1L]) / 2
    out[l, c("x", "left_x", "left_y", "right_x", "right_y")] <- c(node_x[l], a, b)
  }
  list(levels = out, base = base, positions = pos)
}

plot.sia_tree <- function(x, col = "black", significant_col = "red", main = tree_title(x),
                          ylab = NULL, cex = 0.8, legend = TRUE, ...) {
  legend <- check_flag(legend, "legend")
  lay <- tree_layout(x)
  lv <- lay$levels
  n <- length(x$variables)
  vals <- lv$y[is.finite(lv$y)]
  top <- if (length(vals)) min(vals) else lay$base - 1
  span <- lay$base - top
  if (span <= 0) span <- 1
  if (is.null(ylab))
    ylab <- if (x$kind == "similarity") "similarity" else "cohesion"

  labels <- x$variables[x$order]
  old <- graphics::par(mar = c(min(20, 1 + 0.6 * max(nchar(labels), 1L) * cex), 4.5, 3, 1))
  on.exit(graphics::par(old), add = TRUE)
  graphics::plot.new()
  graphics::plot.window(xlim = c(0.5, n + 0.5), ylim = c(lay$base, top - 0.08 * span))
  graphics::axis(2, las = 1)
  graphics::axis(1, at = seq_len(n), labels = labels, las = 2, tick = FALSE, cex.axis = cex)
  graphics::title(main = main, ylab = ylab)

  sig <- x$levels$significant
  colour <- ifelse(sig, significant_col, col)
  width <- ifelse(sig, 2, 1)
  graphics::segments(lv$left_x, lv$left_y, lv$left_x, lv$y, col = colour, lwd = width)
  graphics::segments(lv$right_x, lv$right_y, lv$right_x, lv$y, col = colour, lwd = width)
  if (x$kind == "hierarchy") {
    # Every class of the hierarchy is oriented from its left part to its right
    # part; a class that could be read either way gets arrows at both ends.
    both <- x$levels$reversible
    for (l in seq_len(nrow(lv)))
      graphics::arrows(lv$left_x[l], lv$y[l], lv$right_x[l], lv$y[l], length = 0.08,
                       code = if (both[l]) 3L else 2L, col = colour[l], lwd = width[l])
  } else {
    graphics::segments(lv$left_x, lv$y, lv$right_x, lv$y, col = colour, lwd = width)
  }
  if (legend && any(sig))
    graphics::legend("topright", legend = "significant level", col = significant_col,
                     lwd = 2, bty = "n", cex = cex)
  invisible(lay)
}
