# The similarity tree and the cohesive hierarchy as objects of class "sia_tree".

# An element of a routine's result list, by its name (the module names them
# in src/module/trees_entry.cpp).
tree_result <- function(res, kind, what) {
  value <- res[[what]]
  if (is.null(value))
    stop(sprintf("internal: the %s routine returned no element %s", kind, what), call. = FALSE)
  value
}

# The module prints a category under its column name less the last two
# characters, so two blanks go on every name handed to it and come off every
# name read back.
category_suffix <- "  "
with_category_suffix <- function(names) paste0(names, category_suffix)
without_category_suffix <- function(names)
  substr(names, 1L, nchar(names) - nchar(category_suffix))

similarity_tree <- function(x, data = NULL, categories = NULL, weights = NULL,
                            index = c("similarity", "normalized"),
                            contribution = !is.null(categories),
                            typicality = !is.null(categories),
                            subjects = !is.null(categories), verbose = FALSE) {
  index_given <- !missing(index)
  index <- check_choice(index, c("similarity", "normalized"), "index")
  # The normalized similarities are computed from the table; a matrix of
  # classical similarities cannot be turned into them, since its largest
  # values are already 1.
  if (index_given && index == "normalized" && is_index_matrix(x, warn = FALSE) &&
      !identical(attr(x, "index"), "normalized similarity"))
    stop(paste("the normalized similarities are computed from the table: give the table",
               "as 'x', not a matrix of similarities"), call. = FALSE)
  if (index == "normalized") {
    build_tree("similarity", x, data, categories, weights, contribution, typicality,
               subjects, verbose, "normalized similarity", normalized_similarity_matrix)
  } else {
    build_tree("similarity", x, data, categories, weights, contribution, typicality,
               subjects, verbose, "similarity", function(d) similarity_matrix(d))
  }
}

cohesive_hierarchy <- function(x, data = NULL, categories = NULL, weights = NULL,
                               index = c("classical", "entropic", "implifiance",
                                         "implication_inclusion"),
                               binomial = FALSE, contribution = !is.null(categories),
                               typicality = !is.null(categories),
                               subjects = !is.null(categories), min_cohesion = 0,
                               verbose = FALSE) {
  index <- check_choice(index, implication_indices, "index")
  min_cohesion <- check_fraction(min_cohesion, "min_cohesion")
  build_tree("hierarchy", x, data, categories, weights, contribution, typicality,
             subjects, verbose, index,
             function(d) implication_matrix(d, index = index, binomial = binomial),
             min_cohesion = min_cohesion)
}

check_index_matrix <- function(x) {
  names <- rownames(x)
  if (anyNA(names) || any(!nzchar(names)) || anyDuplicated(names))
    stop("the variables of the index matrix need distinct, non-empty names", call. = FALSE)
  if (anyNA(x)) stop("the index matrix holds missing values", call. = FALSE)
  if (!is.double(x)) storage.mode(x) <- "double"
  attributes(x) <- list(dim = dim(x), dimnames = list(names, names))
  x
}

build_tree <- function(kind, x, data, categories, weights, contribution, typicality,
                       subjects, verbose, index_name, index_of, min_cohesion = 0) {
  contribution <- check_flag(contribution, "contribution")
  typicality <- check_flag(typicality, "typicality")
  subjects <- check_flag(subjects, "subjects")
  verbose <- check_flag(verbose, "verbose")
  if (is_index_matrix(x)) {
    index_name <- attr(x, "index") %||% "given"
    # The matrices of the package carry the weights of their variables (their
    # occurrences), so that a tree of the matrix is the tree of the table.
    if (is.null(weights) && is.null(data)) weights <- attr(x, "weights")
    index <- check_index_matrix(x)
    if (!is.null(data)) {
      data <- as_analysis_table(data)
      missing <- setdiff(rownames(index), colnames(data))
      if (length(missing))
        stop(sprintf("'data' lacks the variables %s of the index matrix",
                     paste(sQuote(missing, FALSE), collapse = ", ")), call. = FALSE)
      data <- data[, rownames(index), drop = FALSE]
    }
  } else {
    if (!is.null(data))
      stop("give 'data' only with an index matrix as 'x' (mark your own with as_index_matrix())",
           call. = FALSE)
    data <- as_analysis_table(x, "x")
    index <- check_index_matrix(index_of(data))
  }
  names <- rownames(index)
  n <- length(names)
  if (n == 0L) stop("there are no variables to classify", call. = FALSE)

  weights <- tree_weights(weights, names, data)
  data_m <- if (is.null(data)) {
    matrix(0, 0L, n, dimnames = list(character(0), names))
  } else {
    unname_attrs(data)
  }
  supp <- supplementary_table(categories, data)
  if (subjects && is.null(data))
    stop("the subjects' scores need the data table: give it as 'x', or as 'data' with an index matrix",
         call. = FALSE)

  # Options of the call ride on the verbose flag (src/module/trees_entry.cpp).
  flag <- with_console(verbose, verbose)
  attr(flag, "subjects") <- subjects
  if (min_cohesion > 0) attr(flag, "min_cohesion") <- as.double(min_cohesion)
  res <- if (kind == "similarity") {
    .Call(`_tavex_similarity`, index, weights, supp, data_m, contribution, typicality, flag)
  } else {
    .Call(`_tavex_hierarchy`, index, weights, supp, data_m, contribution, typicality, flag)
  }
  tree <- new_sia_tree(kind, res, index, weights,
                       list(index = index_name,
                            categories = if (ncol(supp)) without_category_suffix(colnames(supp)),
                            contribution = contribution, typicality = typicality,
                            subjects = nrow(data_m), min_cohesion = min_cohesion),
                       rownames(data_m))
  warn_saturation(tree$saturation)
  tree
}

