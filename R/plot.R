# Drawing of a tree: the variables along the bottom in tree order, one
# junction per level, the first levels (the strongest links) lowest. A level
# sits at the height of its value, or at its rank when the values crowd (with
# thousands of subjects most similarities lie just below 1). The classes left
# at the end are joined, dashed, under a root below the last level.

# Levels are spaced by rank when half of the gaps between neighbouring level
# heights are under a tenth of an even spacing.
values_crowd <- function(values) {
  v <- sort(values[is.finite(values)])
  if (length(v) < 2L) return(FALSE)
  if (diff(range(v)) == 0) return(TRUE)
  gaps <- diff(v) / diff(range(v))
  stats::median(gaps) < 0.1 / (length(v) - 1L)
}

# The drawing height of every level (larger = higher up) and of the root.
level_heights <- function(values, mode, root_value) {
  L <- length(values)
  if (mode == "rank") return(list(y = seq_len(L), root = L + 1))
  # Values fall from the first level to the last; 1 - value grows upwards.
  y <- 1 - values
  root <- 1 - root_value
  # Equal values stay distinct steps: each repeat is lifted a little above
  # the level before it.
  span <- max(diff(range(c(y, root)[is.finite(c(y, root))])), 1e-9)
  for (l in seq_len(L)[-1L]) {
    if (is.finite(y[l]) && is.finite(y[l - 1L]) && y[l] <= y[l - 1L] &&
        abs(y[l] - y[l - 1L]) < 0.004 * span)
      y[l] <- y[l - 1L] + 0.004 * span
  }
  list(y = y, root = max(root, y[is.finite(y)] + 0.004 * span))
}

# Where every junction and its two parts lie in the drawing.
tree_layout <- function(x, mode = "value") {
  n <- length(x$variables)
  L <- nrow(x$levels)
  merge <- x$merge
  total <- nrow(merge)
  pos <- integer(n)
  pos[x$order] <- seq_len(n)
  root_value <- if (total > L) 1 - x$height[total] else NA_real_
  h <- level_heights(x$levels$value, mode, if (is.na(root_value)) 0 else root_value)
  y <- c(h$y, rep(h$root, total - L))
  base <- min(c(0, y[is.finite(y)]))
  # A level of value 1 would lie on the variables' line itself, its two
  # branches of no length: the variables then start a little below it.
  if (mode == "value" && any(y[seq_len(L)] <= base, na.rm = TRUE))
    base <- base - 0.04 * max(diff(range(c(y[is.finite(y)], base))), 1e-9)
  node_x <- numeric(total)
  part <- function(code) {
    if (code < 0L) c(pos[-code], base) else c(node_x[code], y[code])
  }
  out <- data.frame(level = seq_len(total), x = numeric(total), y = y,
                    left_x = numeric(total), left_y = numeric(total),
                    right_x = numeric(total), right_y = numeric(total),
                    formed = seq_len(total) <= L)
  for (l in seq_len(total)) {
    a <- part(merge[l, 1L])
    b <- part(merge[l, 2L])
    node_x[l] <- (a[1L] + b[1L]) / 2
    out[l, c("x", "left_x", "left_y", "right_x", "right_y")] <- c(node_x[l], a, b)
  }
  list(levels = out, base = base, positions = pos, mode = mode)
}

# Values printed with as many digits as it takes to tell them apart (values
# near 1 need many), at most 12.
distinct_labels <- function(v) {
  for (d in 3:12) {
    out <- formatC(v, digits = d, format = "g")
    if (!anyDuplicated(out[!duplicated(v)])) break
  }
  out
}

