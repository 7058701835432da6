# Rules as a data frame: the table is written as a transaction file in a fresh
# temporary folder and the miner runs there; its rules come back from the
# module in memory (hyperedges and the raw lines through its output file).

# One item name of a rule file in scanable form: quoted (with escapes) or plain.
scanable_token <- "(?:\"(?:[^\"\\\\]|\\\\.)*\"|[-+.0-9A-Za-z_]+)"

# The values of a rule line, in the order of the file.
rule_columns <- c("occurrence_body", "occurrence_head", "support", "confidence",
                  "classical", "entropic", "implifiance", "similarity",
                  "entropic_similarity", "gain")

sia_rules <- function(data, support = 0.1, threshold = 0.8, min_items = 1L,
                      max_items = 5L,
                      filter = c("implifiance", "classical", "entropic", "inclusion",
                                 "implication_inclusion", "implication_index"),
                      binomial = FALSE, gain = 0, hyperedges = FALSE,
                      appearance = NULL, rule_support = c("body", "rule"),
                      measure = 0L, measure_min = 0.1, in_memory = TRUE,
                      sort_items = TRUE, min_confidence = 0, raw = FALSE,
                      verbose = FALSE, ...) {
  check_no_dots(list(...), "sia_rules", c(confidence = paste(
    "write threshold = 0.8 for the minimal implifiance (or, with filter = \"classical\",",
    "intensity) and min_confidence = 0.8 for the minimal plain confidence")))
  filter <- check_choice(filter, rule_filter_indices, "filter")
  rule_support <- check_choice(rule_support, c("body", "rule"), "rule_support")
  from_file <- is.character(data) && length(data) == 1L && !is.matrix(data)
  if (from_file) {
    if (!file.exists(data) || dir.exists(data))
      stop(sprintf("no transaction file %s", sQuote(data, FALSE)), call. = FALSE)
    # Messages name the file as the user wrote it.
    data <- structure(normalizePath(data), given = data)
  } else {
    data <- as_analysis_table(data)
  }
  opts <- list(support = check_fraction(support, "support"),
               threshold = check_threshold(threshold, filter),
               min_items = check_whole(min_items, "min_items"),
               max_items = check_whole(max_items, "max_items"),
               filter = filter, binomial = check_flag(binomial, "binomial"),
               gain = check_fraction(gain, "gain"),
               hyperedges = check_flag(hyperedges, "hyperedges"),
               rule_support = rule_support, measure = check_whole(measure, "measure"),
               measure_min = NULL,
               in_memory = check_flag(in_memory, "in_memory"),
               sort_items = check_flag(sort_items, "sort_items"))
  # The improvement measure (3) can exceed 1; the others lie in 0..1.
  opts$measure_min <- check_fraction(measure_min, "measure_min", above = opts$measure == 3L)
  min_confidence <- check_fraction(min_confidence, "min_confidence")
  raw <- check_flag(raw, "raw")
  verbose <- check_flag(verbose, "verbose")
  check_sizes(opts, if (from_file) NA_integer_ else ncol(data))
  if (opts$measure < 0L || opts$measure > 5L)
    stop(sprintf("'measure' must be 0 (none) or a measure from 1 to 5, not %d", opts$measure),
         call. = FALSE)

  # A transaction file is read under the item names it holds; a table goes to
  # the miner under safe tokens that map back to its column names.
  names <- if (from_file) NULL else colnames(data)
  tokens <- if (from_file) NULL else safe_tokens(names)
  args <- miner_options(miner_filter_options(opts))
  app <- appearance_lines(appearance, names, tokens, need_head = !opts$hyperedges)
  # Rules come from the module in memory, with the indices added to the
  # miner's and filtered there by every threshold; hyperedge files and the
  # raw lines are read in R.
  what <- if (verbose) run_summary(opts, min_confidence, from_file)
  if (raw || opts$hyperedges) {
    got <- run_miner(data, tokens, args, app, verbose, what = what)
    if (raw) return(got)
    out <- hyperedge_frame(parse_hyperedge_lines(got), names, tokens)
  } else {
    bounds <- rule_bounds(opts$threshold, filter, min_confidence, opts$gain,
                          if (from_file) NA_integer_ else nrow(data), rule_support)
    got <- run_miner(data, tokens, args, app, verbose, in_memory = function(argv) {
      mined_rule_frame(argv, names, tokens, bounds)
    }, what = what)
    out <- with_body_keys(got, names)
    if (verbose)
      message(sprintf("%d rule%s of every size pass the thresholds", nrow(out),
                      if (nrow(out) == 1L) "" else "s"))
    warn_saturation(rules_saturation(out, filter))
  }
  attr(out, "options") <- c(opts, list(min_confidence = min_confidence,
                                       appearance = appearance, variables = names,
                                       subjects = if (from_file) NA_integer_ else nrow(data),
                                       arguments = args))
  out
}