`%||%` <- function(a, b) if (is.null(a)) b else a

unname_attrs <- function(m) {
  attributes(m) <- list(dim = dim(m), dimnames = dimnames(m))
  m
}

tree_weights <- function(weights, names, data) {
  if (is.null(weights))
    return(if (is.null(data)) rep(1, length(names)) else unname(colSums(data)))
  if (!is.numeric(weights) || anyNA(weights))
    stop("'weights' must be numbers, one per variable", call. = FALSE)
  if (!is.null(names(weights))) {
    if (!setequal(names(weights), names) || length(weights) != length(names))
      stop("the names of 'weights' must be the variables", call. = FALSE)
    weights <- weights[names]
  }
  if (length(weights) != length(names))
    stop(sprintf("'weights' must hold %d numbers, one per variable", length(names)),
         call. = FALSE)
  as.double(unname(weights))
}

# The categories as a subjects-by-categories matrix, row for row with the
# data. When both name their subjects, the categories are taken by name (so
# their rows may come in another order, or hold subjects the data dropped);
# otherwise by position. The category names carry the suffix the module strips.
supplementary_table <- function(categories, data) {
  subjects <- if (is.null(data)) 0L else nrow(data)
  if (is.null(categories))
    return(matrix(0, subjects, 0L, dimnames = list(NULL, character(0))))
  if (is.null(data))
    stop("'categories' need the data table: give it as 'x', or as 'data' with an index matrix",
         call. = FALSE)
  own_names <- if (is.data.frame(categories)) {
    if (.row_names_info(categories) > 0L) row.names(categories)
  } else {
    rownames(categories)
  }
  cats <- as_analysis_table(categories, "categories")
  data_names <- rownames(data)
  if (!is.null(own_names) && !identical(data_names, as.character(seq_len(subjects))) &&
      !identical(data_names, own_names)) {
    if (anyDuplicated(own_names))
      stop(sprintf("the row names of 'categories' must be distinct: %s is repeated",
                   sQuote(own_names[anyDuplicated(own_names)], FALSE)), call. = FALSE)
    at <- match(data_names, own_names)
    if (anyNA(at)) {
      unknown <- data_names[is.na(at)]
      # Rows in the same number, named otherwise: most likely the same
      # subjects, numbered by another data frame.
      hint <- if (length(own_names) == subjects && !any(data_names %in% own_names)) {
        paste0("; its rows are as many as the subjects but named otherwise (",
               paste(sQuote(utils::head(own_names, 3L), FALSE), collapse = ", "),
               ", ...): if they are the same subjects in the same order, give them the",
               " data's names, rownames(categories) <- rownames(x)")
      } else {
        ""
      }
      stop(sprintf("'categories' has no row for the subjects %s of the data%s",
                   paste(sQuote(unknown[seq_len(min(5L, length(unknown)))], FALSE),
                         collapse = ", "), hint),
           call. = FALSE)
    }
    cats <- cats[at, , drop = FALSE]
  }
  if (nrow(cats) != subjects)
    stop(sprintf("'categories' has %d rows, the data %d subjects", nrow(cats), subjects),
         call. = FALSE)
  attributes(cats) <- list(dim = dim(cats),
                           dimnames = list(rownames(data), with_category_suffix(colnames(cats))))
  cats
}

