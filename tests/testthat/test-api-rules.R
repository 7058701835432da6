# Rules from R: the data frame against the module's own rule file, names that
# survive the file, the temporary folder, appearances and the miner's errors.

# 40 subjects: a implies b nearly always, c is independent noise, d is rare.
rules_table <- function() {
  set.seed(7)
  a <- rep(c(1, 0), c(16, 24))
  b <- a
  b[sample(which(a == 0), 10)] <- 1
  b[3] <- 0
  c <- rbinom(40, 1, 0.5)
  d <- c(rep(1, 3), rep(0, 37))
  cbind(a = a, b = b, c = c, d = d)
}

# The rule file of a run of the module made by hand, split by hand.
rules_by_hand <- function(m, opts) {
  dir <- tempfile()
  dir.create(dir)
  old <- setwd(dir)
  on.exit(setwd(old))
  .Call(tavex:::`_tavex_write_transactions`, m)
  argv <- c("asirules", "-t", "-l", opts, "transaction.tab", "out.txt")
  .Call(tavex:::`_tavex_call_apriori`, length(argv), argv)
  lines <- readLines("out.txt")[-1]
  lapply(lines, function(l) {
    lr <- strsplit(l, " -> ", fixed = TRUE)[[1]]
    rest <- strsplit(lr[2], ", ", fixed = TRUE)[[1]]
    list(body = gsub("\"", "", strsplit(lr[1], " ", fixed = TRUE)[[1]]),
         head = gsub("\"", "", rest[1]), values = as.numeric(rest[-1]))
  })
}

test_that("the rule data frame holds the module's rule file, line for line", {
  m <- rules_table()
  hand <- rules_by_hand(m, c("-s5", "-c50", "-n3"))
  rules <- sia_rules(m, support = 0.05, threshold = 0.5, max_items = 3)
  expect_equal(nrow(rules), length(hand))
  expect_true(any(rules$size == 3L))
  for (i in seq_along(hand)) {
    h <- hand[[i]]
    expect_equal(attr(rules, "body_items")[[i]], h$body)
    expect_equal(rules$head[i], h$head)
    v <- unlist(rules[i, c("occurrence_body", "occurrence_head")])
    expect_equal(unname(v), h$values[1:2])
    v <- unlist(rules[i, c("support", "confidence", "classical", "entropic", "implifiance",
                           "similarity")])
    expect_equal(unname(v), h$values[3:8] / 100)
    expect_equal(rules$gain[i], if (length(h$values) == 10) h$values[10] / 100 else NA_real_)
  }
  expect_equal(attr(rules, "options")$subjects, 40L)
})

test_that("names with blanks and other characters come back unchanged", {
  m <- rules_table()
  odd <- m
  colnames(odd) <- c("age group", "sex=female", "a\tb", "x,y -> z")
  plain <- sia_rules(m, support = 0.05, threshold = 0.5, max_items = 3)
  named <- sia_rules(odd, support = 0.05, threshold = 0.5, max_items = 3)
  map <- setNames(colnames(odd), colnames(m))
  expect_equal(named$head, unname(map[plain$head]))
  expect_equal(attr(named, "body_items"), lapply(attr(plain, "body_items"),
                                                 function(b) unname(map[b])))
  cols <- setdiff(names(plain), c("body", "head"))
  expect_equal(named[cols], plain[cols], ignore_attr = c("body_items", "options"))
})

test_that("the miner runs in a folder of its own, removed afterwards", {
  m <- rules_table()
  here <- tempfile()
  dir.create(here)
  old <- setwd(here)
  on.exit(setwd(old))
  before <- list.files(tempdir(), pattern = "^tavex-")
  sia_rules(m, support = 0.05, threshold = 0.5)
  expect_error(sia_rules(m, support = 1.5))
  expect_equal(getwd(), normalizePath(here))
  expect_equal(list.files(here), character(0))
  expect_equal(list.files(tempdir(), pattern = "^tavex-"), before)
})

test_that("miner errors become R errors with the miner's message; the session goes on", {
  m <- rules_table()
  # A transaction file is checked by the miner alone.
  file <- tempfile(fileext = ".tab")
  on.exit(unlink(file))
  writeLines(c("a 1 b 1", "a 1 b"), file)
  expect_error(sia_rules(file), "^rule miner: .*record 2")
  again <- sia_rules(m, support = 0.05, threshold = 0.5)
  expect_equal(again, sia_rules(m, support = 0.05, threshold = 0.5))
  expect_gt(nrow(again), 0)
})