# The threshold is on the scale of the index it filters: a fraction for every
# index but the implication index, whose strength (minus the index, which is
# the stronger the more negative) is a statistic of the normal law.
check_threshold <- function(threshold, filter) {
  if (filter != "implication_index") return(check_fraction(threshold, "threshold"))
  x <- check_number(threshold, "threshold")
  if (!is.finite(x) || x < 0)
    stop(paste("'threshold' of the implication index is 0 or more: rules whose index",
               "lies below -threshold are kept (threshold = 2 keeps those below -2)"),
         call. = FALSE)
  x
}

# What a run does, in the terms of sia_rules()'s arguments.
run_summary <- function(opts, min_confidence, from_file) {
  num <- function(x) format(x, digits = 6)
  paste0("mining ", if (opts$hyperedges) "hyperedges" else "rules",
         if (from_file) " of the transaction file" else " of the table", ": support ",
         num(opts$support),
         if (opts$hyperedges) paste0(", average confidence ", num(opts$threshold))
         else paste0(", threshold ", num(opts$threshold), " on the ", opts$filter, " index"),
         if (min_confidence > 0) paste0(", confidence ", num(min_confidence)),
         if (opts$gain > 0) paste0(", gain ", num(opts$gain)),
         ", ", opts$min_items, " to ", opts$max_items, " items")
}

# Sizes that can only give nothing are errors: a rule has a body and a head,
# so two items at least (hyperedges may have one), and no rule has more items
# than the table has variables.
check_sizes <- function(opts, variables) {
  least <- if (opts$hyperedges) 1L else 2L
  if (opts$max_items < least)
    stop(sprintf("'max_items' must be at least %d: %s", least,
                 if (least == 2L) "a rule has a body and a head" else "a hyperedge holds an item"),
         call. = FALSE)
  if (opts$min_items < 1L)
    stop("'min_items' must be at least 1", call. = FALSE)
  if (opts$min_items > opts$max_items)
    stop(sprintf("'min_items' (%d) is larger than 'max_items' (%d): no rule can have that size",
                 opts$min_items, opts$max_items), call. = FALSE)
  if (!is.na(variables) && opts$min_items > variables)
    stop(sprintf("'min_items' (%d) is larger than the number of variables (%d): no rule can have that size",
                 opts$min_items, variables), call. = FALSE)
}

# The miner filters by its threshold only the rules of two items and those of
# the largest size; here the same comparison applies to rules of every size,
# and the plain confidence and the sub-rule gain have their own minimum. All
# are fractions.
keep_rules <- function(rules, threshold, filter, min_confidence, gain = 0) {
  keep <- rep(TRUE, nrow(rules))
  # A threshold of 0 keeps rules whose index is not a number, as the miner does.
  if (threshold > 0)
    keep <- keep & index_strength(rules[[filter]], filter) > threshold - 1e-12
  if (min_confidence > 0) keep <- keep & rules$confidence >= min_confidence - 1e-12
  if (gain > 0) keep <- keep & (rules$size < 3L | rules$gain >= gain - 1e-12)
  keep <- !is.na(keep) & keep
  if (all(keep)) return(rules)
  out <- rules[keep, , drop = FALSE]
  row.names(out) <- NULL
  out
}

# The bounds of keep_rules() that the module applies to the rules before the
# data frame is built (the module compares each rule's column in the file's
# percent / 100 with them; NA: no bound, which keeps rules whose index is not
# a number), and what it needs for the indices it adds to every rule, which
# with_extra_indices() computes in R for rules read from a file: the number
# of subjects (NA for a transaction file, whose supports tell it) and the
# support mode. A filter on one of those indices is applied once they are
# known, with the comparison of keep_rules().
rule_bounds <- function(threshold, filter, min_confidence, gain = 0, subjects = NA_integer_,
                        rule_support = "body") {
  column <- match(filter, c("classical", "entropic", "implifiance"))
  index <- match(filter, extra_rule_columns)
  list(column = if (is.na(column)) 0L else match(filter, rule_columns) - 1L,
       above = if (threshold > 0 && !is.na(column)) threshold - 1e-12 else NA_real_,
       at_least = if (min_confidence > 0) min_confidence - 1e-12 else NA_real_,
       gain_at_least = if (gain > 0) gain - 1e-12 else NA_real_,
       subjects = as.double(subjects), rule_support = identical(rule_support, "rule"),
       index = if (is.na(index)) 0L else index,
       index_above = if (threshold > 0 && !is.na(index)) threshold - 1e-12 else NA_real_)
}

