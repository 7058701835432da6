# Drawing of an implicative graph with base graphics, on the layout the graph
# carries: layers from the top, arcs as smooth curves through their bend
# points, colour and line type by the threshold an arc reaches.

# Colour, line type and width of every threshold, strongest first: the four
# usual thresholds get red, blue, green and grey, more get a hue ramp.
threshold_style <- function(thresholds, col = NULL, lty = NULL) {
  k <- length(thresholds)
  if (is.null(col)) {
    col <- if (k <= 4L) c("red", "blue", "green3", "grey45")[seq_len(k)]
           else grDevices::hcl.colors(k, "Dark 3")
  }
  if (is.null(lty)) lty <- rep_len(c("solid", "dashed", "dotdash", "dotted"), k)
  if (length(col) != k || length(lty) != k)
    stop(sprintf("'col' and 'lty' need one entry per threshold (%d)", k), call. = FALSE)
  data.frame(threshold = thresholds, col = as.character(col), lty = lty,
             lwd = ifelse(seq_len(k) == 1L, 2.2, 1.6), stringsAsFactors = FALSE)
}

# What every edge of the drawing shows at a threshold: which of its two
# directions, the threshold of the shaft (the weaker of the shown arcs) and
# the text written on it: its values, its category or both.
edge_display <- function(g, threshold, digits = 2L, values = TRUE, categories = FALSE) {
  e <- g$edges
  a <- g$arcs
  shown <- shown_arcs(g, threshold)
  fwd <- !is.na(e$forward) & shown[ifelse(is.na(e$forward), 1L, e$forward)]
  bwd <- !is.na(e$backward) & shown[ifelse(is.na(e$backward), 1L, e$backward)]
  level_of <- function(k, on) ifelse(on, a$threshold[ifelse(is.na(k), 1L, k)], NA_real_)
  lf <- level_of(e$forward, fwd)
  lb <- level_of(e$backward, bwd)
  fmt <- function(k, on) ifelse(on, formatC(a$value[ifelse(is.na(k), 1L, k)],
                                            digits = digits, format = "f"), "")
  vf <- fmt(e$forward, fwd)
  vb <- fmt(e$backward, bwd)
  text <- if (values) ifelse(fwd & bwd, paste(vf, vb, sep = " / "), paste0(vf, vb))
          else rep("", nrow(e))
  if (categories) {
    # Both directions of a pair rest on the same subjects, hence on the same
    # category: it is written once, after the values.
    k <- ifelse(fwd, e$forward, e$backward)
    k[is.na(k)] <- 1L
    cat <- ifelse(is.na(a$category[k]) | !(fwd | bwd), "",
                  paste0(a$category[k], " (", signif(a$category_risk[k], 2), ")"))
    text <- trimws(paste(text, cat))
  }
  data.frame(forward = fwd, backward = bwd, forward_level = lf, backward_level = lb,
             level = pmin(lf, lb, na.rm = TRUE), text = text)
}

# The title of a drawing or a page: the index, and the variable of a cone.
graph_title <- function(g) {
  if (is.null(g$cone)) sprintf("Implicative graph (%s index)", g$index)
  else sprintf("Implicative cone of %s (%s index)", g$cone$variable, g$index)
}