plot.sia_tree <- function(x, height = c("value", "rank"), col = "black",
                          significant_col = "red", main = tree_title(x), ylab = NULL,
                          cex = 0.8, legend = TRUE, categories = FALSE, ...) {
  pars <- plot_dots_par(list(...), "plot", names(formals(plot.sia_tree)))
  if (length(pars)) {
    old_pars <- graphics::par(pars)
    on.exit(graphics::par(old_pars), add = TRUE)
  }
  legend <- check_flag(legend, "legend")
  category_mode <- plot_category_mode(x, categories)
  L <- nrow(x$levels)
  auto <- missing(height)
  height <- check_choice(height, c("value", "rank"), "height")
  crowded <- auto && L >= 2L && values_crowd(x$levels$value)
  if (crowded) height <- "rank"
  lay <- tree_layout(x, height)
  lv <- lay$levels
  n <- length(x$variables)
  top <- max(c(lay$base + 1e-9, lv$y[is.finite(lv$y)]))
  span <- top - lay$base
  if (is.null(ylab))
    ylab <- if (height == "rank") "level (spaced by rank)"
            else if (x$kind == "similarity") "similarity" else "cohesion"

  labels <- x$variables[x$order]
  # Every label is drawn: as large as cex when they fit side by side, smaller
  # otherwise, and never below min_cex (the note then says how wide a device
  # they need).
  min_cex <- 0.35
  old <- graphics::par(no.readonly = TRUE)[c("mar", "xpd")]
  on.exit(graphics::par(old), add = TRUE)
  line_in <- graphics::par("csi")
  # In rank mode the right margin holds the level values and their title, so
  # it is as wide as the longest value printed there.
  at <- unique(round(seq(1, L, length.out = min(L, 8L))))
  value_labels <- if (height == "rank") distinct_labels(x$levels$value[at])
  value_lines <- if (height == "rank") {
    min(max(c(0, graphics::strwidth(value_labels, units = "inches", cex = 0.7))) / line_in, 12)
  } else 0
  right <- if (height == "rank") value_lines + 2.5 else 1
  plot_in <- graphics::par("fin")[1L] - (6 + right) * line_in
  fit <- min(cex, plot_in / (n * line_in * 1.05))
  label_cex <- max(fit, min_cex)
  label_in <- max(graphics::strwidth(labels, units = "inches", cex = label_cex), 0.1)
  graphics::par(mar = c(min(label_in / line_in + 1.5, 25), 6, 4.1 + 0.9 * 3, right))
  graphics::plot.new()
  graphics::plot.window(xlim = c(0.5, n + 0.5), ylim = c(lay$base, top + 0.06 * span))
  if (height == "rank") {
    # Level numbers on the left, their values on the right.
    graphics::axis(2, at = at, las = 1)
    graphics::axis(4, at = at, labels = value_labels, las = 1, cex.axis = 0.7)
    graphics::mtext(if (x$kind == "similarity") "similarity" else "cohesion", side = 4,
                    line = value_lines + 1.2, cex = 0.8)
  } else {
    ticks <- pretty(1 - c(lay$base, top))
    ticks <- ticks[ticks <= 1]
    graphics::axis(2, at = 1 - ticks, labels = ticks, las = 1)
  }
  graphics::text(seq_len(n), graphics::par("usr")[3L] - 0.01 * span, labels, srt = 90,
                 adj = c(1, 0.5), xpd = TRUE, cex = label_cex)
  notes <- c(
    if (crowded) "levels spaced by rank: their values are too close to tell apart",
    if (fit < min_cex)
      sprintf("labels overlap: %d labels need a device about %.0f in wide", n,
              ceiling(n * line_in * min_cex * 1.05 + graphics::par("din")[1L] - plot_in)),
    if (any(!lv$formed))
      sprintf("dashed: %d classes left at the end, joined here, not by the analysis",
              sum(!lv$formed) + 1L))
  # The legend takes the line just above the drawing, at its right, so it
  # never covers a junction; the notes stand above it, one per line, under
  # the title.
  sig <- c(x$levels$significant, rep(FALSE, sum(!lv$formed)))
  show_legend <- legend && any(sig)
  above <- if (show_legend) 1.1 else 0
  for (k in seq_along(notes))
    graphics::mtext(notes[k], side = 3, line = 0.2 + above + 0.9 * (length(notes) - k),
                    cex = 0.75)
  graphics::title(main = main, line = 1 + above + 0.9 * length(notes))
  graphics::title(ylab = ylab, line = if (height == "rank") 3 else 4.5)

  colour <- ifelse(sig, significant_col, ifelse(lv$formed, col, "grey50"))
  # Widths are relative to par("lwd"), which plot(tree, lwd = ) sets.
  width <- ifelse(sig, 2, 1) * graphics::par("lwd")
  type <- ifelse(lv$formed, 1L, 2L)
  graphics::segments(lv$left_x, lv$left_y, lv$left_x, lv$y, col = colour, lwd = width, lty = type)
  graphics::segments(lv$right_x, lv$right_y, lv$right_x, lv$y, col = colour, lwd = width,
                     lty = type)
  if (x$kind == "hierarchy") {
    # Every class of the hierarchy is oriented from its left part to its right
    # part; a class that could be read either way gets arrows at both ends.
    both <- x$levels$reversible
    for (l in seq_len(L))
      graphics::arrows(lv$left_x[l], lv$y[l], lv$right_x[l], lv$y[l], length = 0.08,
                       code = if (both[l]) 3L else 2L, col = colour[l], lwd = width[l])
    joins <- which(!lv$formed)
    graphics::segments(lv$left_x[joins], lv$y[joins], lv$right_x[joins], lv$y[joins],
                       col = colour[joins], lty = 2L)
  } else {
    graphics::segments(lv$left_x, lv$y, lv$right_x, lv$y, col = colour, lwd = width, lty = type)
  }
  if (!is.null(category_mode)) draw_best_categories(x, lv, category_mode, significant_col, span)
  if (show_legend)
    graphics::legend("bottomright", inset = c(0, 1), xpd = NA,
                     legend = if (is.null(category_mode)) "significant level"
                              else sprintf("significant level: its most %s category (risk)",
                                           if (category_mode == "contribution") "contributive"
                                           else "typical"),
                     col = significant_col, lwd = 2, bty = "n", cex = 0.8)
  invisible(lay)
}