# Rebuilds the merges of a tree from the first and last member of the class
# formed at every level. A class keeps the number of the variable that founded
# it and the absorbed class's members follow the survivor's, so the class
# absorbed at a level is the one whose members end with that level's last
# member. Returns the merges in the coding of stats::hclust, the members of
# every level's class and the order of the variables along a drawing.
tree_structure <- function(n, left, right) {
  L <- length(left)
  cls <- seq_len(n)
  members <- as.list(seq_len(n))
  node <- -seq_len(n)
  merge <- matrix(0L, L, 2L)
  level_members <- vector("list", L)
  for (l in seq_len(L)) {
    a <- left[l]
    r <- right[l]
    if (is.na(a) || is.na(r) || a < 1L || a > n || r < 1L || r > n || cls[a] != a ||
        cls[r] == a)
      stop(sprintf("the tree's level %d does not join two classes", l), call. = FALSE)
    b <- cls[r]
    merge[l, ] <- c(node[a], node[b])
    members[[a]] <- c(members[[a]], members[[b]])
    cls[members[[b]]] <- a
    members[[b]] <- integer(0)
    node[a] <- l
    level_members[[l]] <- members[[a]]
  }
  list(merge = merge, members = level_members, order = unlist(members))
}

new_sia_tree <- function(kind, res, index, weights, args, subject_names = NULL) {
  names <- rownames(index)
  n <- length(names)
  L <- as.integer(tree_result(res, kind, "levels"))
  left <- as.integer(tree_result(res, kind, "left"))[seq_len(L)]
  right <- as.integer(tree_result(res, kind, "right"))[seq_len(L)]
  sig <- as.integer(tree_result(res, kind, "significance"))[seq_len(L)]
  values <- as.double(tree_result(res, kind, "values"))[seq_len(L)]
  classes <- as.character(tree_result(res, kind, "classes"))[seq_len(L)]
  st <- tree_structure(n, left, right)
  # Merges, heights and labels as in stats::hclust, so that cutree() takes the
  # tree as it is; the classes left at the end are joined at a root below the
  # lowest level (rows `joined` of merge and height).
  full <- complete_tree(st$merge, values, n)
  levels <- data.frame(level = seq_len(L), class = classes, value = values,
                       left = names[left], right = names[right],
                       size = lengths(st$members), significant = sig %% 10L >= 1L,
                       stringsAsFactors = FALSE)
  if (kind == "hierarchy") levels$reversible <- sig >= 10L
  trees <- vapply(tree_result(res, kind, "trees"), function(s) as.character(s)[1L], "")
  obj <- list(kind = kind, variables = names, levels = levels,
              tree = c(numbers = trees[1L], names = trees[2L]),
              significant = levels$level[levels$significant],
              merge = full$merge, height = full$height, labels = names,
              joined = full$joined, members = lapply(st$members, function(m) names[m]),
              order = st$order, index = index, weights = weights, arguments = args,
              result = res)
  if (kind == "hierarchy") obj$class_size <- stats::setNames(as.integer(tree_result(res, kind, "class_sizes")), names)
  obj$significance <- tree_significance(attr(res, "significance"), classes)
  obj$categories <- tree_categories(attr(res, "categories"), classes, args$categories)
  obj$subjects <- tree_subjects(attr(res, "subjects"), classes, subject_names)
  if (kind == "hierarchy" && isTRUE(args$min_cohesion > 0)) {
    refused <- attr(res, "refused_cohesion")
    obj$stop <- list(min_cohesion = args$min_cohesion, levels = L,
                     refused = if (is.null(refused)) NA_real_ else as.double(refused))
  }
  obj$saturation <- tree_saturation(kind, args$index, values)
  structure(obj, class = "sia_tree")
}

# The scores of every subject for the class of every level, one row per
# level and subject (levels in order, subjects in the order of the table),
# as the category report computed them; NULL when they were not asked for.
tree_subjects <- function(x, classes, subject_names) {
  if (is.null(x)) return(NULL)
  n <- length(subject_names)
  L <- length(classes)
  level <- rep(seq_len(L), each = n)
  data.frame(level = level, class = classes[level],
             subject = rep(subject_names, times = L),
             contribution = as.double(x$contribution), typicality = as.double(x$typicality),
             in_group = as.logical(x$contribution_group),
             in_typical_group = as.logical(x$typicality_group), stringsAsFactors = FALSE)
}