# The miner's options for a run; scanable names (-t) and one transaction per
# line (-l) always, because the package writes and reads both files itself.
# The miner takes percentages.
miner_options <- function(o) {
  pct <- function(x) format(100 * x, digits = 15, scientific = FALSE, trim = TRUE)
  # The miner keeps no rule below the largest size at a threshold of exactly
  # 0; the smallest one above 0 lets rules of every size through and still
  # passes every index value of 0, and a rule's items must then occur
  # together at least once (unless support is 0 as well).
  threshold <- if (o$threshold == 0 && !o$hyperedges) "1e-11" else pct(o$threshold)
  # The miner's gain filter takes whole percent and compares in single
  # precision: it gets the whole percent below, and the exact minimum is
  # applied to the rules it returns.
  gain <- max(floor(100 * o$gain + 1e-9) - 1, 0)
  c("-t", "-l",
    if (o$hyperedges) c("-h", "-a"),
    paste0("-s", pct(o$support)), paste0("-c", threshold),
    paste0("-m", o$min_items), paste0("-n", o$max_items),
    if (o$measure != 0L) c(paste0("-e", o$measure), paste0("-d", pct(o$measure_min))),
    if (o$rule_support == "rule") "-o",
    if (o$filter == "classical") "-i",
    if (o$binomial) "-j",
    if (gain != 0) paste0("-g", gain),
    if (!o$in_memory) "-y",
    if (!o$sort_items) "-q")
}

appearance_keywords <- c(body = "body", head = "head", both = "both", none = "none",
                         antecedent = "body", consequent = "head", ignore = "none")
# The miner's own words for the roles, which go through unchanged.
miner_keywords <- c("i", "in", "a", "ante", "b", "o", "out", "c", "cons", "h", "io",
                    "inout", "ac", "bh", "n", "neither", "ign", "-")
# The miner's code of every role: 1 body, 2 head, 3 both, 0 neither.
role_codes <- c(body = 1L, head = 2L, both = 3L, none = 0L, i = 1L, `in` = 1L, a = 1L,
                ante = 1L, b = 1L, o = 2L, out = 2L, c = 2L, cons = 2L, h = 2L, io = 3L,
                inout = 3L, ac = 3L, bh = 3L, n = 0L, neither = 0L, ign = 0L, `-` = 0L)

