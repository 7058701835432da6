# print and summary methods of the trees.

tree_title <- function(x) {
  if (x$kind == "similarity") "Similarity tree" else "Cohesive hierarchy"
}

# One line per level: its number, value, marks and the class it forms, the
# class last and cut to the console width (the whole tree is printed above it).
level_lines <- function(lv, kind, digits, width = getOption("width", 80L)) {
  mark <- ifelse(lv$significant, "*", "")
  if (kind == "hierarchy") mark <- paste0(mark, ifelse(lv$reversible, "<>", ""))
  # Each value on its own, so that one tiny value does not turn them all into
  # scientific notation.
  value <- formatC(lv$value, digits = digits, format = "g", flag = "#")
  head <- paste(formatC(c("level", lv$level), width = 5L),
                formatC(c("value", value), width = max(5L, nchar(value)), flag = "-"),
                formatC(c("", mark), width = 3L, flag = "-"))
  out <- paste(head, c("class", lv$class))
  room <- max(width, nchar(head[1L]) + 20L)
  long <- nchar(out) > room
  out[long] <- paste0(substr(out[long], 1L, room - 3L), "...")
  out
}

check_digits <- function(digits) {
  if (!is.numeric(digits) || length(digits) != 1L || is.na(digits) || digits < 1 ||
      digits > 22 || digits != round(digits))
    stop("'digits' must be a whole number from 1 to 22", call. = FALSE)
  as.integer(digits)
}

print.sia_tree <- function(x, digits = 4L, ...) {
  digits <- check_digits(digits)
  L <- nrow(x$levels)
  n <- length(x$variables)
  cat(sprintf("%s of %d variable%s (%s index): %d level%s, %d significant\n",
              tree_title(x), n, if (n == 1L) "" else "s", x$arguments$index, L,
              if (L == 1L) "" else "s", length(x$significant)))
  tree <- trimws(x$tree[["names"]])
  cat("Tree:", if (nzchar(tree)) tree else "(no class formed)", "\n")
  if (L) {
    lv <- x$levels
    cat(level_lines(lv, x$kind, digits), sep = "\n")
    cat("* significant level",
        if (x$kind == "hierarchy" && any(lv$reversible))
          "   <> class that could be oriented either way", "\n")
  }
  invisible(x)
}

summary.sia_tree <- function(object, ...) {
  lv <- object$levels
  merged <- unique(unlist(object$members))
  out <- list(kind = object$kind, title = tree_title(object),
              variables = length(object$variables), levels = nrow(lv),
              complete = nrow(lv) == length(object$variables) - 1L,
              index = object$arguments$index,
              values = if (nrow(lv)) range(lv$value) else c(NA_real_, NA_real_),
              significant = lv[lv$significant, c("level", "value", "class"), drop = FALSE],
              unmerged = setdiff(object$variables, merged),
              categories = object$arguments$categories)
  structure(out, class = "summary.sia_tree")
}

print.summary.sia_tree <- function(x, digits = 4L, ...) {
  digits <- check_digits(digits)
  cat(sprintf("%s (%s index)\n", x$title, x$index))
  cat(sprintf("  variables: %d, levels: %d (%s)\n", x$variables, x$levels,
              if (x$complete) "complete tree" else "incomplete tree"))
  if (x$levels)
    cat(sprintf("  level values from %s to %s\n", signif(x$values[1L], digits),
                signif(x$values[2L], digits)))
  if (length(x$unmerged))
    cat("  never joined:", paste(x$unmerged, collapse = ", "), "\n")
  if (length(x$categories))
    cat("  categories:", paste(x$categories, collapse = ", "), "\n")
  if (nrow(x$significant)) {
    cat("  significant levels:\n")
    sig <- x$significant
    sig$significant <- TRUE
    cat(paste0("  ", level_lines(sig, "similarity", digits,
                                 getOption("width", 80L) - 2L)), sep = "\n")
  } else {
    cat("  no significant level\n")
  }
  invisible(x)
}
