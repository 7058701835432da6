# The interactive page of an implicative graph: one HTML file holding the
# layout as JSON, the page's style and its script, so that nothing is fetched
# when it is viewed.

write_html <- function(graph, file, title = NULL, digits = 3L) {
  if (!inherits(graph, "sia_graph"))
    stop("'graph' must be an implicative graph (see implicative_graph())", call. = FALSE)
  file <- check_target(file)
  digits <- check_digits(digits)
  if (is.null(title)) title <- graph_title(graph)
  if (!is.character(title) || length(title) != 1L || is.na(title))
    stop("'title' must be one text", call. = FALSE)
  write_file_safely(html_page(graph, title, digits), file)
}

html_page <- function(graph, title, digits) {
  dir <- system.file("graph", package = "tavex")
  read <- function(f) {
    path <- file.path(dir, f)
    if (!nzchar(dir) || !file.exists(path))
      stop(sprintf("the page template %s is missing from the installed package", f),
           call. = FALSE)
    paste(readLines(path, encoding = "UTF-8", warn = FALSE), collapse = "\n")
  }
  page <- fill_template(read("page.html"),
                        list(TITLE = html_escape(title), STYLE = read("graph.css"),
                             DATA = graph_json(graph, digits), SCRIPT = read("graph.js")))
  paste0(page, "\n")
}

# The template with every {{KEY}} replaced by values[[KEY]], in one pass over
# the template alone: a value that itself holds "{{DATA}}" (a variable's
# name, a title) is pasted as written and never filled in turn.
fill_template <- function(template, values) {
  at <- gregexpr("\\{\\{[A-Z]+\\}\\}", template)
  found <- regmatches(template, at)[[1L]]
  keys <- substring(found, 3L, nchar(found) - 2L)
  missing <- setdiff(keys, names(values))
  if (length(missing))
    stop(sprintf("the page template holds the unknown field {{%s}}", missing[1L]),
         call. = FALSE)
  regmatches(template, at) <- list(enc2utf8(vapply(values[keys], as.character, "")))
  template
}

# Text as valid UTF-8: strings in another declared encoding are converted,
# and bytes that are not UTF-8 are shown as <xx>, so that every name reaches
# the page as the characters it holds and never as broken bytes.
utf8_text <- function(x) {
  x <- enc2utf8(as.character(x))
  bad <- !is.na(x) & !validUTF8(x)
  if (any(bad)) x[bad] <- iconv(x[bad], "UTF-8", "UTF-8", sub = "byte")
  x
}

html_escape <- function(x) {
  x <- utf8_text(x)
  x <- gsub("&", "&amp;", x, fixed = TRUE)
  x <- gsub("<", "&lt;", x, fixed = TRUE)
  x <- gsub(">", "&gt;", x, fixed = TRUE)
  x <- gsub("\"", "&quot;", x, fixed = TRUE)
  gsub("'", "&#39;", x, fixed = TRUE)
}

# JSON text of character strings, safe inside a <script> element too: besides
# the escapes JSON needs, <, > and & are written as \u escapes so that no name
# can close the element or open a comment, and so are U+2028 and U+2029.
json_string <- function(x) {
  x <- utf8_text(x)
  x <- gsub("\\", "\\\\", x, fixed = TRUE)
  x <- gsub("\"", "\\\"", x, fixed = TRUE)
  x <- gsub("\n", "\\n", x, fixed = TRUE)
  x <- gsub("\r", "\\r", x, fixed = TRUE)
  x <- gsub("\t", "\\t", x, fixed = TRUE)
  x <- gsub("<", "\\u003c", x, fixed = TRUE)
  x <- gsub(">", "\\u003e", x, fixed = TRUE)
  x <- gsub("&", "\\u0026", x, fixed = TRUE)
  x <- gsub("\u2028", "\\u2028", x, fixed = TRUE)
  x <- gsub("\u2029", "\\u2029", x, fixed = TRUE)
  # The other control characters.
  ctl <- grepl("[\001-\037]", x, useBytes = TRUE)
  if (any(ctl)) {
    x[ctl] <- vapply(x[ctl], function(s) {
      ch <- strsplit(s, "", fixed = TRUE)[[1L]]
      code <- utf8ToInt(s)
      bad <- code < 32L
      ch[bad] <- sprintf("\\u%04x", code[bad])
      paste(ch, collapse = "")
    }, character(1), USE.NAMES = FALSE)
  }
  paste0("\"", x, "\"")
}