test_that("every threshold is a fraction; other scales and empty runs are named errors", {
  m <- rules_table()
  cases <- list(
    list(list(support = 10), "'support' is a fraction in 0..1: write support = 0.1 for 10 %"),
    list(list(threshold = 80), "'threshold' is a fraction in 0..1: write threshold = 0.8 for 80 %"),
    list(list(min_confidence = 95), "write min_confidence = 0.95 for 95 %"),
    list(list(gain = 5), "write gain = 0.05 for 5 %"),
    list(list(measure = 1, measure_min = 10), "write measure_min = 0.1 for 10 %"),
    list(list(support = 150), "'support' is a fraction in 0..1"),
    list(list(threshold = -0.1), "'threshold' is a fraction in 0..1"),
    list(list(support = Inf), "'support' is a fraction in 0..1"),
    list(list(confidence = 0.8), "no argument 'confidence': write threshold = 0.8"),
    list(list(confidence = 80, threshold = 0.5), "min_confidence = 0.8 for the minimal plain"),
    list(list(supprt = 0.1), "sia_rules() has no argument 'supprt'"),
    list(list(max_items = 1), "'max_items' must be at least 2: a rule has a body and a head"),
    list(list(min_items = 0), "'min_items' must be at least 1"),
    list(list(min_items = 6), "'min_items' (6) is larger than 'max_items'"),
    list(list(min_items = 5, max_items = 6), "larger than the number of variables (4)"),
    list(list(measure = 9), "'measure' must be 0 (none) or a measure from 1 to 5, not 9"),
    list(list(appearance = c(.default = "body")), "no variable may be a head"),
    list(list(appearance = c(a = "head", .default = "none")), "no variable other than the head"),
    list(list(appearance = c(a = "both", .default = "none")), "no variable other than the head"))
  for (case in cases)
    expect_error(do.call(sia_rules, c(list(m), case[[1]])), case[[2]], fixed = TRUE)
  # Hyperedges of one item exist; the improvement measure may pass 1.
  expect_s3_class(sia_rules(m, support = 0.2, threshold = 0, max_items = 1, hyperedges = TRUE),
                  "sia_hyperedges")
  expect_s3_class(sia_rules(m, support = 0.05, threshold = 0.5, measure = 3, measure_min = 1.5),
                  "sia_rules")
})

test_that("threshold 0 filters no size; a threshold filters every size", {
  m <- rules_table()
  all <- sia_rules(m, support = 0.05, threshold = 0, max_items = 3)
  expect_setequal(unique(all$size), 2:3)
  # Every pair of variables that occur together is there.
  together <- crossprod(m > 0)
  expect_equal(sum(all$size == 2L), sum(together[upper.tri(together)] > 0) * 2L)
  tiny <- sia_rules(m, support = 0.05, threshold = 1e-9, max_items = 3)
  expect_equal(tiny, all, ignore_attr = "options")
  strict <- sia_rules(m, support = 0.05, threshold = 0.6, max_items = 3)
  expect_equal(strict, all[all$implifiance > 0.6 - 1e-12 & !is.na(all$implifiance), ],
               ignore_attr = c("options", "row.names"))
})

test_that("arguments that cannot form an option are refused before the miner runs", {
  m <- rules_table()
  expect_error(sia_rules(m, support = "a lot"), "'support' must be a single number")
  expect_error(sia_rules(m, max_items = 2.5), "'max_items' must be a whole number")
  expect_error(sia_rules(m, appearance = c(zz = "head")), "unknown variables: 'zz'")
  expect_error(sia_rules(m, appearance = list(inside = "a")), "a list 'appearance'")
  # Choices and the default role are checked here and named, not left to the
  # miner or to match.arg's "'arg' should be one of".
  cases <- list(
    list(list(filter = "foo"), "'filter' must be one of \"implifiance\", \"classical\""),
    list(list(filter = 1), "'filter' must be one of"),
    list(list(rule_support = c("rule", "body", "x")), "'rule_support' must be one of"),
    list(list(appearance = list(head = "b", default = c("body", "none"))),
         "default role of 'appearance' must be one text"),
    list(list(appearance = list(head = "b", default = NA)),
         "default role of 'appearance' must be one text"),
    list(list(appearance = c(b = "head", .default = "body", .default = "none")),
         "default role of 'appearance' must be one text"))
  for (case in cases)
    expect_error(do.call(sia_rules, c(list(m), case[[1]])), case[[2]], fixed = TRUE)
  expect_equal(attr(sia_rules(m, filter = "class", rule_support = "r"), "options")[
    c("filter", "rule_support")], list(filter = "classical", rule_support = "rule"))
  bad <- m
  bad[1, 1] <- NA
  expect_error(sia_rules(bad), "missing values")
  bad[1, 1] <- 2
  expect_error(sia_rules(bad), "must lie in 0..1")
  expect_error(sia_rules(unname(m)), "needs a name")
})

