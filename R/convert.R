# Conversion of a complete tree to the classes of package stats.

as.hclust.sia_tree <- function(x, ...) {
  n <- length(x$variables)
  L <- nrow(x$levels)
  if (n < 2L)
    stop("a tree of one variable cannot become an hclust object, which joins two or more",
         call. = FALSE)
  if (L != n - 1L)
    stop(sprintf("the tree is not complete: %d level%s for %d variables (%d needed)",
                 L, if (L == 1L) "" else "s", n, n - 1L), call. = FALSE)
  structure(list(merge = x$merge, height = 1 - x$levels$value, order = x$order,
                 labels = x$variables, method = x$kind,
                 call = match.call(), dist.method = paste("1 -", x$arguments$index)),
            class = "hclust")
}

as.dendrogram.sia_tree <- function(object, ...) {
  stats::as.dendrogram(as.hclust.sia_tree(object), ...)
}
