# Trees from R: the object against the module's result list, table and matrix
# input, categories, conversion and drawing of real trees, and the errors.

tree_table <- function() {
  set.seed(11)
  n <- 60
  a <- rbinom(n, 1, 0.4)
  b <- ifelse(runif(n) < 0.85, a, 1 - a)
  c <- rbinom(n, 1, 0.5)
  d <- ifelse(runif(n) < 0.8, c, 1 - c)
  e <- pmax(a, rbinom(n, 1, 0.3))
  m <- cbind(a = a, `b b` = b, c = c, d = d, e = e)
  rownames(m) <- paste0("s", seq_len(n))
  m
}

# A level's class written from the rebuilt merges, as the module labels it.
label_of <- function(tr, l) {
  part <- function(code) if (code < 0) tr$variables[-code] else label_of(tr, code)
  paste0("(", part(tr$merge[l, 1]), " ", part(tr$merge[l, 2]), ")")
}

test_that("a tree object's levels are the module's result list", {
  m <- tree_table()
  for (kind in c("similarity", "hierarchy")) {
    idx <- if (kind == "similarity") similarity_matrix(m) else implication_matrix(m)
    plain <- matrix(c(idx), nrow(idx), dimnames = dimnames(idx))
    routine <- if (kind == "similarity") tavex:::`_tavex_similarity` else tavex:::`_tavex_hierarchy`
    res <- .Call(routine, plain, unname(colSums(m)), matrix(0, nrow(m), 0), m,
                 FALSE, FALSE, FALSE)
    tr <- if (kind == "similarity") similarity_tree(m) else cohesive_hierarchy(m)
    L <- res$levels
    vals <- res$values
    cls <- res$classes
    expect_equal(nrow(tr$levels), L)
    expect_equal(tr$levels$value, vals)
    expect_equal(tr$levels$class, cls[seq_len(L)])
    expect_equal(tr$levels$left, colnames(m)[res$left])
    expect_equal(tr$levels$right, colnames(m)[res$right])
    expect_equal(tr$levels$significant, res$significance[seq_len(L)] %% 10 >= 1)
    expect_equal(unname(tr$tree), c(res$trees[[1]], res$trees[[2]]))
    # The rebuilt classes, written with names, are the module's class labels.
    written <- vapply(seq_len(L), function(l) label_of(tr, l), "")
    expect_equal(written, cls[seq_len(L)])
    # The same tree from the matrix.
    again <- if (kind == "similarity") similarity_tree(idx) else cohesive_hierarchy(idx)
    expect_equal(again$levels, tr$levels)
  }
})

test_that("a complete real tree converts, cuts and plots", {
  m <- tree_table()
  ch <- cohesive_hierarchy(m)
  st <- similarity_tree(m)
  for (tr in list(st, ch)) {
    file <- tempfile(fileext = ".png")
    grDevices::png(file)
    plot(tr)
    grDevices::dev.off()
    expect_gt(file.size(file), 0)
  }
  if (nrow(st$levels) == ncol(m) - 1L) {
    h <- as.hclust(st)
    expect_equal(sort(h$order), seq_len(ncol(m)))
    groups <- stats::cutree(h, 2)
    expect_setequal(names(groups), colnames(m))
  }
  expect_output(print(ch), "Cohesive hierarchy of 5 variables")
})

test_that("categories are reported under their own names", {
  out <- run_r(c(
    "m <- cbind(a = c(1,1,1,0,0,0,1,0), b = c(1,1,0,0,0,0,1,0), c = c(0,0,0,1,1,1,0,1))",
    "cats <- data.frame(group = c('x y','x y','x y','z','z','z','x y','z'))",
    "tr <- similarity_tree(m, categories = cats, verbose = TRUE)",
    "cat('levels', nrow(tr$levels), '\\n')"))
  expect_equal(out$status, 0L)
  expect_true(any(grepl("The variable group=x y contributes to this class", out$stdout,
                        fixed = TRUE)))
  expect_true(any(grepl("The most typical variable is group=", out$stdout, fixed = TRUE)))
})

