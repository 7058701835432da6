# One page of a whole analysis: the variables, the rules, the implicative
# graph, both trees and the category tables, in one HTML file that holds its
# data, style and script, so that it opens offline and fetches nothing.

sia_report <- function(x = NULL, file, ..., rules = NULL, graph = NULL, similarity = NULL,
                       hierarchy = NULL, categories = NULL,
                       index = c("classical", "entropic", "implifiance",
                                 "implication_inclusion"),
                       thresholds = c(0.99, 0.95, 0.90, 0.85), binomial = FALSE,
                       title = NULL, digits = 3L) {
  if (missing(file)) stop("'file' is missing: give the page's file name", call. = FALSE)
  file <- check_target(file)
  index <- check_choice(index, implication_indices, "index")
  binomial <- check_flag(binomial, "binomial")
  digits <- check_digits(digits)
  if (is.null(title)) title <- "Implicative analysis"
  if (!is.character(title) || length(title) != 1L || is.na(title))
    stop("'title' must be one text", call. = FALSE)

  # Objects already computed may come as x too, alone or in a list.
  given <- if (inherits(x, c("sia_rules", "sia_hyperedges", "sia_graph", "sia_tree"))) {
    list(x)
  } else if (is.list(x) && !is.data.frame(x)) {
    x
  }
  if (!is.null(given)) {
    for (o in given) {
      if (inherits(o, c("sia_rules", "sia_hyperedges"))) rules <- rules %||% o
      else if (inherits(o, "sia_graph")) graph <- graph %||% o
      else if (inherits(o, "sia_tree") && identical(o$kind, "similarity"))
        similarity <- similarity %||% o
      else if (inherits(o, "sia_tree")) hierarchy <- hierarchy %||% o
      else stop("a list as 'x' must hold rules, an implicative graph or trees", call. = FALSE)
    }
    x <- NULL
  }
  check_part <- function(o, class, what, arg) {
    if (!is.null(o) && !inherits(o, class))
      stop(sprintf("'%s' must be %s", arg, what), call. = FALSE)
  }
  check_part(rules, c("sia_rules", "sia_hyperedges"), "rules from sia_rules()", "rules")
  check_part(graph, "sia_graph", "an implicative graph (implicative_graph())", "graph")
  check_part(similarity, "sia_tree", "a similarity tree (similarity_tree())", "similarity")
  check_part(hierarchy, "sia_tree", "a cohesive hierarchy (cohesive_hierarchy())", "hierarchy")
  if (!is.null(similarity) && !identical(similarity$kind, "similarity"))
    stop("'similarity' is a cohesive hierarchy, not a similarity tree", call. = FALSE)
  if (!is.null(hierarchy) && !identical(hierarchy$kind, "hierarchy"))
    stop("'hierarchy' is a similarity tree, not a cohesive hierarchy", call. = FALSE)

  # From a table, every part not given is computed here.
  tab <- NULL
  made_here <- character(0)
  if (!is.null(x)) {
    tab <- as_analysis_table(x, "x")
    if (is.null(rules)) {
      rules <- sia_rules(tab, binomial = binomial, ...)
      made_here <- c(made_here, "rules")
    }
    if (is.null(graph)) {
      graph <- implicative_graph(tab, thresholds = thresholds, index = index,
                                 binomial = binomial, categories = categories)
      made_here <- c(made_here, "graph")
    }
    if (is.null(similarity)) similarity <- similarity_tree(tab, categories = categories)
    if (is.null(hierarchy)) {
      hierarchy <- cohesive_hierarchy(tab, categories = categories, index = index,
                                      binomial = binomial)
      made_here <- c(made_here, "hierarchy")
    }
  } else if (!is.null(categories)) {
    stop("'categories' need the table: give it as 'x'", call. = FALSE)
  } else if (length(list(...))) {
    stop("the options of sia_rules() in '...' need the table as 'x'", call. = FALSE)
  }
  if (is.null(tab) && is.null(rules) && is.null(graph) && is.null(similarity) &&
      is.null(hierarchy))
    stop("nothing to report: give a table as 'x', or rules, a graph or trees", call. = FALSE)

  parts <- list(tab = tab, rules = rules, graph = graph, similarity = similarity,
                hierarchy = hierarchy, categories = categories, binomial = binomial,
                made_here = made_here)
  write_file_safely(report_page(parts, title, digits), file)
}

report_page <- function(parts, title, digits) {
  read <- function(folder, f) {
    dir <- system.file(folder, package = "tavex")
    path <- file.path(dir, f)
    if (!nzchar(dir) || !file.exists(path))
      stop(sprintf("the page template %s is missing from the installed package", f),
           call. = FALSE)
    paste(readLines(path, encoding = "UTF-8", warn = FALSE), collapse = "\n")
  }
  page <- fill_template(read("report", "report.html"),
                        list(TITLE = html_escape(title),
                             STYLE = read("graph", "graph.css"),
                             REPORTSTYLE = read("report", "report.css"),
                             DATA = report_json(parts, title, digits),
                             SCRIPT = paste(read("graph", "graph.js"),
                                            read("report", "report.js"), sep = "\n")))
  paste0(page, "\n")
}