test_that("appearances restrict bodies and heads", {
  m <- rules_table()
  head_b <- sia_rules(m, support = 0.05, threshold = 0, max_items = 3,
                      appearance = c(b = "head", .default = "body"))
  expect_gt(nrow(head_b), 0)
  expect_true(all(head_b$head == "b"))
  as_list <- sia_rules(m, support = 0.05, threshold = 0, max_items = 3,
                       appearance = list(head = "b", body = c("a", "c", "d")))
  expect_equal(as_list, head_b, ignore_attr = TRUE)
  no_c <- sia_rules(m, support = 0.05, threshold = 0, max_items = 3,
                    appearance = c(c = "none"))
  expect_false(any(no_c$head == "c" | grepl("\\bc\\b", no_c$body)))
})

test_that("the sub-rule gain and the hyperedges come through", {
  m <- rules_table()
  all3 <- sia_rules(m, support = 0.05, threshold = 0.5, max_items = 3)
  long <- all3$size == 3L
  # NA (no sub-rule), not the NaN a computed gain can be
  expect_true(all(is.na(all3$gain[!long]) & !is.nan(all3$gain[!long])))
  expect_true(all(!is.na(all3$gain[long])))
  cut <- 0.05
  gained <- sia_rules(m, support = 0.05, threshold = 0.5, max_items = 3, gain = cut)
  expect_true(all(gained$gain[gained$size == 3L] >= cut - 1e-7))
  expect_equal(gained[gained$size == 2L, ], all3[!long, ], ignore_attr = TRUE)

  he <- sia_rules(m, support = 0.2, threshold = 0, hyperedges = TRUE)
  expect_named(he, c("items", "size", "support", "count", "confidence"))
  expect_true(all(he$support >= 0.2))
  # Items come in the miner's order (most frequent first), not in column order.
  ab <- he[vapply(attr(he, "items"), setequal, NA, c("a", "b")), ]
  expect_equal(nrow(ab), 1L)
  expect_equal(ab$count, sum(m[, "a"] * m[, "b"]))
  expect_equal(ab$support, sum(m[, "a"] * m[, "b"]) / 40)
})

test_that("a transaction file is mined under its own item names", {
  file <- tempfile(fileext = ".tab")
  writeLines(c("x 1 y 1 ", "x 0.5 y 1 ", "x 1 ", "y 1 z 1 ", ""), file)
  r <- sia_rules(file, support = 0, threshold = 0, min_items = 2, max_items = 2,
                 filter = "classical")
  expect_setequal(paste(r$body, r$head), c("x y", "y x", "x z", "z x", "y z", "z y"))
  expect_equal(r$occurrence_body[r$body == "x"], c(2.5, 2.5))
  expect_error(sia_rules(file.path(tempdir(), "none.tab")), "no transaction file")
  # The miner's messages name the file as the user wrote it.
  old <- setwd(dirname(file))
  on.exit(setwd(old))
  writeLines("x 1 y", "bad.tab")
  expect_error(sia_rules("bad.tab"), "value missing in file `bad.tab', record 1", fixed = TRUE)
})

test_that("long item names of a transaction file are read whole, multi-byte characters intact", {
  # Two names that differ only past their 300th byte, and one of 401 bytes
  # of two-byte characters.
  common <- strrep("x", 300)
  names <- c(paste0(common, "1"), paste0(common, "2"), paste0("a", strrep("\u00e9", 200)))
  file <- tempfile(fileext = ".tab")
  writeLines(enc2utf8(rep(c(paste(names, 1, collapse = " "), paste(names[-2], 1, collapse = " ")), 5)),
             file, useBytes = TRUE)
  r <- sia_rules(file, support = 0, threshold = 0, min_items = 3)
  expect_equal(r$head, names[2L])
  expect_equal(r$occurrence_body, 10)
  expect_true(all(validUTF8(c(r$body, r$head))))
  expect_no_error(utils::capture.output(print(r)))
  expect_setequal(implicative_graph(r)$nodes$name, c(r$body, r$head))
})

test_that("by default a run prints nothing on the R console", {
  expect_silent(sia_rules(rules_table(), support = 0.05, threshold = 0.5))
  expect_message(sia_rules(rules_table(), support = 0.05, verbose = TRUE), "mining rules of the table: support 0.05")
})