# The lines of an appearance file, or NULL. `appearance` is either a named
# character vector (variable = keyword, with ".default" for the items it does
# not name) or a list of variable names by role: list(body = , head = , both = ,
# none = , default = "none").
appearance_lines <- function(appearance, names, tokens, need_head = TRUE) {
  if (is.null(appearance)) return(NULL)
  if (is.list(appearance)) {
    roles <- names(appearance)
    if (is.null(roles) || any(!roles %in% c("body", "head", "both", "none", "default")))
      stop("a list 'appearance' has elements body, head, both, none and default",
           call. = FALSE)
    default <- appearance$default
    appearance$default <- NULL
    vars <- unlist(appearance, use.names = FALSE)
    keys <- rep(names(appearance), lengths(appearance))
  } else {
    if (!is.character(appearance) || is.null(names(appearance)))
      stop("'appearance' must be a named character vector or a list", call. = FALSE)
    is_default <- names(appearance) == ".default"
    default <- if (any(is_default)) unname(appearance[is_default])
    vars <- names(appearance)[!is_default]
    keys <- unname(appearance[!is_default])
  }
  if (is.null(default)) default <- "both"
  # The default is the first line of the appearance file: a second value would
  # be read as an item name.
  if (!is.character(default) || length(default) != 1L || is.na(default))
    stop("the default role of 'appearance' must be one text, such as \"none\"",
         call. = FALSE)
  vars <- as.character(vars)
  keys <- as.character(keys)
  roles_ok <- c(names(appearance_keywords), miner_keywords)
  bad_role <- c(default, keys)[!c(default, keys) %in% roles_ok]
  if (length(bad_role))
    stop(sprintf("'appearance' gives the unknown role %s; use \"body\", \"head\", \"both\" or \"none\"",
                 sQuote(bad_role[1L], FALSE)), call. = FALSE)
  if (is.null(names)) {
    # Names of a transaction file go to the miner as they are, so each must
    # be one field of the appearance file.
    unsafe <- vars[is.na(vars) | !nzchar(vars) | grepl("[[:space:][:cntrl:]]", vars)]
    if (length(unsafe))
      stop(sprintf("'appearance' names the item %s, which no transaction file can hold",
                   encodeString(unsafe[1L], quote = "\"")), call. = FALSE)
    names <- tokens <- unique(vars)
  }
  unknown <- setdiff(vars, names)
  if (length(unknown))
    stop(sprintf("'appearance' names unknown variables: %s",
                 paste(sQuote(unknown, FALSE), collapse = ", ")), call. = FALSE)
  if (anyDuplicated(vars))
    stop(sprintf("'appearance' gives variable %s twice",
                 sQuote(vars[anyDuplicated(vars)], FALSE)), call. = FALSE)
  if (need_head) check_roles_allow_rules(default, vars, keys, names, listed_only = is.null(tokens))
  # Friendly names map to the miner's keywords, its own words go through.
  map_key <- function(k) ifelse(k %in% names(appearance_keywords),
                                appearance_keywords[k], k)
  c(map_key(as.character(default)),
    if (length(vars)) paste(tokens[match(vars, names)], map_key(as.character(keys))))
}

# Roles under which no rule can form (no head, or no body apart from the one
# possible head) are an error naming the argument. For a transaction file
# the variables it does not list are unknown, so only a default of "none"
# leaves something to check.
check_roles_allow_rules <- function(default, vars, keys, names, listed_only) {
  code <- function(k) unname(role_codes[appearance_keywords[k] %|NA|% k])
  default_code <- code(default)
  if (listed_only && default_code != 0L) return(invisible())
  codes <- if (listed_only) code(keys) else {
    out <- rep(default_code, length(names))
    out[match(vars, names)] <- code(keys)
    out
  }
  heads <- which(bitwAnd(codes, 2L) > 0L)
  bodies <- which(bitwAnd(codes, 1L) > 0L)
  if (!length(heads) || !length(bodies) || (length(bodies) == 1L && identical(heads, bodies)))
    stop(sprintf("'appearance' leaves no rule possible: %s", if (!length(heads))
      "no variable may be a head (give one the role \"head\" or \"both\")"
      else "no variable other than the head may be in a body (give some the role \"body\" or \"both\")"),
      call. = FALSE)
}

`%|NA|%` <- function(x, y) ifelse(is.na(x), y, x)