# Columns of a data frame as the page's tables take them: one JSON array per
# column, numbers with the 17 significant digits that give back the same
# double (so the page sorts and filters exactly as R would), texts escaped,
# missing values null. List columns are joined as texts.
json_column <- function(v) {
  if (is.list(v)) v <- vapply(v, function(e) paste(as.character(e), collapse = " & "), "")
  if (is.factor(v)) v <- as.character(v)
  if (is.logical(v)) return(json_array(ifelse(is.na(v), "null", tolower(v))))
  if (is.integer(v)) return(json_array(ifelse(is.na(v), "null", as.character(v))))
  if (is.numeric(v)) return(json_array(json_number(v, 17L)))
  v <- as.character(v)
  json_array(ifelse(is.na(v), "null", json_string(v)))
}

column_type <- function(v) {
  if (is.logical(v)) "logical"
  else if (is.integer(v)) "integer"
  else if (is.numeric(v) && !is.factor(v)) "number"
  else "text"
}

json_table <- function(df, sort = NULL, desc = TRUE) {
  df <- as.data.frame(df, stringsAsFactors = FALSE)
  cols <- vapply(names(df), function(n) {
    json_object(c("name", "type"), c(json_string(n), json_string(column_type(df[[n]]))))
  }, "")
  cells <- vapply(df, json_column, "")
  keys <- c("columns", "data", "rows")
  values <- c(json_array(cols), json_array(cells), nrow(df))
  if (!is.null(sort) && sort %in% names(df)) {
    keys <- c(keys, "sort", "desc")
    values <- c(values, json_string(sort), tolower(desc))
  }
  json_object(keys, values)
}

# The figures of a share option of sia_rules(), in percent or as a fraction
# as sia_rules() itself takes them.
format_share <- function(x) {
  percent <- isTRUE(eval(formals(sia_rules)$support) >= 1)
  paste0(format(if (percent) x else 100 * x, digits = 4L), "%")
}

model_name <- function(binomial) if (isTRUE(binomial)) "binomial" else "Poisson"

# What produced each part, in a sentence or two.
made_rules <- function(rules) {
  o <- attr(rules, "options")
  if (is.null(o)) return(sprintf("%d rules given as computed.", nrow(rules)))
  if (isTRUE(o$hyperedges))
    return(sprintf("%d hyperedges: support at least %s, %d to %d items.", nrow(rules),
                   format_share(o$support), o$min_items, o$max_items))
  extra <- c(if (isTRUE(o$gain > 0)) sprintf("sub-rule gain at least %d%%", o$gain),
             if (isTRUE(o$min_confidence > 0))
               sprintf("confidence at least %s", format_share(o$min_confidence)),
             if (identical(o$rule_support, "rule")) "support of the whole rule",
             if (!is.null(o$appearance)) "items restricted to body or head")
  sprintf("%d rules: support at least %s, %s at least %s, %d to %d items, %s model%s.",
          nrow(rules), format_share(o$support), o$filter,
          if (identical(o$filter, "implication_index")) format(o$threshold) else
            format_share(o$threshold),
          o$min_items, o$max_items, model_name(o$binomial),
          if (length(extra)) paste0("; ", paste(extra, collapse = ", ")) else "")
}

made_graph <- function(g, parts) {
  from <- switch(g$source %||% "", table = "the table", matrix = "an implication matrix",
                 rules = "the rules (bodies of several items as nodes)", "computed objects")
  model <- if ("graph" %in% parts$made_here && g$index != "implifiance")
    paste0(", ", model_name(parts$binomial), " model") else ""
  sprintf(paste("%d nodes from %s, %s index%s; arcs at the thresholds %s%s.",
                "Click a node for its cone, drag the background to pan, the wheel zooms."),
          nrow(g$nodes), from, g$index, model,
          paste(format(g$thresholds), collapse = ", "),
          if (isTRUE(g$transitive)) ", arcs implied by paths shown" else
            ", arcs implied by a path of stronger arcs hidden")
}

made_tree <- function(t, parts) {
  a <- t$arguments
  model <- if (t$kind == "hierarchy" && "hierarchy" %in% parts$made_here &&
               !identical(a$index, "implifiance"))
    paste0(", ", model_name(parts$binomial), " model") else ""
  cats <- if (length(a$categories))
    sprintf("; categories %s (%s)", paste(a$categories, collapse = ", "),
            paste(c(if (isTRUE(a$contribution)) "contribution",
                    if (isTRUE(a$typicality)) "typicality"), collapse = " and ")) else ""
  sig <- t$significant
  sprintf("%d variables, %s index%s, %s; significant levels: %s%s.",
          length(t$variables), a$index, model,
          if (is.null(a$subjects) || !a$subjects) "no subjects given" else
            sprintf("%d subjects", a$subjects),
          if (length(sig)) paste(sig, collapse = ", ") else "none", cats)
}