plot.sia_graph <- function(x, threshold = min(x$thresholds), values = FALSE, col = NULL,
                           lty = NULL, cex = 0.8, main = NULL, legend = TRUE,
                           digits = 2L, categories = FALSE, ...) {
  pars <- plot_dots_par(list(...), "plot", names(formals(plot.sia_graph)))
  if (length(pars)) {
    old_pars <- graphics::par(pars)
    on.exit(graphics::par(old_pars), add = TRUE)
  }
  values <- check_flag(values, "values")
  categories <- check_flag(categories, "categories")
  if (categories && !"category" %in% names(x$arcs))
    stop("the graph has no categories on its arcs: build it with 'categories ='", call. = FALSE)
  legend <- check_flag(legend, "legend")
  digits <- check_digits(digits)
  threshold <- check_number(threshold, "threshold")
  if (!is.finite(threshold) || threshold < 0 || threshold > 1)
    stop(sprintf("'threshold' must lie in 0..1, like the graph's thresholds (%s)",
                 paste(x$thresholds, collapse = ", ")), call. = FALSE)
  if (length(x$thresholds) && threshold > max(x$thresholds))
    stop(sprintf("no arc can reach 'threshold' = %s: the graph's highest threshold is %s",
                 format(threshold), format(max(x$thresholds))), call. = FALSE)
  cex <- check_number(cex, "cex")
  if (cex <= 0) stop("'cex' must be positive", call. = FALSE)
  style <- threshold_style(x$thresholds, col, lty)
  if (is.null(main)) main <- graph_title(x)
  nodes <- x$nodes
  n <- nrow(nodes)
  shown_levels <- style[style$threshold >= threshold, , drop = FALSE]

  old <- graphics::par(mar = c(if (legend) 3 else 0.5, 0.5, if (nzchar(main)) 2.5 else 0.5,
                               0.5))
  on.exit(graphics::par(old), add = TRUE)
  graphics::plot.new()
  graphics::title(main = main)
  if (!n) {
    graphics::plot.window(c(0, 1), c(0, 1))
    graphics::text(0.5, 0.5, "no variables")
    return(invisible(x))
  }
  w <- label_width(nodes$name)
  graphics::plot.window(xlim = range(nodes$x - w / 2, nodes$x + w / 2),
                        ylim = c(max(nodes$y) + 0.4, min(nodes$y) - 0.4))

  # The labels shrink until each fits the width the layout gave it and a box
  # takes at most 40% of the distance between two layers.
  sw <- graphics::strwidth(nodes$name, cex = 1)
  sh <- abs(graphics::strheight("Mg", cex = 1))
  fit <- c(cex, (w[sw > 0] - 1.2) / sw[sw > 0], 0.4 / (2 * sh))
  cex <- min(fit)
  hw <- sw * cex / 2 + graphics::strwidth("n", cex = cex)
  hh <- sh * cex

  disp <- edge_display(x, threshold, digits, values, categories)
  on <- which(disp$forward | disp$backward)
  curves <- vector("list", nrow(disp))
  for (e in on) {
    st <- style[match(disp$level[e], style$threshold), ]
    curves[[e]] <- edge_curve(x$routes[[e]], nodes, x$edges$from[e], x$edges$to[e], hw, hh)
    cv <- curves[[e]]
    graphics::lines(cv$x, cv$y, col = st$col, lty = st$lty, lwd = st$lwd * graphics::par("lwd"))
    if (disp$forward[e])
      arrow_head(cv, end = TRUE, style$col[match(disp$forward_level[e], style$threshold)])
    if (disp$backward[e])
      arrow_head(cv, end = FALSE, style$col[match(disp$backward_level[e], style$threshold)])
  }

  several <- nodes$items > 1L
  # The variable of a cone stands out.
  centre <- if (is.null(x$cone)) rep(FALSE, n) else nodes$name == x$cone$variable
  graphics::rect(nodes$x - hw, nodes$y - hh, nodes$x + hw, nodes$y + hh,
                 col = ifelse(centre, "#d9e8ff", ifelse(several, "#fff4d6", "white")),
                 border = ifelse(nodes$isolated, "grey70", "grey25"), lwd = ifelse(centre, 2, 1))
  graphics::text(nodes$x, nodes$y, nodes$name, cex = cex,
                 col = ifelse(nodes$isolated, "grey45", "black"))

  if ((values || categories) && length(on)) {
    boxes <- cbind(nodes$x - hw, nodes$y - hh, nodes$x + hw, nodes$y + hh)
    vcex <- cex * 0.85
    for (e in on) {
      if (!nzchar(disp$text[e])) next
      lw <- graphics::strwidth(disp$text[e], cex = vcex) / 2 + graphics::strwidth("n", cex = vcex) / 3
      lh <- abs(graphics::strheight("0", cex = vcex)) * 0.8
      at <- label_spot(curves[[e]], lw, lh, boxes)
      box <- c(at[1L] - lw, at[2L] - lh, at[1L] + lw, at[2L] + lh)
      boxes <- rbind(boxes, box)
      graphics::rect(box[1L], box[2L], box[3L], box[4L], col = "white", border = NA)
      graphics::text(at[1L], at[2L], disp$text[e], cex = vcex,
                     col = style$col[match(disp$level[e], style$threshold)])
    }
  }

  if (legend && nrow(shown_levels)) {
    labels <- lapply(shown_levels$threshold, function(t) bquote("" >= .(format(t))))
    # Under the drawing, in the bottom margin.
    below <- 2.7 * graphics::par("csi") / graphics::par("pin")[2L]
    graphics::legend("bottom", legend = as.expression(labels), col = shown_levels$col,
                     lty = shown_levels$lty, lwd = shown_levels$lwd, horiz = TRUE, bty = "n",
                     cex = 0.9, inset = c(0, -below), xpd = NA, seg.len = 3)
  }
  invisible(x)
}