# Writes the transaction file (and the appearance file) into a fresh temporary
# folder, runs the miner there and returns the lines of its output file. The
# working directory is restored and the folder removed on every path. With
# in_memory, a function of the argument vector that runs the miner itself and
# returns the result, no output file is read.
run_miner <- function(data, tokens, args, appearance, verbose,
                      read = function(file) readLines(file, warn = FALSE), in_memory = NULL,
                      what = NULL) {
  dir <- tempfile("tavex-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  in_folder(dir, mine_here(data, tokens, args, appearance, verbose, read, in_memory, what))
}

mine_here <- function(data, tokens, args, appearance, verbose, read, in_memory = NULL,
                      what = NULL) {
  if (is.character(data)) {
    files <- c(data, "rules.txt")
  } else {
    colnames(data) <- tokens
    tryCatch(.Call(`_tavex_write_transactions`, data), error = function(e)
      stop(in_user_terms(conditionMessage(e), "transaction.tab",
                         file.path(getwd(), "transaction.tab")), call. = FALSE))
    files <- c("transaction.tab", "rules.txt")
  }
  if (!is.null(appearance)) {
    writeLines(appearance, "appearance.txt")
    files <- c(files, "appearance.txt")
  }
  argv <- c("asirules", args, files)
  if (verbose) {
    message(what %||% paste("mining with the options", paste(args, collapse = " ")))
    report_miner_in_user_terms(data)
  }
  restore_threads <- set_miner_threads(getOption("tavex.threads"))
  on.exit(restore_threads(), add = TRUE)
  argv <- with_console(argv, verbose)
  # Only the miner's own failures get the prefix: an R error raised while the
  # run checked for interrupts (a time limit, say) reaches the caller as it is.
  # Its messages name files as it was handed them: the user's transaction
  # file as the user wrote it, the files of the temporary folder by their
  # whole path.
  miner_failed <- function(e) {
    msg <- trimws(conditionMessage(e))
    given <- attr(data, "given")
    if (!is.null(given)) msg <- gsub(paste0("`", data, "'"), paste0("`", given, "'"), msg, fixed = TRUE)
    for (f in c("rules.txt", "transaction.tab", "appearance.txt"))
      msg <- gsub(paste0("`", f, "'"), paste0("`", file.path(getwd(), f), "'"), msg, fixed = TRUE)
    stop("rule miner: ", msg, call. = FALSE)
  }
  if (!is.null(in_memory)) return(tryCatch(in_memory(argv), `Rcpp::exception` = miner_failed))
  tryCatch(.Call(`_tavex_call_apriori`, length(argv), argv), `Rcpp::exception` = miner_failed)
  if (!file.exists("rules.txt")) stop("the rule miner wrote no output file", call. = FALSE)
  read("rules.txt")
}

# The miner's progress lines go to R's error console, which neither knitr
# nor a handler of messages sees. While no sink of messages is set (one the
# user set gets the lines as they are), they are collected during the run
# of the caller and given as messages, in the user's terms, when it ends, on
# every path.
report_miner_in_user_terms <- function(data, envir = parent.frame()) {
  if (sink.number(type = "message") != 2L) return(invisible())
  file <- tempfile("tavex-report-")
  con <- file(file, open = "wt")
  sink(con, type = "message")
  do.call(on.exit, list(quote(tavex_report_end()), add = TRUE), envir = envir)
  assign("tavex_report_end", function() {
    sink(type = "message")
    close(con)
    lines <- readLines(file, warn = FALSE)
    unlink(file)
    for (line in miner_lines_in_user_terms(lines, data)) message(line)
  }, envir = envir)
  invisible()
}

# The miner's lines with the package's own file names, its program line and
# blank lines replaced by what the user gave.
miner_lines_in_user_terms <- function(lines, data) {
  lines <- lines[nzchar(trimws(lines)) & !grepl("^asirules - ", lines)]
  from_file <- is.character(data)
  source <- if (from_file) sQuote(data, FALSE) else "the table"
  lines <- sub("^writing rules.txt( .*hyperedge)", "writing the hyperedges\\1", lines)
  swap <- c("transaction.tab" = source, "rules.txt" = "the rules",
            "appearance.txt" = "the appearances",
            "item(s)" = if (from_file) "items" else "variables",
            "set(s)" = if (from_file) "transactions" else "subjects",
            "rule(s)" = "rules", "hyperedge(s)" = "hyperedges",
            "w.r.t. their frequency" = "by frequency",
            "checking subsets of size" = "counting the item sets of size",
            "keeping the rules in memory" = "collecting the rules")
  if (from_file) swap <- swap[names(swap) != "transaction.tab"]
  for (k in names(swap)) lines <- gsub(k, swap[[k]], lines, fixed = TRUE)
  gsub("\\[1 (variable|item|transaction|subject|rule|hyperedge)s\\]", "[1 \\1]", lines)
}

# The miner's threads come from the option tavex.threads (a positive whole
# number), handed to the module as TAVEX_THREADS for the one call; without the
# option the module takes the cores available (at most 2 under R CMD check).
# Returns a function that puts the environment back.
set_miner_threads <- function(threads) {
  if (is.null(threads)) return(function() invisible())
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) || threads < 1 ||
      threads != round(threads) || threads > 1024)
    stop("option 'tavex.threads' must be one whole number from 1 to 1024", call. = FALSE)
  old <- Sys.getenv("TAVEX_THREADS", unset = NA)
  Sys.setenv(TAVEX_THREADS = as.character(as.integer(threads)))
  function() {
    if (is.na(old)) Sys.unsetenv("TAVEX_THREADS") else Sys.setenv(TAVEX_THREADS = old)
    invisible()
  }
}

# Matches every line against the regular expression re and returns a function
# giving capture group i of every line. The first line that does not match is
# an error naming it, counted from first_line.
line_captures <- function(lines, re, what, first_line = 1L) {
  m <- regexpr(re, lines, perl = TRUE)
  bad <- which(m < 0L)
  if (length(bad))
    stop(sprintf("unreadable line %d of the %s: %s", bad[1L] + first_line - 1L, what,
                 lines[bad[1L]]), call. = FALSE)
  function(i) {
    st <- attr(m, "capture.start")[, i]
    substring(lines, st, st + attr(m, "capture.length")[, i] - 1L)
  }
}