# A tree as the page draws it: the variables in the order of the drawing,
# the merges in the coding of stats::hclust (the classes left at the end
# joined under a root), and per level its class, value, size and marks.
json_tree <- function(t, title, made) {
  L <- nrow(t$levels)
  lv <- t$levels
  sig <- t$significance
  most <- if (nrow(sig)) sig$most_significant[match(lv$level, sig$level)] else rep(FALSE, L)
  levels <- data.frame(level = lv$level, class = lv$class, value = lv$value, size = lv$size,
                       significant = lv$significant, most = most %in% TRUE)
  if (!is.null(lv$reversible)) levels$reversible <- lv$reversible
  cats <- t$categories
  json_object(c("kind", "title", "made", "variables", "order", "merge", "levels", "categories"),
              c(json_string(t$kind), json_string(title), json_string(made),
                json_column(t$variables), json_column(as.integer(t$order)),
                json_array(c(json_column(as.integer(t$merge[, 1L])),
                             json_column(as.integer(t$merge[, 2L])))),
                json_table(levels),
                if (is.null(cats) || !nrow(cats)) "null" else json_table(cats)))
}

variables_frame <- function(parts) {
  tab <- parts$tab
  if (!is.null(tab)) {
    out <- data.frame(variable = colnames(tab), stringsAsFactors = FALSE)
    group <- attr(tab, "variable")
    if (is.character(group) && length(group) == ncol(tab)) out$column <- group
    out$occurrences <- unname(colSums(tab))
    out$frequency <- out$occurrences / nrow(tab)
    return(out)
  }
  t <- parts$similarity %||% parts$hierarchy
  if (!is.null(t)) {
    return(data.frame(variable = t$variables, occurrences = t$weights,
                      stringsAsFactors = FALSE))
  }
  if (!is.null(parts$graph)) return(data.frame(variable = parts$graph$nodes$name))
  NULL
}

subject_count <- function(parts) {
  if (!is.null(parts$tab)) return(nrow(parts$tab))
  n <- attr(parts$rules, "options")$subjects
  if (is.null(n) || is.na(n)) {
    for (t in list(parts$similarity, parts$hierarchy))
      if (!is.null(t) && isTRUE(t$arguments$subjects > 0)) return(t$arguments$subjects)
    return(NA_integer_)
  }
  n
}

report_json <- function(parts, title, digits) {
  vars <- variables_frame(parts)
  subjects <- subject_count(parts)
  made <- character(0)
  what <- character(0)
  if (!is.null(vars)) {
    what <- c(what, "Table")
    made <- c(made, sprintf("%s, %d variables%s.",
                            if (is.na(subjects)) "subjects not known" else
                              sprintf("%d subjects", subjects), nrow(vars),
                            if (!is.null(parts$categories))
                              sprintf(", %d supplementary categories",
                                      ncol(as.matrix(parts$categories))) else ""))
  }
  rules_json <- "null"
  if (!is.null(parts$rules)) {
    r <- as.data.frame(parts$rules, stringsAsFactors = FALSE)
    class(r) <- "data.frame"
    if ("body" %in% names(r)) {
      items <- attr(parts$rules, "body_items")
      if (is.list(r$body)) r$body <- vapply(r$body, paste, "", collapse = " & ")
      else if (is.list(items) && length(items) == nrow(r))
        r$body <- vapply(items, paste, "", collapse = " & ")
    }
    what <- c(what, "Rules")
    made <- c(made, made_rules(parts$rules))
    sort_by <- intersect(c("classical", "implifiance", "confidence"), names(r))[1L]
    rules_json <- json_table(r, sort = if (is.na(sort_by)) NULL else sort_by)
  }
  graph_json_text <- "null"
  if (!is.null(parts$graph)) {
    what <- c(what, "Implicative graph")
    made <- c(made, made_graph(parts$graph, parts))
    graph_json_text <- graph_json(parts$graph, digits)
  }
  trees <- character(0)
  tables <- character(0)
  for (t in list(parts$similarity, parts$hierarchy)) {
    if (is.null(t)) next
    name <- if (t$kind == "similarity") "Similarity tree" else "Cohesive hierarchy"
    m <- made_tree(t, parts)
    what <- c(what, name)
    made <- c(made, m)
    trees <- c(trees, json_tree(t, name, m))
    if (!is.null(t$categories) && nrow(t$categories)) {
      tables <- c(tables, json_object(c("title", "made", "table"),
                                      c(json_string(paste("Categories of the", tolower(name))),
                                        json_string(m), json_table(t$categories))))
    }
  }
  json_object(c("title", "digits", "subjects", "parts", "made", "variables", "rules", "graph",
                "trees", "tables"),
              c(json_string(title), digits, json_number(subjects), json_column(what),
                json_column(made), if (is.null(vars)) "null" else json_table(vars),
                rules_json, graph_json_text, json_array(trees), json_array(tables)))
}