# The category lines and the significant-level figures of a verbose report,
# parsed back as data frames in report order.
parse_tree_report <- function(lines) {
  rows <- list()
  level <- c(contribution = 0L, typicality = 0L)
  for (line in lines) {
    if (grepl("^(Contribution|Typicality) to the sublevels: ", line)) {
      mode <- if (startsWith(line, "Contribution")) "contribution" else "typicality"
      level[[mode]] <- level[[mode]] + 1L
      class <- sub("^\\S+ to the sublevels: (.*) with classes at levels .*$", "\\1", line)
    } else if (grepl("^card GO ", line)) {
      group <- as.integer(sub("^card GO (\\d+)\t.*$", "\\1", line))
    } else if (grepl("^The variable .* this class with a risk of ", line)) {
      rows[[length(rows) + 1L]] <- data.frame(
        level = level[[mode]], mode = mode,
        category = sub("^The variable (.*) (contributes to|is typical to) this class.*$", "\\1",
                       line),
        risk = sub("^.* with a risk of ", "", line), group_size = group, best = FALSE,
        class = class, stringsAsFactors = FALSE)
    } else if (grepl("^The most (contributive|typical) variable is ", line)) {
      best <- sub("^The most \\S+ variable is (.*) with a risk of .*$", "\\1", line)
      at <- which(vapply(rows, function(r) r$level == level[[mode]] && r$mode == mode &&
                                             r$category == best, NA))[1L]
      rows[[at]]$best <- TRUE
    }
  }
  figures <- regmatches(lines, regexec("G-SR=(\\d+)  S=(\\S+)  V=(\\S+?)(Most significant.*)?$",
                                       lines))
  figures <- do.call(rbind, figures[lengths(figures) > 0L])
  list(categories = do.call(rbind, rows),
       significance = data.frame(G = as.double(figures[, 2L]), S = figures[, 3L],
                                 V = figures[, 4L], stringsAsFactors = FALSE),
       significant = as.integer(sub("^Significant level ", "",
                                    grep("^Significant level ", lines, value = TRUE))),
       most = as.integer(sub("^.*Most significant level (\\d+)$", "\\1",
                             grep("Most significant level", lines, value = TRUE))))
}

test_that("a tree's categories and significance are the figures of its report", {
  # Subjects 1-3 and 4-6 are copies, so scores tie in runs of three at the edge
  # of an optimal group; 'twin' repeats 'first', so their risks tie and only
  # the first of them is named.
  out <- run_r(c(
    "m <- cbind(a = c(1,1,1,1,1,1,0,0), b = c(1,1,1,0,0,0,0,1), c = c(0,0,0,1,1,1,1,1),",
    "           d = c(0,0,0,0,0,0,1,1))",
    "cats <- data.frame(k = c('x','x','y','y','z','z','y','x'),",
    "                   first = c(TRUE,TRUE,TRUE,FALSE,FALSE,FALSE,FALSE,FALSE))",
    "cats$twin <- cats$first",
    "for (kind in c('similarity', 'hierarchy')) {",
    "  cat(sprintf('=== begin %s\\n', kind))",
    "  tr <- if (kind == 'similarity') similarity_tree(m, categories = cats, verbose = TRUE)",
    "        else cohesive_hierarchy(m, categories = cats, verbose = TRUE)",
    "  cat(sprintf('\\n=== end %s\\n', kind))",
    "  saveRDS(tr, paste0(kind, '.rds'))",
    "}"))
  expect_equal(out$status, 0L)
  twins <- NULL
  for (kind in c("similarity", "hierarchy")) {
    lines <- out$stdout[(which(out$stdout == paste("=== begin", kind)) + 1L):
                          (which(out$stdout == paste("=== end", kind)) - 1L)]
    tr <- readRDS(file.path(out$dir, paste0(kind, ".rds")))
    printed <- parse_tree_report(lines)
    L <- nrow(tr$levels)
    expect_gt(L, 1L)
    got <- tr$categories
    # every level in both modes, one row per category
    expect_identical(nrow(got), 2L * L * 5L, label = kind)
    expect_identical(got$level, printed$categories$level, label = kind)
    expect_identical(got$mode, printed$categories$mode, label = kind)
    expect_identical(got$category, printed$categories$category, label = kind)
    expect_identical(got$class, printed$categories$class, label = kind)
    expect_identical(got$group_size, printed$categories$group_size, label = kind)
    expect_identical(got$best, printed$categories$best, label = kind)
    expect_identical(sprintf("%.6g", got$risk), printed$categories$risk, label = kind)
    expect_identical(got$class, tr$levels$class[got$level], label = kind)

    sig <- tr$significance
    expect_identical(sig$level, seq_len(L), label = kind)
    expect_identical(sig$G, printed$significance$G, label = kind)
    expect_identical(sprintf("%.6g", sig$S), printed$significance$S, label = kind)
    expect_identical(sprintf("%.6g", sig$V), printed$significance$V, label = kind)
    expect_identical(which(sig$local_maximum), printed$significant, label = kind)
    expect_identical(which(sig$most_significant), printed$most, label = kind)
    expect_identical(sig$local_maximum, tr$levels$significant, label = kind)
    expect_identical(sig$pairs, rep(12, L), label = kind)
    twins <- rbind(twins, got[got$category %in% c("first", "twin"), ])
  }
  expect_true(any(twins$best[twins$category == "first"]))
  expect_false(any(twins$best[twins$category == "twin"]))
})

