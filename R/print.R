# print and summary methods of the trees.

tree_title <- function(x) {
  if (x$kind == "similarity") "Similarity tree" else "Cohesive hierarchy"
}

# One line per level: its number, value, marks and the class it forms, the
# class last and cut to the console width (the whole tree is printed above it).
level_lines <- function(lv, kind, digits, width = getOption("width", 80L), members = NULL) {
  mark <- ifelse(lv$significant, "*", "")
  if (kind == "hierarchy") mark <- paste0(mark, ifelse(lv$reversible, "<>", ""))
  # Each value on its own, so that one tiny value does not turn them all into
  # scientific notation.
  value <- formatC(lv$value, digits = digits, format = "g", flag = "#")
  head <- paste(formatC(c("level", lv$level), width = 5L),
                formatC(c("value", value), width = max(5L, nchar(value)), flag = "-"),
                formatC(c("", mark), width = 3L, flag = "-"))
  room <- max(width, nchar(head[1L]) + 24L) - nchar(head[1L]) - 1L
  members <- if (is.null(members)) vector("list", nrow(lv)) else members
  class <- vapply(seq_len(nrow(lv)), function(l) fit_names(lv$class[l], members[[l]], room), "")
  paste(head, c("class", class))
}

# A text of variable names cut to `width` characters, ending in "..." and the
# count of the given names that the cut left out.
fit_names <- function(text, names, width) {
  if (nchar(text) <= width) return(text)
  # A name counts as shown when it stands whole between blanks or brackets; the
  # last one before the cut may be cut itself, so it counts as left out.
  bare <- function(t) gsub("[()]", " ", t)
  wanted <- paste0(" ", bare(names), " ")
  for (keep in seq(width, 1L, by = -1L)) {
    shown <- substr(text, 1L, keep)
    padded <- paste0(" ", bare(shown))
    left <- if (length(names)) sum(!vapply(wanted, grepl, NA, padded, fixed = TRUE)) else 0L
    tail <- if (left) sprintf("... (+%d variable%s)", left, if (left == 1L) "" else "s") else "..."
    if (keep + nchar(tail) <= width) return(paste0(shown, tail))
  }
  substr(text, 1L, width)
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
  cat(strwrap(sprintf("%s of %d variable%s (%s index): %d level%s, %d significant",
                      tree_title(x), n, if (n == 1L) "" else "s", x$arguments$index, L,
                      if (L == 1L) "" else "s", length(x$significant)),
              width = getOption("width", 80L), exdent = 2L), sep = "\n")
  tree <- trimws(x$tree[["names"]])
  tree <- if (nzchar(tree)) {
    fit_names(tree, x$variables, max(getOption("width", 80L) - 6L, 30L))
  } else {
    "(no class formed)"
  }
  cat(paste0("Tree: ", tree, "\n"))
  if (!is.null(x$stop)) cat(stop_line(x$stop, digits), "\n", sep = "")
  if (L) {
    lv <- x$levels
    cat(level_lines(lv, x$kind, digits, members = x$members), sep = "\n")
    cat("* significant level",
        if (x$kind == "hierarchy" && any(lv$reversible))
          "   <> class that could be oriented either way", "\n")
  }
  cat(saturation_lines(x$saturation), sep = "\n")
  invisible(x)
}

# Where a hierarchy with a cohesion floor stopped.
stop_line <- function(stop, digits) {
  floor <- format(signif(stop$min_cohesion, digits))
  if (is.na(stop$refused))
    sprintf("Cohesion floor %s not reached: the hierarchy stopped on its own after level %d",
            floor, stop$levels)
  else
    sprintf("Stopped below cohesion %s after level %d: the next union would have cohesion %s",
            floor, stop$levels, format(signif(stop$refused, digits)))
}

summary.sia_tree <- function(object, ...) {
  lv <- object$levels
  merged <- unique(unlist(object$members))
  out <- list(kind = object$kind, title = tree_title(object),
              variables = length(object$variables), levels = nrow(lv),
              complete = nrow(lv) == length(object$variables) - 1L,
              index = object$arguments$index,
              values = if (nrow(lv)) range(lv$value) else c(NA_real_, NA_real_),
              significant = significant_summary(object),
              unmerged = setdiff(object$variables, merged),
              categories = object$arguments$categories, stop = object$stop,
              saturation = object$saturation)
  structure(out, class = "summary.sia_tree")
}

# The significant levels with their statistics S and V and, where the
# categories were reported, the best contributive and typical category of each
# with its risk.
significant_summary <- function(object) {
  lv <- object$levels
  sig <- lv[lv$significant, c("level", "value", "class"), drop = FALSE]
  stats <- object$significance
  sig$S <- stats$S[match(sig$level, stats$level)]
  sig$V <- stats$V[match(sig$level, stats$level)]
  sig$most_significant <- stats$most_significant[match(sig$level, stats$level)]
  cats <- object$categories
  for (mode in c("contribution", "typicality")) {
    best <- cats[cats$best & cats$mode == mode, , drop = FALSE]
    at <- match(sig$level, best$level)
    sig[[mode]] <- best$category[at]
    sig[[paste0(mode, "_risk")]] <- best$risk[at]
    sig[[paste0(mode, "_risk_exact")]] <- best$risk_exact[at]
  }
  sig
}

