# Reading a rule file back: a file laid out as the miner writes it, read by
# hand here, against the data frame the package builds from it.

header <- paste0(
  "hyp -> con,       occurrence(hyp),     occurrence(con),      support(rule),",
  "       confidence,      classical index,         entropic index,   implifiance index,",
  "  classical simi,       entropic simi")

# Lines written to a file and read back by the module's reader.
read_lines_back <- function(lines, names = NULL, tokens = NULL) {
  file <- tempfile()
  on.exit(unlink(file))
  writeLines(lines, file)
  tavex:::read_rule_file(file, names, tokens)
}

test_that("file tokens are safe, distinct and map back to the user's names", {
  names <- c("a b", "sex=male", "a_b", "tab\there", "", "x", "x", strrep("long", 80))
  tok <- tavex:::safe_tokens(names)
  expect_false(anyDuplicated(tok) > 0)
  expect_true(all(grepl("^[A-Za-z0-9_.=-]+$", tok)))
  expect_true(all(nchar(tok) <= 256))
  expect_equal(tok[c(2, 6)], c("sex=male", "x"))
})

test_that("scanable names are decoded", {
  cases <- c(
    "abc" = "abc",
    "\"a b\"" = "a b",
    "\"a\\tb\"" = "a\tb",
    "\"\\xc8\"" = "\xc8",
    "\"\"" = "",
    "\"q\\\"\\\\\"" = "q\"\\",
    "\"sex=male\"" = "sex=male")
  expect_equal(tavex:::unscan_names(names(cases)), unname(cases))
})

test_that("a rule file is read back line for line", {
  # Names as the user gave them; the file holds their tokens in scanable form,
  # where "=" is quoted.
  names <- c("age group", "sex=male", "survived")
  tokens <- tavex:::safe_tokens(names)
  expect_equal(tokens, c("age_group", "sex=male", "survived"))
  lines <- c(header,
    paste0("age_group -> survived, 12.0000000000000000, 30.0000000000000000, ",
           "10.0000000000000000, 80.0000000000000000, 99.7230000000000000, ",
           "51.2500000000000000, 60.0000000000000000, 70.1000000000000000, 0.0000000000000000"),
    paste0("\"sex=male\" -> age_group, 5.0000000000000000, 12.0000000000000000, ",
           "4.1666666666666670, 40.0000000000000000, 12.5000000000000000, ",
           "0.0000000000000000, nan, 33.0000000000000000, 0.0000000000000000"),
    paste0("age_group \"sex=male\" -> survived, 5.0000000000000000, 30.0000000000000000, ",
           "4.1666666666666670, 100.0000000000000000, 99.9000000000000000, ",
           "70.0000000000000000, 80.0000000000000000, 90.0000000000000000, ",
           "0.0000000000000000, 25.5000000000000000"))
  file <- tempfile()
  writeLines(lines, file)

  # By hand: split every line at "->" and at ", ", strip the quotes.
  by_hand <- lapply(readLines(file)[-1], function(l) {
    lr <- strsplit(l, " -> ", fixed = TRUE)[[1]]
    rest <- strsplit(lr[2], ", ", fixed = TRUE)[[1]]
    list(body = gsub("\"", "", strsplit(lr[1], " ", fixed = TRUE)[[1]]),
         head = rest[1], values = as.numeric(rest[-1]))
  })

  rules <- tavex:::read_rule_file(file, names, tokens)
  expect_equal(nrow(rules), 3L)
  for (i in seq_along(by_hand)) {
    h <- by_hand[[i]]
    expect_equal(attr(rules, "body_items")[[i]], names[match(h$body, tokens)])
    expect_equal(rules$head[i], names[match(h$head, tokens)])
    expect_equal(rules$size[i], length(h$body) + 1L)
    got <- unlist(rules[i, c("occurrence_body", "occurrence_head")])
    expect_equal(unname(got), h$values[1:2])
    stats <- unlist(rules[i, c("support", "confidence", "classical", "entropic",
                               "implifiance", "similarity")])
    expect_equal(unname(stats), h$values[3:8] / 100)
    expect_equal(rules$gain[i], if (length(h$values) == 10) h$values[10] / 100 else NA_real_)
  }
  expect_equal(rules$body, c("age group", "sex=male", "age group & sex=male"))
  expect_true(is.nan(rules$implifiance[2]))
})