# The item names of every hyperedge, names still in scanable form.
# Names are separated by one space, and the package's own tokens never hold
# one, so a split at the spaces is taken wherever every piece is a whole name;
# only the other strings (a quoted name with a space, from a transaction file)
# go through the tokenizer.
split_items <- function(x) {
  items <- strsplit(x, " ", fixed = TRUE)
  pieces <- unlist(items, use.names = FALSE)
  whole <- grepl(paste0("^", scanable_token, "$"), pieces, perl = TRUE)
  if (!all(whole)) {
    redo <- unique(rep.int(seq_along(items), lengths(items))[!whole])
    items[redo] <- regmatches(x[redo], gregexpr(scanable_token, x[redo], perl = TRUE))
  }
  items
}

# Hyperedge lines: the items, two spaces, support[/count], confidence.
parse_hyperedge_lines <- function(lines) {
  num <- "([^ ,/]+)"
  re <- paste0("^((?:", scanable_token, " )+) ", num, "(?:/", num, ")?, ", num, "$")
  if (!length(lines))
    return(list(items = list(), values = matrix(NA_real_, 0L, 3L, dimnames = list(
      NULL, c("support", "count", "confidence")))))
  part <- line_captures(lines, re, "hyperedge file")
  items <- part(1L)
  count <- part(3L)
  values <- cbind(support = as.numeric(part(2L)),
                  count = ifelse(nzchar(count), suppressWarnings(as.numeric(count)), NA_real_),
                  confidence = as.numeric(part(4L)))
  list(items = split_items(items), values = values)
}

# Maps scanable file names back to the user's names, keeping the list shape.
map_names <- function(items, names, tokens) {
  flat <- unscan_names(as.character(unlist(items, use.names = FALSE)))
  if (is.null(tokens)) return(list(flat = flat, sizes = lengths(items)))
  pos <- match(flat, tokens)
  if (anyNA(pos))
    stop(sprintf("the rule file names an unknown item: %s", flat[is.na(pos)][1L]),
         call. = FALSE)
  list(flat = names[pos], sizes = lengths(items))
}

split_back <- function(flat, sizes) {
  if (!length(sizes)) return(list())
  unname(split(flat, factor(rep.int(seq_along(sizes), sizes), levels = seq_along(sizes))))
}

# The items of every rule joined by " & ", built one position at a time from
# the flat vector of all items and the number of items of every rule.
join_items <- function(flat, sizes, sep = " & ") {
  out <- character(length(sizes))
  if (!length(sizes)) return(out)
  start <- cumsum(c(0L, sizes[-length(sizes)]))
  for (p in seq_len(max(sizes))) {
    has <- which(sizes >= p)
    nth <- flat[start[has] + p]
    out[has] <- if (p == 1L) nth else paste(out[has], nth, sep = sep)
  }
  out
}

# The rule data frame of a rule file, read by the module's reader.
read_rule_file <- function(file, names, tokens) {
  if (is.null(tokens)) names <- tokens <- character(0)
  parsed <- tryCatch(.Call(`_tavex_read_rules`, file, tokens, names),
                     error = function(e) stop(conditionMessage(e), call. = FALSE))
  rule_frame(parsed)
}

# The rule data frame of one miner run whose rules the module keeps in memory,
# with the indices of with_extra_indices() and filtered by the bounds of
# rule_bounds() before the frame is built.
mined_rule_frame <- function(argv, names, tokens, bounds) {
  if (is.null(tokens)) names <- tokens <- character(0)
  rule_frame(.Call(`_tavex_mine_rules`, length(argv), argv, tokens, names, bounds))
}

# The rule data frame of the columns that the module gives for rules: the
# statistics either as the file's value matrix or already as the data frame's
# columns (rules kept in memory).
rule_frame <- function(parsed) {
  columns <- parsed$columns
  if (is.null(columns)) columns <- rule_value_columns(parsed$values)
  structure(c(list(body = parsed$body, head = parsed$head, size = parsed$size), columns),
            row.names = .set_row_names(length(parsed$size)), body_items = parsed$body_items,
            class = c("sia_rules", "data.frame"))
}