json_number <- function(x, digits = 15L) {
  ifelse(is.finite(x), sprintf("%.*g", digits, x), "null")
}

# Positions need no more than a hundredth of a character width.
json_position <- function(x) json_number(round(x, 2L))

json_array <- function(items) paste0("[", paste(items, collapse = ","), "]")

json_object <- function(keys, values) {
  paste0("{", paste(json_string(keys), values, sep = ":", collapse = ","), "}")
}

# The layout, styles and arcs of the page. A direction of an edge is given
# with its value and the threshold it reaches, or null when its arc is not
# drawn.
graph_json <- function(graph, digits) {
  style <- threshold_style(graph$thresholds)
  nodes <- graph$nodes
  width <- label_width(nodes$name)
  node_items <- vapply(seq_len(nrow(nodes)), function(i) {
    json_object(c("name", "x", "y", "w", "isolated", "several"),
                c(json_string(nodes$name[i]), json_position(nodes$x[i]),
                  json_position(nodes$y[i]), json_position(width[i]),
                  tolower(nodes$isolated[i]), tolower(nodes$items[i] > 1L)))
  }, character(1))
  a <- graph$arcs
  extra <- arc_category_columns(a)
  direction <- function(k) {
    if (is.na(k)) return("null")
    keys <- c("value", "level")
    values <- c(json_number(a$value[k], 8L), json_number(a$threshold[k]))
    if (length(extra)) {
      cats <- json_scalars(a[k, extra, drop = FALSE])
      if (!is.null(cats)) {
        keys <- c(keys, "categories")
        values <- c(values, cats)
      }
    }
    json_object(keys, values)
  }
  e <- graph$edges
  edge_items <- vapply(seq_len(nrow(e)), function(i) {
    r <- graph$routes[[i]]
    pts <- json_array(paste0("[", json_position(r[, "x"]), ",", json_position(r[, "y"]), "]"))
    json_object(c("from", "to", "points", "fwd", "bwd"),
                c(e$from[i] - 1L, e$to[i] - 1L, pts, direction(e$forward[i]),
                  direction(e$backward[i])))
  }, character(1))
  json_object(
    c("index", "digits", "thresholds", "colours", "dashes", "widths", "initial", "nodes",
      "edges"),
    c(json_string(graph$index), digits, json_array(json_number(style$threshold)),
      json_array(json_string(css_colour(style$col))),
      json_array(json_string(svg_dash(style$lty))), json_array(json_number(style$lwd)),
      json_number(min(graph$thresholds)), json_array(node_items), json_array(edge_items)))
}

# The columns an arc carries beyond the graph's own (the categories of the
# subjects behind it, when the graph has them): every atomic column but those
# the graph itself uses.
arc_category_columns <- function(a) {
  own <- c("from", "to", "value", "threshold", "transitive", "reverse")
  extra <- setdiff(names(a), own)
  extra[vapply(a[extra], function(col) is.atomic(col) && !is.null(col), TRUE)]
}

# One row of atomic values as a JSON object of its non-missing ones, or NULL.
json_scalars <- function(row) {
  vals <- vapply(names(row), function(n) {
    v <- row[[n]][[1L]]
    if (length(v) != 1L || is.na(v)) NA_character_
    else if (is.numeric(v)) json_number(v, 6L)
    else if (is.logical(v)) tolower(v)
    else json_string(as.character(v))
  }, "")
  keep <- !is.na(vals)
  if (!any(keep)) return(NULL)
  json_object(names(row)[keep], vals[keep])
}

css_colour <- function(col) {
  rgb <- grDevices::col2rgb(col)
  sprintf("#%02x%02x%02x", rgb[1L, ], rgb[2L, ], rgb[3L, ])
}

# R's line types as SVG dash arrays, in units of the line width's scale.
svg_dash <- function(lty) {
  named <- c(solid = "none", `1` = "none", dashed = "7 4", `2` = "7 4", dotted = "2 3",
             `3` = "2 3", dotdash = "2 3 7 3", `4` = "2 3 7 3", longdash = "12 4",
             `5` = "12 4", twodash = "4 3 9 3", `6` = "4 3 9 3")
  lty <- as.character(lty)
  out <- unname(named[lty])
  hex <- is.na(out) & grepl("^[0-9A-Fa-f]{2,8}$", lty)
  out[hex] <- vapply(lty[hex], function(h) {
    paste(strtoi(strsplit(h, "")[[1L]], 16L) * 1.5, collapse = " ")
  }, character(1))
  out[is.na(out)] <- "none"
  out
}
