# Conversion of a complete tree to the classes of package stats.

#' @export
as.hclust.sia_tree <- function(x, ...) {
  n <- length(x$variables)
  L <- nrow(x$levels)
  if (n < 2L || L != n - 1L)
    stop(sprintf("the tree is not complete: %d level%s for %d variables (%d needed)",
                 L, if (L == 1L) "" else "s", n, max(n - 1L, 0L)), call. = FALSE)
  structure(list(merge = x$merge, height = 1 - x$levels$value, order = x$order,
                 labels = x$variables, method = x$kind,
                 call = match.call(), dist.method = paste("1 -", x$arguments$index)),
            class = "hclust")
}

#' @export
as.dendrogram.sia_tree <- function(object, ...) {
  stats::as.dendrogram(as.hclust.sia_tree(object), ...)
}
