# Data preparation: from a data frame to the table of 0..1 values that the rule
# miner and the trees work on, and the dynamic cloud cut of a numeric vector.

# The interval (1..k) of every value of x, with the bounds of the intervals in
# attribute "bounds"; missing values get NA. Help: man/cut_dynamic.Rd.
cut_dynamic <- function(x, k = 3L, verbose = FALSE) {
  if (!is.numeric(x) || is.object(x))
    stop("'x' must be a plain numeric vector", call. = FALSE)
  k <- check_count(k, "k")
  verbose <- check_flag(verbose, "verbose")
  x <- as.double(x)
  if (any(is.infinite(x)))
    stop("'x' holds infinite values, which have no interval", call. = FALSE)
  missing <- is.na(x)
  complete <- !any(missing)
  if (!complete && all(missing)) stop("'x' holds no value to cut", call. = FALSE)
  cls <- .Call(`_tavex_dynamic_cloud`, if (complete) x else x[!missing],
               with_console(k, verbose))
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
sia_table <- function(x, k = 3L, cut = c("auto", "always"), na = c("fail", "drop", "absent"),
                      levels = 7L, freq = NULL, ordered = c("indicators", "cumulative", "modal"),
                      bounds = NULL, verbose = FALSE) {
  cut <- check_choice(cut, c("auto", "always"), "cut")
  na <- check_choice(na, c("fail", "drop", "absent"), "na")
  levels <- check_whole(levels, "levels")
  if (levels < 0L) stop("'levels' must be 0 or more", call. = FALSE)
  verbose <- check_flag(verbose, "verbose")
  # A table of counts: one subject per count of every cell.
  if (inherits(x, "table")) {
    if (!is.null(freq))
      stop("'x' is a table of counts already; 'freq' is for a data frame with a column of counts",
           call. = FALSE)
    x <- as.data.frame(x, responseName = ".tavex_count", stringsAsFactors = TRUE)
    freq <- ".tavex_count"
  }
  if (is.matrix(x)) x <- as.data.frame(x, stringsAsFactors = FALSE)
  if (!is.data.frame(x)) stop("'x' must be a data frame or a table of counts", call. = FALSE)
  if (!is.null(freq)) x <- expand_counts(x, freq)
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
  codings <- column_coding(ordered, x)
  bounds <- check_bounds(bounds, x)

  subjects <- row.names(x)
  missing <- vapply(x, anyNA, logical(1))
  dropped <- character(0)
  if (any(missing)) {
    if (na == "fail")
      stop(structure(class = c("tavex_missing", "error", "condition"), list(
        message = sprintf(paste("missing values in column%s %s; use na = \"drop\" to leave out",
                                "those subjects or na = \"absent\" to count a missing answer as",
                                "an absent item"),
                          if (sum(missing) > 1L) "s" else "",
                          paste(sQuote(cols[missing], FALSE), collapse = ", ")),
        call = NULL, columns = cols[missing])))
  }
  if (any(missing) && na == "drop") {
    keep <- stats::complete.cases(x)
    dropped <- subjects[!keep]
    x <- x[keep, , drop = FALSE]
    subjects <- subjects[keep]
    if (nrow(x) == 0L) stop("no subject is left once missing values are dropped",
                            call. = FALSE)
  }

  ks <- column_k(k, cols)
  parts <- vector("list", length(cols))
  used_bounds <- list()
  for (j in seq_along(cols)) {
    parts[[j]] <- expand_column(x[[j]], cols[j], ks[j], cut, levels, verbose,
                                codings[[j]], bounds[[cols[j]]])
    b <- attr(parts[[j]], "bounds")
    if (!is.null(b)) used_bounds[[cols[j]]] <- b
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
  if (length(used_bounds)) attr(out, "bounds") <- used_bounds
  out
}

# The rows of x repeated by a column (or vector) of whole counts, the counts
# themselves left out; a row counted 0 times is left out too.
expand_counts <- function(x, freq) {
  if (is.character(freq) && length(freq) == 1L && !is.na(freq)) {
    if (!freq %in% names(x))
      stop(sprintf("'freq' names the column %s, which 'x' does not have", sQuote(freq, FALSE)),
           call. = FALSE)
    counts <- x[[freq]]
    x <- x[setdiff(names(x), freq)]
  } else if (is.numeric(freq) && !is.object(freq)) {
    if (length(freq) != nrow(x))
      stop(sprintf("'freq' gives %d counts for the %d rows of 'x'", length(freq), nrow(x)),
           call. = FALSE)
    counts <- freq
  } else {
    stop("'freq' must name a column of counts of 'x', or be one count per row", call. = FALSE)
  }
  if (!is.numeric(counts) || is.object(counts) || anyNA(counts) || any(!is.finite(counts)) ||
      any(counts < 0) || any(counts != round(counts)))
    stop("'freq' must hold whole counts of 0 or more, without missing values", call. = FALSE)
  if (sum(counts) == 0) stop("'freq' counts no subject", call. = FALSE)
  rows <- rep.int(seq_len(nrow(x)), counts)
  names <- make.unique(rep.int(row.names(x), counts), sep = ".")
  x <- x[rows, , drop = FALSE]
  row.names(x) <- names
  x
}

codings <- c("indicators", "cumulative", "modal")

# The coding of every column's ordered answers: one choice for all, or a
# vector named by column (the others get indicators). A named column must
# have ordered answers.
column_coding <- function(ordered, x) {
  cols <- names(x)
  if (identical(ordered, codings)) return(as.list(rep("indicators", length(cols))))
  if (!is.character(ordered) || !length(ordered) || anyNA(ordered) ||
      !all(ordered %in% codings) || (is.null(names(ordered)) && length(ordered) != 1L))
    stop("'ordered' must be \"indicators\", \"cumulative\" or \"modal\", or such a vector named by column",
         call. = FALSE)
  if (is.null(names(ordered))) return(as.list(rep(ordered, length(cols))))
  unknown <- setdiff(names(ordered), cols)
  if (length(unknown))
    stop(sprintf("'ordered' names unknown columns: %s",
                 paste(sQuote(unknown, FALSE), collapse = ", ")), call. = FALSE)
  out <- as.list(rep("indicators", length(cols)))
  for (nm in names(ordered)) {
    col <- x[[nm]]
    if (!(is.ordered(col) || (is.numeric(col) && !is.object(col))))
      stop(sprintf("'ordered' names column %s, which is neither an ordered factor nor numeric",
                   sQuote(nm, FALSE)), call. = FALSE)
    out[[match(nm, cols)]] <- structure(ordered[[nm]], named = TRUE)
  }
  out
}

# Interval bounds given back (the "bounds" attribute of an earlier table): a
# list named by numeric column of x, each a data frame with increasing
# columns from and to.
check_bounds <- function(bounds, x) {
  if (is.null(bounds)) return(list())
  if (!is.list(bounds) || is.data.frame(bounds) || is.null(names(bounds)) ||
      any(!nzchar(names(bounds))))
    stop("'bounds' must be a list named by column, such as attr(tab, \"bounds\")", call. = FALSE)
  for (nm in names(bounds)) {
    if (!nm %in% names(x))
      stop(sprintf("'bounds' names the column %s, which 'x' does not have", sQuote(nm, FALSE)),
           call. = FALSE)
    if (!is.numeric(x[[nm]]) || is.object(x[[nm]]))
      stop(sprintf("'bounds' names column %s, which is not numeric", sQuote(nm, FALSE)),
           call. = FALSE)
    b <- bounds[[nm]]
    ok <- is.data.frame(b) && all(c("from", "to") %in% names(b)) && nrow(b) > 0L &&
      is.numeric(b$from) && is.numeric(b$to) && !anyNA(c(b$from, b$to)) &&
      all(b$from <= b$to) && all(b$from[-1L] > b$to[-nrow(b)])
    if (!ok)
      stop(sprintf("'bounds' of column %s must be a data frame of increasing intervals, columns from and to",
                   sQuote(nm, FALSE)), call. = FALSE)
  }
  bounds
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

# The columns of the table that one source column gives. A missing value
# (left only with na = "absent") puts the subject in none of the column's
# indicators, or gives it 0.
expand_column <- function(col, name, k, cut, levels, verbose, coding = "indicators",
                          bounds = NULL) {
  if (is.logical(col)) {
    col[is.na(col)] <- FALSE
    return(matrix(as.double(col), ncol = 1L, dimnames = list(NULL, name)))
  }
  if (is.factor(col) || is.character(col)) {
    lev <- if (is.factor(col)) base::levels(col) else sort(unique(col[!is.na(col)]))
    codes <- match(as.character(col), lev)
    if (is.ordered(col)) return(ordered_columns(codes, lev, name, coding))
    return(indicators(codes, length(lev), paste0(name, "=", lev)))
  }
  col <- as.double(col)
  if (any(is.infinite(col)))
    stop(sprintf("column %s holds infinite values", sQuote(name, FALSE)), call. = FALSE)
  seen <- col[!is.na(col)]
  if (!length(seen))
    stop(sprintf("column %s holds no value", sQuote(name, FALSE)), call. = FALSE)
  if (!is.null(bounds)) return(cut_by_bounds(col, name, bounds))
  if (cut == "auto" && all(seen >= 0 & seen <= 1)) {
    col[is.na(col)] <- 0
    return(matrix(col, ncol = 1L, dimnames = list(NULL, name)))
  }
  # Answers on a short scale (1 to 5, say) are categories, not a measure to
  # cut: one indicator per value, or coded by their order.
  values <- sort(unique(seen))
  if (length(values) <= levels && all(values == round(values))) {
    return(ordered_columns(match(col, values), format_values(values), name, coding))
  }
  if (isTRUE(attr(coding, "named")) && coding != "indicators")
    stop(sprintf(paste("column %s has %d distinct values, more than 'levels' (%d), so it has no",
                       "ordered answers to code; raise 'levels' or leave it out of 'ordered'"),
                 sQuote(name, FALSE), length(values), levels), call. = FALSE)
  coding <- "indicators"
  if (verbose) cat(sprintf("Column %s, cut into %d intervals:\n", sQuote(name, FALSE), k))
  # The report is asked for only where cut_dynamic can be asked.
  cut_args <- list(col, k)
  if ("verbose" %in% names(formals(cut_dynamic))) cut_args$verbose <- verbose
  cls <- do.call(cut_dynamic, cut_args)
  b <- attr(cls, "bounds")
  used <- b$interval[b$count > 0L]
  out <- indicators(match(cls, used), length(used),
                    paste0(name, "=", interval_names(b$from[used], b$to[used])))
  attr(out, "bounds") <- data.frame(from = b$from[used], to = b$to[used])
  out
}

# Codes 1..K of ordered answers (NA: none) as one indicator per level, as
# cumulative indicators "at least this level" for every level after the
# first (name>=level), or as one modal degree (k - 1) / (K - 1) in 0..1.
ordered_columns <- function(codes, lev, name, coding) {
  K <- length(lev)
  switch(as.character(coding),
    indicators = indicators(codes, K, paste0(name, "=", lev)),
    cumulative = {
      out <- matrix(0, length(codes), max(K - 1L, 0L),
                    dimnames = list(NULL, if (K > 1L) paste0(name, ">=", lev[-1L])))
      for (l in seq_len(K - 1L)) out[, l] <- as.double(!is.na(codes) & codes >= l + 1L)
      out
    },
    modal = {
      degree <- if (K > 1L) (codes - 1) / (K - 1) else as.double(!is.na(codes))
      degree[is.na(degree)] <- 0
      matrix(degree, ncol = 1L, dimnames = list(NULL, name))
    })
}

# A numeric column cut by given intervals: a value goes to the interval that
# holds it, one between two intervals to the nearer, and one beyond the outer
# bounds to the outer interval. The names are those the intervals had.
cut_by_bounds <- function(col, name, bounds) {
  from <- as.double(bounds$from)
  to <- as.double(bounds$to)
  breaks <- (to[-length(to)] + from[-1L]) / 2
  cls <- findInterval(col, breaks, left.open = TRUE) + 1L
  cls[is.na(col)] <- NA_integer_
  out <- indicators(cls, length(from), paste0(name, "=", interval_names(from, to)))
  attr(out, "bounds") <- data.frame(from = from, to = to)
  out
}

# Whole values as they are, in decimal (1e+05 would read as a text), up to
# 15 digits; larger ones with an exponent (5e+25), not the digits of their
# binary fraction.
format_values <- function(v) {
  out <- formatC(v, format = "f", digits = 0L)
  big <- abs(v) >= 1e15
  out[big] <- vapply(v[big], exact_text, "")
  out
}

# Interval names in bracket form, [from,to], or [value] for an interval of
# one value, with as many significant digits (4 at least) as it takes to tell
# every bound from its neighbours, so that no name reads as another value.
# The lowest bound is rounded down and the highest up, so that the names
# hold the column's own minimum and maximum; an outer interval of one value
# shows that value exactly. Large and small magnitudes are written with an
# exponent (5e+25), never as the digits of a binary fraction.
interval_names <- function(from, to) {
  bounds <- sort(unique(c(from, to)))
  for (digits in 4:15) {
    shown <- format_bound(bounds, digits)
    if (!anyDuplicated(shown)) break
  }
  f <- format_bound(from, digits)
  t <- format_bound(to, digits)
  n <- length(from)
  if (n > 0L) {
    first <- which.min(from)
    last <- which.max(to)
    f[first] <- format_bound(from[first], digits, "down")
    t[last] <- format_bound(to[last], digits, "up")
    for (i in unique(c(first, last)))
      if (from[i] == to[i]) f[i] <- t[i] <- exact_text(from[i])
  }
  ifelse(from == to, paste0("[", f, "]"), paste0("[", f, ",", t, "]"))
}

# v with `digits` significant digits: the nearest such number, or the next
# one below ("down") or above ("up") v. Magnitudes from 1e-5 to below 1e15
# are written in plain decimals, others as a mantissa and an exponent.
format_bound <- function(v, digits, direction = c("nearest", "down", "up")) {
  direction <- match.arg(direction)
  vapply(v, function(x) {
    if (!is.finite(x) || x == 0) return(format(x))
    text <- sprintf("%.*e", digits - 1L, x)
    if (direction != "nearest") {
      back <- as.numeric(text)
      wrong <- if (direction == "down") back > x else back < x
      if (wrong) text <- step_mantissa(text, digits, if (direction == "down") -1 else 1)
    }
    exponent <- as.integer(sub(".*e", "", text))
    if (exponent > -6L && exponent < 15L) {
      trimws(formatC(as.numeric(text), digits = digits, format = "fg"))
    } else {
      mantissa <- sub("e.*", "", text)
      if (grepl(".", mantissa, fixed = TRUE)) mantissa <- sub("\\.?0+$", "", mantissa)
      sprintf("%se%s%02d", mantissa, if (exponent < 0L) "-" else "+", abs(exponent))
    }
  }, "")
}

# A text "m.mmme+E" moved by one unit of its last digit, towards -Inf (by =
# -1) or +Inf (by = 1), in whole-number arithmetic on the digits.
step_mantissa <- function(text, digits, by) {
  negative <- startsWith(text, "-")
  body <- sub("^-", "", text)
  exponent <- as.integer(sub(".*e", "", body))
  m <- as.numeric(gsub(".", "", sub("e.*", "", body), fixed = TRUE))
  m <- m + if (negative) -by else by
  if (m >= 10^digits) {
    m <- m / 10
    exponent <- exponent + 1L
  } else if (m < 10^(digits - 1L)) {
    m <- m * 10 + 9
    exponent <- exponent - 1L
  }
  d <- formatC(m, format = "f", digits = 0L)
  sprintf("%s%s.%se%+03d", if (negative) "-" else "", substr(d, 1L, 1L), substring(d, 2L), exponent)
}

# The shortest text that reads back as v.
exact_text <- function(v) {
  for (digits in 15:17) {
    text <- format_bound(v, digits)
    if (as.numeric(text) == v) return(text)
  }
  text
}

# 0/1 indicator columns from codes 1..m (NA: the subject is in none of them).
indicators <- function(codes, m, names) {
  out <- matrix(0, nrow = length(codes), ncol = m, dimnames = list(NULL, names))
  hit <- which(!is.na(codes))
  out[cbind(hit, codes[hit])] <- 1
  out
}