test_that("option tavex.threads sets the miner's threads for the call only; a bad one is an error", {
  use_test_seed("tavex.threads")
  a <- rbinom(20000, 1, 0.4)
  m <- cbind(a = a, b = pmax(a, rbinom(20000, 1, 0.2)) * runif(20000, 0.5, 1),
             c = rbinom(20000, 1, 0.5), d = a * rbinom(20000, 1, 0.8), e = rbinom(20000, 1, 0.3))
  file <- tempfile(fileext = ".tab")
  on.exit(unlink(file), add = TRUE)
  write_transactions(m, file)
  runs <- lapply(c(1, 2, 8), function(n) {
    old_threads <- options(tavex.threads = n)
    on.exit(options(old_threads))
    sia_rules(file, support = 0.02, threshold = 0.4, max_items = 4)
  })
  expect_gt(nrow(runs[[1]]), 10)
  expect_identical(runs[[2]], runs[[1]])
  expect_identical(runs[[3]], runs[[1]])
  before <- Sys.getenv("TAVEX_THREADS", unset = NA)
  old_opt <- options(tavex.threads = 2)
  sia_rules(file, support = 0.02, threshold = 0.4, max_items = 2)
  expect_identical(Sys.getenv("TAVEX_THREADS", unset = NA), before)
  for (bad in list(0, 1.5, "2", NA_real_, c(1, 2))) {
    options(tavex.threads = bad)
    expect_error(sia_rules(file, support = 0.02), "tavex.threads")
  }
  options(old_opt)
})

test_that("roles, names and sizes are checked in R and named by the user's arguments", {
  m <- rules_table()
  path <- tempfile(fileext = ".tab")
  on.exit(unlink(path))
  write_transactions(m, path)
  cases <- list(
    list(m, list(appearance = c(a = "sideways")), "unknown role 'sideways'"),
    # a role holding a line end would give another variable a role
    list(m, list(appearance = c(a = "head\nb body")), "unknown role 'head\nb body'"),
    list(m, list(appearance = list(head = "b", default = "inside")), "unknown role 'inside'"),
    list(m, list(appearance = c(b = NA_character_)), "unknown role 'NA'"),
    list(path, list(appearance = c(`a b` = "head")), "names the item \"a b\""),
    list(path, list(appearance = c(`a\nb` = "head")), "names the item \"a\\nb\""),
    list(m, list(min_items = 4, max_items = 2),
         "'min_items' (4) is larger than 'max_items' (2)"))
  for (case in cases)
    expect_error(do.call(sia_rules, c(list(case[[1]]), case[[2]])), case[[3]], fixed = TRUE)
  # The miner's own words for the roles still work.
  own <- sia_rules(m, support = 0.05, threshold = 0, max_items = 3,
                   appearance = c(b = "out", .default = "in"))
  expect_gt(nrow(own), 0)
  expect_equal(own, sia_rules(m, support = 0.05, threshold = 0, max_items = 3,
                              appearance = c(b = "head", .default = "body")), ignore_attr = TRUE)
})

test_that("names with blanks in appearances map to their safe tokens", {
  m <- rules_table()
  spaced <- m
  colnames(spaced)[2] <- "b b"
  r <- sia_rules(spaced, support = 0.05, threshold = 0, max_items = 3,
                 appearance = c(`b b` = "head", .default = "body"))
  expect_gt(nrow(r), 0)
  expect_true(all(r$head == "b b"))
})

test_that("a transaction file by name must be a regular file", {
  skip_on_os("windows")
  expect_error(sia_rules("/dev/zero"), "not a regular file `/dev/zero'", fixed = TRUE)
  fifo <- tempfile()
  skip_if(system2("mkfifo", fifo) != 0, "no mkfifo")
  on.exit(unlink(fifo))
  expect_error(sia_rules(fifo), "not a regular file", fixed = TRUE)
})

test_that("a deleted working directory gives a clear error and stays the working directory", {
  out <- run_r(c(
    "gone <- tempfile('gone-'); dir.create(gone); setwd(gone); unlink(gone, recursive = TRUE)",
    "m <- cbind(a = c(1, 1, 0), b = c(1, 0, 1))",
    "before <- list.files(tempdir(), pattern = '^tavex-')",
    "for (f in list(function() sia_rules(m), function() write_transactions(m, '/tmp/x.tab')))",
    "  cat(tryCatch(f(), error = conditionMessage), '\\n')",
    "cat('wd:', is.null(getwd()), '\\n')",
    "cat('left:', length(setdiff(list.files(tempdir(), pattern = '^tavex-'), before)), '\\n')"))
  expect_equal(out$status, 0)
  expect_equal(sum(grepl("working directory no longer exists", out$stdout)), 2L)
  expect_true(any(out$stdout == "wd: TRUE "))
  expect_true(any(out$stdout == "left: 0 "))
})
