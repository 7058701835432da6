# Checks shared by the functions that take the table of an analysis.

# The table of an analysis as a double matrix with distinct column names and
# values in 0..1. A data frame goes through sia_table() first; a logical matrix
# becomes 0/1. Subjects without row names get their numbers.
as_analysis_table <- function(x, what = "data") {
  # The hint for missing values names sia_table(), which takes `na`; the
  # function given the data frame does not.
  if (is.data.frame(x)) x <- tryCatch(sia_table(x), tavex_missing = function(e) {
    fix <- if (what == "categories") {
      sprintf("give sia_table(%s, na = \"absent\") instead of the data frame (a missing answer counts as an absent category)",
              what)
    } else {
      sprintf(paste("give sia_table(%s, na = \"drop\") instead of the data frame (leaves out those",
                    "subjects), or na = \"absent\" (a missing answer counts as an absent item)"),
              what)
    }
    stop(sprintf("'%s' has missing values in column%s %s; %s", what,
                 if (length(e$columns) > 1L) "s" else "",
                 paste(sQuote(e$columns, FALSE), collapse = ", "), fix), call. = FALSE)
  }, error = function(e) {
    # sia_table()'s own messages name its argument 'x', which here is the
    # caller's argument.
    stop(gsub("(^|of |which )'x'", sprintf("\\1'%s'", what), conditionMessage(e)), call. = FALSE)
  })
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x)))
    stop(sprintf("'%s' must be a data frame or a numeric matrix of subjects by variables",
                 what), call. = FALSE)
  if (!is.double(x)) storage.mode(x) <- "double"
  cols <- colnames(x)
  if (ncol(x) == 0L) stop(sprintf("'%s' has no variables", what), call. = FALSE)
  if (nrow(x) == 0L) stop(sprintf("'%s' has no subjects", what), call. = FALSE)
  if (is.null(cols) || anyNA(cols) || any(!nzchar(cols)))
    stop(sprintf("every column of '%s' needs a name", what), call. = FALSE)
  if (anyDuplicated(cols))
    stop(sprintf("the column names of '%s' must be distinct: %s is repeated", what,
                 sQuote(cols[anyDuplicated(cols)], FALSE)), call. = FALSE)
  # One pass in threads over the values: 1 for a missing value, 2 for one
  # outside 0..1.
  values <- .Call(`_tavex_table_values`, x)
  if (values == 1L)
    stop(sprintf(paste("'%s' holds missing values; sia_table(%s, na = \"drop\") leaves out",
                       "those subjects, na = \"absent\" counts them as absent items"), what, what),
         call. = FALSE)
  if (values == 2L)
    stop(sprintf("the values of '%s' must lie in 0..1; sia_table() cuts numeric columns into intervals",
                 what), call. = FALSE)
  if (is.null(rownames(x))) rownames(x) <- as.character(seq_len(nrow(x)))
  x
}

check_flag <- function(x, what) {
  if (!is.logical(x) || length(x) != 1L || is.na(x))
    stop(sprintf("'%s' must be TRUE or FALSE", what), call. = FALSE)
  x
}

check_number <- function(x, what) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x))
    stop(sprintf("'%s' must be a single number", what), call. = FALSE)
  as.double(x)
}

check_whole <- function(x, what) {
  x <- check_number(x, what)
  if (x != round(x) || abs(x) > .Machine$integer.max)
    stop(sprintf("'%s' must be a whole number", what), call. = FALSE)
  as.integer(x)
}

# One of a set of choices, matched by a unique prefix as match.arg does; the
# whole vector of choices (the default in the function's signature) stands for
# the first. The error names the argument.
check_choice <- function(x, choices, what) {
  if (identical(x, choices)) return(choices[1L])
  i <- if (is.character(x) && length(x) == 1L && !is.na(x)) pmatch(x, choices) else NA
  if (is.na(i))
    stop(sprintf("'%s' must be one of %s", what,
                 paste0("\"", choices, "\"", collapse = ", ")), call. = FALSE)
  choices[i]
}

# A threshold on a column of fractions, given in 0..1. A value in (1, 100]
# reads as a percentage, so the error says which fraction to write instead;
# `above` allows values past 1 where the column can exceed it.
check_fraction <- function(x, what, above = FALSE) {
  x <- check_number(x, what)
  if (!is.finite(x) || x < 0 || (!above && x > 1)) {
    hint <- if (is.finite(x) && x > 1 && x <= 100)
      sprintf(": write %s = %s for %s %%", what, format(x / 100, digits = 15), format(x, digits = 15))
    else ""
    stop(sprintf("'%s' is a fraction in 0..1%s", what, hint), call. = FALSE)
  }
  x
}

# Arguments a function does not take, caught in its `...`: the error names
# them, with the replacement where one exists (`renamed`: old = advice).
check_no_dots <- function(dots, fun, renamed = character(0)) {
  if (!length(dots)) return(invisible())
  given <- names(dots)
  if (is.null(given) || any(!nzchar(given)))
    stop(sprintf("%s() was given an unnamed argument it has no place for", fun), call. = FALSE)
  old <- given[given %in% names(renamed)]
  if (length(old))
    stop(sprintf("%s() has no argument '%s': %s", fun, old[1L], renamed[[old[1L]]]), call. = FALSE)
  stop(sprintf("%s() has no argument %s", fun,
               paste(sQuote(given, FALSE), collapse = ", ")), call. = FALSE)
}

# The `...` of a plot method: graphical parameters (lwd, col.main, family,
# ...) reach the drawing through par(), restored by the caller; any other
# argument is an error naming it and the closest argument of the method.
plot_dots_par <- function(dots, fun, formals) {
  if (!length(dots)) return(list())
  given <- names(dots)
  if (is.null(given) || any(!nzchar(given)))
    stop(sprintf("%s() was given an unnamed argument it has no place for", fun), call. = FALSE)
  settable <- names(graphics::par(no.readonly = TRUE))
  unknown <- setdiff(given, settable)
  if (length(unknown)) {
    u <- unknown[1L]
    options <- setdiff(formals, "...")
    d <- utils::adist(u, options, ignore.case = TRUE)
    near <- if (length(options) && min(d) <= max(2, nchar(u) %/% 3)) options[which.min(d)]
    stop(sprintf("%s() has no argument '%s'%s", fun, u,
                 if (length(near)) sprintf(": did you mean '%s'?", near)
                 else "; its other arguments are graphical parameters of par()"),
         call. = FALSE)
  }
  dots
}