test_that("categories with row names are taken by subject, not by position", {
  # The same categories in reverse order, or with extra subjects the data
  # dropped, give the report of the aligned ones; unknown subjects are an error.
  out <- run_r(c(
    "cars <- mtcars[, c('am', 'vs')]",
    "cars$heavy <- mtcars$wt > 3.3",
    "cats <- data.frame(cyl = factor(mtcars$cyl), row.names = rownames(mtcars))",
    "kept <- mtcars$mpg > 15",
    "cat('=== aligned\\n')",
    "invisible(similarity_tree(cars[kept, ], categories = cats[kept, , drop = FALSE],",
    "                         verbose = TRUE))",
    "cat('=== reversed\\n')",
    "invisible(similarity_tree(cars[kept, ], categories = cats[rev(which(kept)), , drop = FALSE],",
    "                         verbose = TRUE))",
    "cat('=== all\\n')",
    "invisible(similarity_tree(cars[kept, ], categories = cats, verbose = TRUE))",
    "cat('=== end\\n')",
    "r <- try(similarity_tree(cars, categories = cats[kept, , drop = FALSE]), silent = TRUE)",
    "cat(conditionMessage(attr(r, 'condition')), '\\n')"))
  expect_equal(out$status, 0L)
  part <- function(from, to) {
    out$stdout[(which(out$stdout == from) + 1L):(which(out$stdout == to) - 1L)]
  }
  aligned <- part("=== aligned", "=== reversed")
  expect_true(any(grepl("contributes to this class", aligned)))
  expect_identical(part("=== reversed", "=== all"), aligned)
  expect_identical(part("=== all", "=== end"), aligned)
  expect_match(tail(out$stdout, 1), "'categories' has no row for the subjects 'Duster 360', ",
               fixed = TRUE)
})

test_that("a tree refuses inconsistent inputs", {
  m <- tree_table()
  idx <- similarity_matrix(m)
  na <- idx
  na[1, 2] <- NA
  cases <- list(
    list(function() similarity_tree(idx, categories = m[, 1:2]), "need the data table"),
    list(function() similarity_tree(m, categories = m[1:10, 1:2]), "no row for the subjects .s11."),
    list(function() similarity_tree(m, categories = `rownames<-`(m[1:10, 1:2], NULL)), "has 10 rows"),
    list(function() similarity_tree(na), "missing values"),
    list(function() similarity_tree(m, weights = 1:3), "must hold 5 numbers"),
    list(function() similarity_tree(idx, data = m[, 1:3]), "lacks the variables"),
    list(function() similarity_tree(m, data = m), "only with an index matrix"),
    list(function() cohesive_hierarchy(m, contribution = NA), "TRUE or FALSE"),
    list(function() cohesive_hierarchy(m, index = "x"), "'index' must be one of"),
    list(function() implication_matrix(m, index = "x"), "'index' must be one of"))
  for (case in cases) expect_error(case[[1]](), case[[2]])
})