print.summary.sia_tree <- function(x, digits = 4L, ...) {
  digits <- check_digits(digits)
  cat(sprintf("%s (%s index)\n", x$title, x$index))
  cat(sprintf("  variables: %d, levels: %d (%s)\n", x$variables, x$levels,
              if (x$complete) "complete tree" else "incomplete tree"))
  if (x$levels)
    cat(sprintf("  level values from %s to %s\n", signif(x$values[1L], digits),
                signif(x$values[2L], digits)))
  cat(saturation_lines(x$saturation, "  "), sep = "\n")
  if (!is.null(x$stop)) cat("  ", stop_line(x$stop, digits), "\n", sep = "")
  if (length(x$unmerged))
    cat("  never joined:", paste(x$unmerged, collapse = ", "), "\n")
  if (length(x$categories))
    cat("  categories:", paste(x$categories, collapse = ", "), "\n")
  if (nrow(x$significant)) {
    cat("  significant levels:\n")
    sig <- x$significant
    sig$significant <- TRUE
    width <- getOption("width", 80L)
    lines <- level_lines(sig, "similarity", digits, width - 2L)
    num <- function(v) trimws(formatC(v, digits = digits, format = "g"))
    # The exact tail beside the report's risk when they print apart (the
    # report's normal approximation prints 0 for the smallest tails).
    risk_text <- function(risk, exact) {
      if (is.null(exact) || is.na(exact) || num(exact) == num(risk)) return(num(risk))
      sprintf("%s, exact %s", num(risk), num(exact))
    }
    details <- lapply(seq_len(nrow(sig)), function(i) {
      d <- if (!is.na(sig$V[i]))
        sprintf("V = %s, S = %s%s", num(sig$V[i]), num(sig$S[i]),
                if (isTRUE(sig$most_significant[i])) " (most significant level)" else "")
      if (!is.null(sig$contribution) && !is.na(sig$contribution[i]))
        d <- c(d, sprintf("most contributive: %s (risk %s)", sig$contribution[i],
                          risk_text(sig$contribution_risk[i], sig$contribution_risk_exact[i])))
      if (!is.null(sig$typicality) && !is.na(sig$typicality[i]))
        d <- c(d, sprintf("most typical: %s (risk %s)", sig$typicality[i],
                          risk_text(sig$typicality_risk[i], sig$typicality_risk_exact[i])))
      if (length(d)) shorten(paste0("          ", d), width - 2L)
    })
    cat(paste0("  ", c(lines[1L], unlist(Map(c, lines[-1L], details)))), sep = "\n")
  } else {
    cat("  no significant level\n")
  }
  invisible(x)
}

# print and sort methods of the rules.

# The index the rules are ranked by: the one the run filtered on.
rule_rank_index <- function(x, by) {
  if (is.null(by)) by <- attr(x, "options")$filter %||% "implifiance"
  if (!is.character(by) || length(by) != 1L || is.na(by) || !by %in% names(x) ||
      !is.numeric(x[[by]]))
    stop("'by' must name a numeric column of the rules, such as \"classical\"",
         call. = FALSE)
  by
}

sort.sia_rules <- function(x, decreasing = TRUE, by = NULL, ...) {
  by <- rule_rank_index(x, by)
  decreasing <- check_flag(decreasing, "decreasing")
  x[order(index_strength(x[[by]], by), decreasing = decreasing, na.last = TRUE), , drop = FALSE]
}

# The rules in the object's order (sort() ranks them), one line each, cut to
# the console width. The columns get short headers so that the rule keeps most
# of the line.
rule_print_columns <- c(supp = "support", conf = "confidence", class = "classical",
                        entrop = "entropic", implif = "implifiance", gain = "gain")

