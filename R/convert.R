# Conversion of a tree to the classes of package stats. A tree whose levels
# leave several classes at the end is completed for them: the classes left are
# joined under a root placed below the lowest level, and those joins are marked
# as not formed by the analysis.

# The merges of the levels followed by the joins of the classes left at the
# end, the hclust heights (1 - value) of both, and the row numbers of the
# joins. The root lies a tenth of the range of the values (at least 0.05)
# below the lowest value.
complete_tree <- function(merge, values, n) {
  L <- nrow(merge)
  finite <- values[is.finite(values)]
  root_value <- if (length(finite)) {
    min(finite) - max(0.1 * diff(range(finite)), 0.05)
  } else {
    0
  }
  joined <- if (n > L + 1L) seq.int(L + 1L, n - 1L) else integer(0)
  if (length(joined)) {
    # The classes left at the end: the levels whose class no later level
    # absorbs, and the variables never joined.
    used <- abs(merge[merge < 0L])
    parts <- c(setdiff(-seq_len(n), -used), setdiff(seq_len(L), merge[merge > 0L]))
    parts <- parts[order(parts < 0L, abs(parts))]
    rows <- matrix(0L, length(joined), 2L)
    node <- parts[1L]
    for (j in seq_along(joined)) {
      rows[j, ] <- c(node, parts[j + 1L])
      node <- joined[j]
    }
    merge <- rbind(merge, rows)
  }
  height <- 1 - c(values, rep(root_value, length(joined)))
  list(merge = merge, height = height, joined = joined, root_value = root_value)
}

as.hclust.sia_tree <- function(x, ...) {
  n <- length(x$variables)
  if (n < 2L)
    stop("a tree of one variable cannot become an hclust object, which joins two or more",
         call. = FALSE)
  joined <- x$joined %||% integer(0)
  method <- if (length(joined)) {
    sprintf("%s; the top %d join%s not formed by the analysis", x$kind, length(joined),
            if (length(joined) == 1L) " is" else "s are")
  } else {
    x$kind
  }
  structure(list(merge = x$merge, height = x$height, order = x$order,
                 labels = x$variables, method = method,
                 call = match.call(), dist.method = paste("1 -", x$arguments$index)),
            class = "hclust", joined = joined)
}

as.dendrogram.sia_tree <- function(object, ...) {
  d <- stats::as.dendrogram(as.hclust.sia_tree(object), ...)
  attr(d, "joined") <- object$joined %||% integer(0)
  d
}