# The curve of one edge in user coordinates: it leaves its tail's box on the
# side that faces the next bend point, passes through the bend points and
# enters its head's box the same way.
edge_curve <- function(route, nodes, from, to, hw, hh) {
  k <- nrow(route)
  px <- route[, "x"]
  py <- route[, "y"]
  side <- function(i, j, node) {
    # Where the curve crosses the border of the node's box: top or bottom
    # edge, moved toward the neighbouring point but within the box.
    dy <- py[j] - py[i]
    # Within one layer (a cone fixes the layers) the curve leaves by the side.
    if (dy == 0) return(c(px[i] + sign(px[j] - px[i]) * hw[node], py[i]))
    shift <- max(-0.7, min(0.7, (px[j] - px[i]) / (4 * hw[node]))) * hw[node]
    c(px[i] + shift, py[i] + sign(dy) * hh)
  }
  s <- side(1L, 2L, from)
  t <- side(k, k - 1L, to)
  px[1L] <- s[1L]
  py[1L] <- s[2L]
  px[k] <- t[1L]
  py[k] <- t[2L]
  if (k > 2L) {
    sp <- graphics::xspline(px, py, shape = c(0, rep(1, k - 2L), 0), open = TRUE,
                            draw = FALSE)
    list(x = sp$x, y = sp$y)
  } else {
    list(x = px, y = py)
  }
}

# A filled arrow head at one end of a curve, 0.1 inch long whatever the scale.
arrow_head <- function(cv, end, col) {
  m <- length(cv$x)
  if (m < 2L) return(invisible())
  tip <- if (end) m else 1L
  # The direction from a point a little way back along the curve.
  back <- if (end) max(1L, m - max(1L, m %/% 10L)) else min(m, 1L + max(1L, m %/% 10L))
  ux <- graphics::grconvertX(cv$x[c(back, tip)], "user", "inches")
  uy <- graphics::grconvertY(cv$y[c(back, tip)], "user", "inches")
  d <- c(ux[2L] - ux[1L], uy[2L] - uy[1L])
  len <- sqrt(sum(d^2))
  if (!is.finite(len) || len == 0) return(invisible())
  d <- d / len
  p <- c(-d[2L], d[1L])
  hx <- ux[2L] + c(0, -0.1 * d[1L] + 0.04 * p[1L], -0.1 * d[1L] - 0.04 * p[1L])
  hy <- uy[2L] + c(0, -0.1 * d[2L] + 0.04 * p[2L], -0.1 * d[2L] - 0.04 * p[2L])
  graphics::polygon(graphics::grconvertX(hx, "inches", "user"),
                    graphics::grconvertY(hy, "inches", "user"), col = col, border = col)
}

# A place on a curve for a label of half-width lw and half-height lh that
# overlaps none of the boxes yet placed: the middle of the curve if it is free,
# else the nearest free place toward either end, else the middle.
label_spot <- function(cv, lw, lh, boxes) {
  steps <- c(0, cumsum(sqrt(diff(cv$x)^2 + diff(cv$y)^2)))
  along <- function(f) {
    if (steps[length(steps)] <= 0) return(c(cv$x[1L], cv$y[1L]))
    s <- f * steps[length(steps)]
    c(stats::approx(steps, cv$x, s, ties = "ordered")$y,
      stats::approx(steps, cv$y, s, ties = "ordered")$y)
  }
  for (f in c(0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8)) {
    at <- along(f)
    clear <- at[1L] + lw < boxes[, 1L] | at[1L] - lw > boxes[, 3L] |
      at[2L] + lh < boxes[, 2L] | at[2L] - lh > boxes[, 4L]
    if (all(clear)) return(at)
  }
  along(0.5)
}