print.sia_rules <- function(x, n = 10L, by = NULL, digits = 3L, ...) {
  # A subset that lost any column the rule layout needs prints as a plain table.
  if (!all(c("body", "head", "size", rule_print_columns) %in% names(x))) {
    print.data.frame(x, ...)
    return(invisible(x))
  }
  # `by` is a shortcut for print(sort(x, by = by)).
  if (!is.null(by)) x <- sort.sia_rules(x, by = by)
  shown_index <- rule_rank_index(x, by)
  digits <- check_digits(digits)
  n <- check_rows_shown(n)
  total <- nrow(x)
  sizes <- if (total) range(x$size)
  cat(sprintf("%d implicative rule%s%s\n", total, if (total == 1L) "" else "s",
              if (!total) "" else if (sizes[1L] == sizes[2L]) sprintf(" of %d items", sizes[1L])
              else sprintf(" of %d to %d items", sizes[1L], sizes[2L])))
  rows <- seq_len(min(n, total))
  if (!length(rows)) return(invisible(x))
  tab <- lapply(with_rank_column(rule_print_columns, shown_index), function(col) {
    v <- formatC(x[[col]][rows], digits = digits, format = "f")
    v[is.na(x[[col]][rows]) & !is.nan(x[[col]][rows])] <- ""
    v
  })
  tab <- as.data.frame(tab, stringsAsFactors = FALSE)
  labels <- row.names(x)[rows]
  # The rule text gets what the numbers leave of the console width.
  used <- sum(pmax(nchar(names(tab)), vapply(tab, function(v) max(nchar(v)), 0L)) + 1L) +
    max(nchar(labels)) + 3L
  # The rule never gets less than its head, the arrow and a few characters of
  # the body: on a narrow console the numbers wrap below instead.
  heads <- as.character(x$head[rows])
  rule <- rule_text(as.character(x$body[rows]), heads,
                    max(getOption("width", 80L) - used, max(nchar(heads)) + 8L))
  rule <- formatC(rule, width = -max(nchar(rule), 4L))
  tab <- cbind(stats::setNames(data.frame(rule, stringsAsFactors = FALSE),
                               formatC("rule", width = -max(nchar(rule)))), tab)
  row.names(tab) <- labels
  print.data.frame(tab)
  left <- total - length(rows)
  order_note <- if (is.null(by)) "" else sprintf("sorted by %s", by)
  more <- if (left) {
    sprintf("%d more rule%s not shown (n = Inf shows all%s)", left,
            if (left == 1L) "" else "s",
            if (is.null(by) && is.unsorted(-index_strength(x[[shown_index]], shown_index),
                                           na.rm = TRUE))
              sprintf(", sort() ranks them by %s", shown_index) else "")
  } else {
    ""
  }
  note <- paste(c(order_note, more)[nzchar(c(order_note, more))], collapse = "; ")
  if (nzchar(note)) cat(strwrap(note, width = getOption("width", 80L)), sep = "\n")
  cat(strwrap(paste0("(supp, conf: support, confidence; class, entrop, implif: classical, ",
                     "entropic and implifiance indices", rank_column_legend(shown_index), ")"),
              width = getOption("width", 80L)),
      sep = "\n")
  cat(saturation_lines(rules_saturation(x, shown_index)), sep = "\n")
  invisible(x)
}

# How many rows print shows: a whole number of at least 0, or Inf for all.
check_rows_shown <- function(n) {
  if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 0 || (is.finite(n) && n != round(n)))
    stop("'n' must be a whole number of rows (0 or more), or Inf for all", call. = FALSE)
  n
}

# "body -> head" within `width` characters: the body is shortened first, so
# the head, which a study restricts, stays whole whenever it fits.
rule_text <- function(body, head, width) {
  arrow <- " -> "
  full <- paste0(body, arrow, head)
  long <- nchar(full) > width
  if (!any(long)) return(full)
  room <- width - nchar(arrow) - nchar(head[long])
  # At least a few characters of the body stay, ending in "...".
  fits <- room >= 4L
  b <- body[long]
  b[fits] <- shorten(b[fits], room[fits])
  b[!fits] <- shorten(b[!fits], 4L)
  out <- paste0(b, arrow, head[long])
  # A head too long for the line is cut too, after the arrow.
  out <- shorten(out, width)
  full[long] <- out
  full
}

# Texts longer than `width` characters end in "...".
shorten <- function(x, width) {
  width <- rep_len(width, length(x))
  long <- nchar(x) > width
  x[long] <- paste0(substr(x[long], 1L, pmax(width[long] - 3L, 1L)), "...")
  x
}

# str() of rules or hyperedges: the columns, then one line per attribute of
# the class instead of the whole list of item vectors.
str.sia_rules <- function(object, ...) str_row_items(object, "body_items", "rules", ...)

str.sia_hyperedges <- function(object, ...) str_row_items(object, "items", "hyperedges", ...)

str_row_items <- function(object, name, what, ...) {
  items <- attr(object, name, exact = TRUE)
  opts <- attr(object, "options", exact = TRUE)
  plain <- object
  attr(plain, name) <- NULL
  attr(plain, "options") <- NULL
  attr(plain, "body_keys") <- NULL
  class(plain) <- "data.frame"
  out <- utils::capture.output(utils::str(plain, ...))
  out[1L] <- sub("^'data.frame':", sprintf("Classes '%s' and 'data.frame':", class(object)[1L]),
                 out[1L])
  cat(out, sep = "\n")
  if (!is.null(items))
    cat(sprintf(" - attr(*, \"%s\")= list of %d item vectors, one per row\n", name,
                length(items)))
  if (!is.null(opts))
    cat(sprintf(" - attr(*, \"options\")= list of %d: the options of the run\n", length(opts)))
  invisible()
}
