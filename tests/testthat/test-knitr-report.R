# In a knitted document, everything a verbose run reports reaches the page
# through R, in the user's terms.

test_that("a knitted document shows the miner's report, the trees' and the cuts'", {
  skip_if_not_installed("knitr")
  dir <- tempfile("knit-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  rmd <- file.path(dir, "report.Rmd")
  writeLines(c(
    "---", "title: report", "---", "",
    "```{r}",
    "library(tavex)",
    "tab <- sia_table(mtcars[, c('mpg', 'hp', 'wt', 'am')], k = 2, verbose = TRUE)",
    "rules <- sia_rules(tab, support = 0.1, threshold = 0.8, max_items = 3, verbose = TRUE)",
    "tree <- cohesive_hierarchy(tab, verbose = TRUE)",
    "```"), rmd)
  # Run in a child R, whose own error stream is kept apart: nothing of the
  # report may reach it instead of the page.
  out <- run_r(c(
    sprintf("knitr::knit(%s, output = %s, quiet = TRUE)", deparse(rmd),
            deparse(file.path(dir, "report.md"))),
    "cat('knitted\\n')"))
  expect_equal(out$status, 0)
  page <- paste(readLines(file.path(dir, "report.md")), collapse = "\n")
  for (text in c("mining rules of the table: support 0.1, threshold 0.8 on the implifiance index",
                 "reading the table ... [7 variables, 32 subjects] done",
                 "counting the item sets of size 1 2 3 done",
                 "rules of every size pass the thresholds",
                 "Column 'mpg', cut into 2 intervals"))
    expect_match(page, text, fixed = TRUE, info = text)
  expect_false(grepl("transaction.tab|rules.txt|asirules", page))
  expect_false(any(grepl("reading|checking subsets|asirules", out$stderr)))
})
