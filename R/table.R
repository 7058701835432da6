# Data preparation: from a data frame to the table of 0..1 values that the rule
# miner and the trees work on, and the dynamic cloud cut of a numeric vector.

# The interval (1..k) of every value of x, with the bounds of the intervals in
# attribute "bounds"; missing values get NA. Help: man/cut_dynamic.Rd.
cut_dynamic <- function(x, k = 3L) {
  if (!is.numeric(x) || is.object(x))
    stop("'x' must be a plain numeric vector", call. = FALSE)
  k <- check_count(k, "k")
  x <- as.double(x)
  if (any(is.infinite(x)))
    stop("'x' holds infinite values, which have no interval", call. = FALSE)
  missing <- is.na(x)
  complete <- !any(missing)
  if (!complete && all(missing)) stop("'x' holds no value to cut", call. = FALSE)
  cls <- .Call(`_tavex_dynamic_cloud`, if (complete) x else x[!missing], k)
  # The module hands back the bounds it printed; only the counts are new here.
  bounds <- data.frame(interval = seq_len(k), from = attr(cls, "from"), to = attr(cls, "to"),
                       count = tabulate(cls, nbins = k))
  if (complete) {
    out <- cls
    attributes(out) <- NULL
  } else {
    out <- rep(NA_integer_, length(x))
    out[!missing] <- cls
  }
  out[which(out == 0L)] <- NA_integer_
  attr(out, "bounds") <- bounds
  out
}

# Inf and numbers beyond the integers are refused here: as.integer() would turn
# them into NA with a warning and hand the module an NA.
check_count <- function(k, what) {
  if (!is.numeric(k) || length(k) != 1L || is.na(k) || k < 1 || k != round(k) ||
      k > .Machine$integer.max)
    stop(sprintf("'%s' must be a single whole number of at least 1", what),
         call. = FALSE)
  as.integer(k)
}

# The 0..1 matrix of an analysis, subjects by variables, from a data frame.
# Help: man/sia_table.Rd.
sia_table <- function(x, k = 3L, cut = c("auto", "always"), na = c("fail", "drop")) {
  cut <- check_choice(cut, c("auto", "always"), "cut")
  na <- check_choice(na, c("fail", "drop"), "na")
  if (is.matrix(x)) x <- as.data.frame(x, stringsAsFactors = FALSE)
  if (!is.data.frame(x)) stop("'x' must be a data frame", call. = FALSE)
  if (ncol(x) == 0L) stop("'x' has no columns", call. = FALSE)
  cols <- names(x)
  if (is.null(cols) || anyNA(cols) || any(!nzchar(cols)))
    stop("every column of 'x' needs a name", call. = FALSE)
  if (anyDuplicated(cols))
    stop(sprintf("column names must be distinct: %s is repeated",
                 sQuote(cols[anyDuplicated(cols)], FALSE)), call. = FALSE)

  supported <- vapply(x, function(col) {
    is.logical(col) || is.factor(col) || is.character(col) ||
      (is.numeric(col) && !is.object(col))
  }, logical(1))
  if (!all(supported)) {
    bad <- cols[!supported]
    types <- vapply(x[bad], function(col) class(col)[1L], "")
    stop(sprintf("unsupported column type: %s",
                 paste0(sQuote(bad, FALSE), " (", types, ")", collapse = ", ")),
         "; use logical, factor, character or numeric columns", call. = FALSE)
  }

  subjects <- row.names(x)
  missing <- vapply(x, anyNA, logical(1))
  dropped <- character(0)
  if (any(missing)) {
    if (na == "fail")
      stop(sprintf("missing values in column%s %s; use na = \"drop\" to leave out those subjects",
                   if (sum(missing) > 1L) "s" else "",
                   paste(sQuote(cols[missing], FALSE), collapse = ", ")), call. = FALSE)
    keep <- stats::complete.cases(x)
    dropped <- subjects[!keep]
    x <- x[keep, , drop = FALSE]
    subjects <- subjects[keep]
    if (nrow(x) == 0L) stop("no subject is left once missing values are dropped",
                            call. = FALSE)
  }

  ks <- column_k(k, cols)
  parts <- vector("list", length(cols))
  for (j in seq_along(cols)) {
    parts[[j]] <- expand_column(x[[j]], cols[j], ks[j], cut)
  }
  out <- do.call(cbind, parts)
  storage.mode(out) <- "double"
  names <- unlist(lapply(parts, colnames), use.names = FALSE)
  source <- rep(cols, vapply(parts, ncol, integer(1)))
  # A factor "a" with level "b" and a column "a=b" both give "a=b"; every
  # function that takes the table needs distinct names.
  if (anyDuplicated(names)) {
    clash <- names[anyDuplicated(names)]
    stop(sprintf("columns %s both give the variable %s; rename one of them",
                 paste(sQuote(unique(source[names == clash]), FALSE), collapse = " and "),
                 sQuote(clash, FALSE)), call. = FALSE)
  }
  dimnames(out) <- list(subjects, names)
  attr(out, "variable") <- source
  if (length(dropped)) attr(out, "dropped") <- dropped
  out
}

column_k <- function(k, cols) {
  if (!is.numeric(k) || !length(k))
    stop("'k' must be a number or a named vector of numbers", call. = FALSE)
  if (is.null(names(k))) {
    if (length(k) != 1L) stop("'k' must be a single number or be named by column",
                              call. = FALSE)
    return(rep(check_count(k, "k"), length(cols)))
  }
  unknown <- setdiff(names(k), cols)
  if (length(unknown))
    stop(sprintf("'k' names unknown columns: %s",
                 paste(sQuote(unknown, FALSE), collapse = ", ")), call. = FALSE)
  out <- rep(3L, length(cols))
  for (nm in names(k)) out[cols == nm] <- check_count(k[[nm]], sprintf("k[\"%s\"]", nm))
  out
}

# The columns of the table that one source column gives.
expand_column <- function(col, name, k, cut) {
  if (is.logical(col)) {
    return(matrix(as.double(col), ncol = 1L, dimnames = list(NULL, name)))
  }
  if (is.factor(col) || is.character(col)) {
    lev <- if (is.factor(col)) levels(col) else sort(unique(col))
    codes <- match(as.character(col), lev)
    return(indicators(codes, length(lev), paste0(name, "=", lev)))
  }
  col <- as.double(col)
  if (any(is.infinite(col)))
    stop(sprintf("column %s holds infinite values", sQuote(name, FALSE)), call. = FALSE)
  if (cut == "auto" && all(col >= 0 & col <= 1)) {
    return(matrix(col, ncol = 1L, dimnames = list(NULL, name)))
  }
  cls <- cut_dynamic(col, k)
  b <- attr(cls, "bounds")
  used <- b$interval[b$count > 0L]
  from <- as.character(signif(b$from[used], 4))
  to <- as.character(signif(b$to[used], 4))
  # An interval of one value (as printed) is named after that value.
  labels <- paste0(name, "=", ifelse(from == to, from, paste0("[", from, ",", to, "]")))
  indicators(match(cls, used), length(used), make.unique(labels))
}

# 0/1 indicator columns from codes 1..m (NA: the subject is in none of them).
indicators <- function(codes, m, names) {
  out <- matrix(0, nrow = length(codes), ncol = m, dimnames = list(NULL, names))
  hit <- which(!is.na(codes))
  out[cbind(hit, codes[hit])] <- 1
  out
}