# The statistics columns of the rule data frame from the values of the rule
# file. The file writes every statistic in percent; the data frame holds
# fractions. The entropic similarity is left out: the miner always writes 0
# for it.
rule_value_columns <- function(v) {
  v <- unname(v)  # a one-rule matrix would give named columns
  columns <- list(occurrence_body = v[, 1L], occurrence_head = v[, 2L])
  for (col in setdiff(rule_columns[-(1:2)], "entropic_similarity"))
    columns[[col]] <- v[, match(col, rule_columns)] / 100
  columns
}

hyperedge_frame <- function(parsed, names, tokens) {
  items <- map_names(parsed$items, names, tokens)
  v <- parsed$values
  out <- data.frame(items = join_items(items$flat, items$sizes), size = items$sizes,
                    support = v[, "support"] / 100, count = v[, "count"],
                    confidence = v[, "confidence"] / 100, stringsAsFactors = FALSE)
  structure(out, items = split_back(items$flat, items$sizes),
            class = c("sia_hyperedges", "data.frame"))
}

# The item vectors of every rule (attribute "body_items") or hyperedge
# ("items") follow their rows through every subset and reordering. They are an
# attribute rather than a list column so that write.csv() writes the data frame
# as it is, quoting every name. Verbs that do not know the attribute (dplyr's
# joins, bind_rows(), a tibble) leave it stale or drop it: rule_body_items()
# then rebuilds the items of every row from its body text, or stops.
`[.sia_rules` <- function(x, i, j, drop) {
  out <- keep_row_attribute(x, c("body_items", "body_keys"), NextMethod(),
                            nargs() - !missing(drop), if (!missing(i)) i)
  # The run's options stay, so that print still ranks by the run's filter.
  if (is.data.frame(out)) attr(out, "options") <- attr(x, "options")
  out
}

`[.sia_hyperedges` <- function(x, i, j, drop) {
  keep_row_attribute(x, "items", NextMethod(), nargs() - !missing(drop),
                     if (!missing(i)) i)
}

keep_row_attribute <- function(x, names, out, nargs, i) {
  if (!is.data.frame(out)) return(out)
  for (name in names) {
    items <- attr(x, name, exact = TRUE)
    if (is.null(items)) next
    # x[j] selects columns, x[i, j] rows and columns, with the rules of `[.data.frame`.
    if (nargs >= 3L && !is.null(i)) {
      at <- if ((is.numeric(i) || is.logical(i)) && is.null(dim(i))) {
        seq_len(nrow(x))[i]
      } else {
        data.frame(at = seq_len(nrow(x)), row.names = row.names(x))[i, "at"]
      }
      items <- items[at]
    }
    attr(out, name) <- items
  }
  out
}

# dplyr's filter(), arrange(), slice_*() and distinct() take their rows
# through dplyr_row_slice(), whose data frame method copies every attribute of
# the whole table onto the rows it keeps; the items follow the rows here.
# (Registered when dplyr is loaded.)
dplyr_row_slice.sia_rules <- function(data, i, ...) {
  slice_row_attribute(data, c("body_items", "body_keys"), i, NextMethod())
}

dplyr_row_slice.sia_hyperedges <- function(data, i, ...) {
  slice_row_attribute(data, "items", i, NextMethod())
}

slice_row_attribute <- function(data, names, i, out) {
  if (!is.data.frame(out)) return(out)
  for (name in names) {
    items <- attr(data, name, exact = TRUE)
    attr(out, name) <- if (length(items) == nrow(data) && !is.null(items)) {
      items[seq_len(nrow(data))[i]]
    }
  }
  out
}

# Rules bound by rows keep the items of every part.
rbind.sia_rules <- function(..., deparse.level = 1) {
  parts <- Filter(Negate(is.null), list(...))
  rules <- vapply(parts, function(p) is.data.frame(p) && "body" %in% names(p), NA)
  items <- if (all(rules)) {
    tryCatch(unlist(lapply(parts, rule_body_items), recursive = FALSE),
             error = function(e) NULL)
  }
  plain <- lapply(parts, function(p) {
    if (is.data.frame(p)) {
      attr(p, "body_items") <- NULL
      attr(p, "body_keys") <- NULL
      class(p) <- "data.frame"
    }
    p
  })
  out <- do.call(rbind, c(plain, list(deparse.level = deparse.level)))
  first <- parts[[which(rules)[1L]]]
  attr(out, "body_items") <- items
  attr(out, "body_keys") <- NULL
  attr(out, "options") <- attr(first, "options")
  class(out) <- c("sia_rules", "data.frame")
  with_body_keys(out)
}