test_that("a quoted name may hold the rule arrow, commas and blanks", {
  ones <- paste(rep("1.0000000000000000", 9), collapse = ", ")
  # Bodies split at their blanks and bodies whose quoted names hold blanks,
  # mixed in one file.
  bodies <- list(c("\"a -> b, c\""), c("a", "\"b=1\""), c("\"p q\"", "r", "\"s \\\" t\""),
                 c("u", "v"))
  gain <- ifelse(lengths(bodies) > 1L, ", 1.0000000000000000", "")
  lines <- c(header, paste0(vapply(bodies, paste, "", collapse = " "), " -> x, ", ones, gain))
  p <- read_lines_back(lines)
  expect_equal(attr(p, "body_items"), list("a -> b, c", c("a", "b=1"), c("p q", "r", "s \" t"),
                                           c("u", "v")))
  expect_equal(p$head, rep("x", 4))
  expect_equal(unname(unlist(p[1, c("occurrence_body", "occurrence_head")])), c(1, 1))
  expect_equal(p$similarity, rep(0.01, 4))
})

test_that("a file without rules gives an empty frame; a damaged file an error", {
  rules <- read_lines_back(header)
  expect_equal(nrow(rules), 0L)
  expect_true("gain" %in% names(rules))
  expect_s3_class(rules, "sia_rules")
  value <- "1.0000000000000000"
  nine <- paste(rep(value, 9), collapse = ", ")
  cases <- list(
    list(character(0), "does not start with its header line"),
    list(c(paste(header, ""), ""), "does not start with its header line"),
    list(c(header, "a -> b, 1, 2"), "unreadable line 2 of the rule file: a -> b, 1, 2"),
    list(c(header, paste("a -> b,", nine), "a b c"), "unreadable line 3"),
    list(c(header, paste("a b -> c,", nine)), "unreadable line 2"),          # gain missing
    list(c(header, paste("a -> c,", nine, ",", value)), "unreadable line 2"), # gain on two items
    list(c(header, paste("-> c,", nine)), "unreadable line 2"),              # empty body
    list(c(header, paste("\"a -> c,", nine)), "unreadable line 2"),          # open quote
    list(c(header, paste("\"a\\x4\" -> c,", nine)), "unreadable line 2"),   # short hex escape
    list(c(header, paste("a -> c,", sub("1.0", "one", nine))), "unreadable line 2"),
    list(c(header, paste("a  -> c,", nine)), "unreadable line 2"))
  for (case in cases)
    expect_error(read_lines_back(case[[1]]), case[[2]], fixed = TRUE)
  expect_error(tavex:::read_rule_file(tempfile(), NULL, NULL), "cannot open the rule file")
  expect_error(read_lines_back(c(header, paste("zz -> a,", nine)), "a", "a"),
               "unknown item: zz")
})

test_that("hyperedge lines are read with and without the absolute count", {
  lines <- c("a \"b=1\"  40.0000000000000000/12, 75.0000000000000000",
             "a  50.0000000000000000, 50.0000000000000000")
  h <- tavex:::hyperedge_frame(tavex:::parse_hyperedge_lines(lines), c("a", "b=1"),
                               c("a", "b=1"))
  expect_equal(h$items, c("a & b=1", "a"))
  expect_equal(h$size, c(2L, 1L))
  expect_equal(h$support, c(0.4, 0.5))
  expect_equal(h$count, c(12, NA))
  expect_equal(h$confidence, c(0.75, 0.5))
})