# Which mode's best categories plot(categories =) writes: TRUE takes the
# contribution when the tree has it, else the typicality.
plot_category_mode <- function(x, categories) {
  if (isFALSE(categories)) return(NULL)
  modes <- unique(x$categories$mode)
  if (isTRUE(categories)) {
    if (!length(modes))
      stop("the tree has no categories to draw: build it with 'categories ='", call. = FALSE)
    return(if ("contribution" %in% modes) "contribution" else "typicality")
  }
  if (!is.character(categories) || length(categories) != 1L || is.na(categories) ||
      !categories %in% c("contribution", "typicality"))
    stop("'categories' must be TRUE, FALSE, \"contribution\" or \"typicality\"", call. = FALSE)
  if (!categories %in% modes)
    stop(sprintf("the tree has no %s categories", categories), call. = FALSE)
  categories
}

# Beside every significant level, the level's best category and its risk,
# just above the junction, to its right.
draw_best_categories <- function(x, lv, mode, colour, span) {
  best <- x$categories[x$categories$best & x$categories$mode == mode, , drop = FALSE]
  sig <- which(x$levels$significant)
  best <- best[match(sig, best$level), , drop = FALSE]
  keep <- !is.na(best$level)
  if (!any(keep)) return(invisible())
  sig <- sig[keep]
  best <- best[keep, , drop = FALSE]
  text <- sprintf("%s (%s)", best$category, vapply(best$risk, function(r) format(signif(r, 2)), ""))
  # On a white ground, so that the bars of nearby levels do not cross it.
  cex <- 0.75
  at_x <- pmax(lv$left_x[sig], lv$right_x[sig]) + graphics::strwidth("n", cex = cex) / 2
  at_y <- lv$y[sig] + 0.015 * span
  w <- graphics::strwidth(text, cex = cex)
  h <- graphics::strheight(text, cex = cex)
  # A label that would run off the device stands above its junction's bar,
  # ending at the bar's right end.
  edge <- graphics::grconvertX(1, "ndc", "user")
  over <- at_x + w > edge
  at_x[over] <- pmax(lv$left_x[sig], lv$right_x[sig])[over] - w[over] -
    graphics::strwidth("n", cex = cex) / 2
  graphics::rect(at_x, at_y - 0.2 * h, at_x + w, at_y + 1.2 * h, col = "white", border = NA,
                 xpd = NA)
  graphics::text(at_x, at_y, text, adj = c(0, 0), cex = cex, col = colour, xpd = NA)
}