# merge() of rules with any data frame: rules again, the items looked up by
# the bodies of the rules merged.
merge.sia_rules <- function(x, y, ...) {
  items <- rule_body_items(x)
  plain <- x
  attr(plain, "body_items") <- NULL
  attr(plain, "body_keys") <- NULL
  class(plain) <- "data.frame"
  # Each row of the result is told by the row of x it came from.
  plain$.tavex_row <- seq_len(nrow(x))
  out <- merge(plain, y, ...)
  if (!".tavex_row" %in% names(out)) return(out)
  at <- out$.tavex_row
  out$.tavex_row <- NULL
  attr(out, "body_items") <- items[at]
  attr(out, "options") <- attr(x, "options")
  class(out) <- c("sia_rules", class(out))
  with_body_keys(out)
}

# The key of every rule's row: its head and values, which tell apart two rules
# whose bodies read alike.
rule_keys <- function(rules) {
  cols <- intersect(c("head", "size", "occurrence_body", "occurrence_head", "support",
                      "confidence", "classical"), names(rules))
  do.call(paste, c(lapply(rules[cols], function(v) {
    if (is.double(v)) formatC(v, digits = 15, format = "g") else as.character(unlist(v))
  }), sep = "\t"))
}

# Rules whose item names hold " & " carry the keys of their rows.
with_body_keys <- function(rules, names = NULL) {
  items <- attr(rules, "body_items", exact = TRUE)
  # The bodies hold only the table's names: when none holds " & ", neither
  # does any body, and the millions of body items need no look.
  if (!is.null(names) && !any(grepl(" & ", names, fixed = TRUE))) return(rules)
  if (is.list(items) && any(grepl(" & ", unlist(items, use.names = FALSE), fixed = TRUE)))
    attr(rules, "body_keys") <- rule_keys(rules)
  rules
}

# The items of every rule's body, whichever verbs the rules went through.
# Where the attribute still matches a row's body text it is used; otherwise the
# text is looked up among the bodies the attribute holds, and else split at
# " & " when no variable name holds " & " (the split is then exact). A row
# that none of these recovers is an error: a graph from wrong items would
# draw wrong arcs.
rule_body_items <- function(rules) {
  body <- rules$body
  if (is.list(body)) return(lapply(body, as.character))
  text <- as.character(body)
  items <- attr(rules, "body_items", exact = TRUE)
  if (!is.list(items)) items <- NULL
  joined <- if (length(items)) {
    join_items(as.character(unlist(items, use.names = FALSE)), lengths(items))
  } else {
    character(0)
  }
  # Where a name holds " & ", one text can stand for several bodies; the rows
  # then carry keys of their values (attribute "body_keys"), and an item
  # vector is taken only for the row whose key it was made with.
  keys <- attr(rules, "body_keys", exact = TRUE)
  if (length(keys) == length(items) && length(items)) {
    now <- rule_keys(rules)
    joined <- paste(joined, keys, sep = "\r")
    text <- paste(text, now, sep = "\r")
  }
  out <- vector("list", length(text))
  ok <- if (length(items) == length(text)) !is.na(text) & joined == text else logical(length(text))
  out[ok] <- lapply(items[ok], as.character)
  if (all(ok)) return(out)
  todo <- which(!ok)
  # Bodies the attribute holds, by their text.
  at <- match(text[todo], joined)
  found <- !is.na(at)
  out[todo[found]] <- lapply(items[at[found]], as.character)
  todo <- todo[!found]
  if (!length(todo)) return(out)
  text <- as.character(body)
  known <- unique(c(attr(rules, "options")$variables, unlist(items, use.names = FALSE),
                    as.character(unlist(rules$head, use.names = FALSE))))
  if (!anyNA(text[todo]) && !any(grepl(" & ", known, fixed = TRUE))) {
    out[todo] <- strsplit(text[todo], " & ", fixed = TRUE)
    return(out)
  }
  stop(sprintf(paste("the body items of rule%s %s cannot be told from the body text, as a",
                     "variable name holds ' & '; take rows with [, subset() or dplyr's",
                     "filter() and arrange(), which keep them, or give 'body' as a list of",
                     "item vectors"),
               if (length(todo) > 1L) "s" else "",
               paste(utils::head(todo, 5L), collapse = ", ")), call. = FALSE)
}