subjects <- function(tree) {
  if (!inherits(tree, "sia_tree")) stop("'tree' must be a tree of class sia_tree", call. = FALSE)
  if (is.null(tree$subjects))
    stop("the tree holds no subject scores: build it with subjects = TRUE (and its data table)",
         call. = FALSE)
  tree$subjects
}

# The figures of the significant-level report, one row per level, as the
# module computed them (the class last: it is the long column).
tree_significance <- function(s, classes) {
  L <- length(s$level)
  data.frame(level = as.integer(s$level), pairs = as.double(s$pairs),
             joined = as.double(s$joined), G = as.double(s$G), S = as.double(s$S),
             V = as.double(s$V), local_maximum = as.logical(s$local_maximum),
             most_significant = as.logical(s$most_significant), class = classes[seq_len(L)],
             stringsAsFactors = FALSE)
}

# The category lines of the category report, one row per level, mode and
# category, as the module computed them, with the figures behind every risk:
# the category's subjects t in the optimal group and N in all, the count
# expected in a group of that share p, and the same tail probability computed
# exactly. A category without subjects has no risk (and is never best).
tree_categories <- function(x, classes, categories) {
  level <- as.integer(x$level)
  t <- as.double(x$t)
  N <- as.double(x$N)
  p <- as.double(x$p)
  group_size <- as.integer(x$group_size)
  risk <- as.double(x$risk)
  risk[!is.na(N) & N == 0] <- NA_real_
  data.frame(level = level, mode = as.character(x$mode),
             category = as.character(categories)[as.integer(x$category)],
             risk = risk, group_size = group_size, best = as.logical(x$best),
             t = t, N = N, expected = as.double(x$expected), p = p,
             risk_exact = exact_category_risk(t, N, p, group_size), class = classes[level],
             stringsAsFactors = FALSE)
}

# P(T > t) for T binomial(N, p), in double precision over the whole range:
# the module's risk takes a normal approximation in single precision for
# large categories, which prints 0 for tails far below 1e-7. It is the
# incomplete beta function I_p(t + 1, N - t) for whole t, which also extends
# the tail to the real counts of 0..1 categories (t counted down to a whole
# number, as in the module's exact sum). A category without subjects has
# none; without an optimal group (fewer than two subjects) the risk is 1, as
# the module's.
exact_category_risk <- function(t, N, p, group_size) {
  k <- floor(t)
  out <- rep(NA_real_, length(t))
  some <- !is.na(N) & N > 0
  above <- some & k < N
  out[some] <- 0
  out[above] <- stats::pbeta(p[above], k[above] + 1, N[above] - k[above])
  out[some & group_size == 0L] <- 1
  out
}

# A tree's tables as data frames: its levels, its significance figures, its
# category lines (long, or wide: one row per level and mode, one column per
# category) or its subjects' scores.
as.data.frame.sia_tree <- function(x, row.names = NULL, optional = FALSE,
                                   what = c("levels", "categories", "subjects", "significance"),
                                   wide = FALSE,
                                   value = c("risk", "risk_exact", "t", "N", "expected", "p"),
                                   mode = c("contribution", "typicality"), ...) {
  what <- check_choice(what, c("levels", "categories", "subjects", "significance"), "what")
  wide <- check_flag(wide, "wide")
  out <- switch(what, levels = x$levels, significance = x$significance,
                subjects = subjects(x), categories = x$categories)
  if (wide) {
    if (what != "categories")
      stop("only the categories have a wide form", call. = FALSE)
    value <- check_choice(value, c("risk", "risk_exact", "t", "N", "expected", "p"), "value")
    modes <- if (missing(mode)) unique(out$mode) else
      vapply(mode, check_choice, "", c("contribution", "typicality"), "mode")
    out <- wide_categories(out, x$arguments$categories, value, modes)
  }
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

# One row per level and mode with its group size, one column per category
# holding `value`, then the class.
wide_categories <- function(cats, names, value, modes) {
  cats <- cats[cats$mode %in% modes, , drop = FALSE]
  key <- paste(cats$mode, cats$level)
  first <- !duplicated(key)
  rows <- cats[first, c("level", "mode", "group_size"), drop = FALSE]
  rows <- rows[order(match(rows$mode, modes), rows$level), , drop = FALSE]
  row_key <- paste(rows$mode, rows$level)
  for (name in as.character(names)) {
    hit <- cats$category == name
    rows[[name]] <- cats[[value]][hit][match(row_key, key[hit])]
  }
  # The class last: it is the long column.
  rows$class <- cats$class[first][match(row_key, key[first])]
  rownames(rows) <- NULL
  rows
}
