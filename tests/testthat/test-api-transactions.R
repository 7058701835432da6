# Transaction files written from R: their place, their names, and what a
# failure leaves behind.

test_that("a written file is mined like the table it came from", {
  m <- cbind(a = c(1, 1, 0, 1, 0.5), b = c(1, 0, 0, 1, 1), c = c(0, 1, 1, 0, 0))
  file <- tempfile(fileext = ".tab")
  tokens <- write_transactions(m, file)
  expect_equal(tokens, c(a = "a", b = "b", c = "c"))
  expect_equal(readLines(file), c("a 1 b 1 ", "a 1 c 1 ", "c 1 ", "a 1 b 1 ", "a 0.5 b 1 "))
  from_file <- sia_rules(file, support = 0, threshold = 0, max_items = 2)
  from_table <- sia_rules(m, support = 0, threshold = 0, max_items = 2)
  expect_equal(from_file, from_table, ignore_attr = TRUE)
  # A second call replaces the file.
  write_transactions(m[1:2, ], file)
  expect_equal(readLines(file), c("a 1 b 1 ", "a 1 c 1 "))
})

test_that("names that would split a field are written as safe tokens", {
  m <- cbind(`age group` = c(1, 0), `sex=f` = c(1, 1))
  file <- tempfile()
  tokens <- write_transactions(m, file)
  expect_equal(tokens, c(`age group` = "age_group", `sex=f` = "sex=f"))
  expect_equal(readLines(file), c("age_group 1 sex=f 1 ", "sex=f 1 "))
})

test_that("the working directory is untouched and a failure leaves the target as it was", {
  here <- tempfile()
  dir.create(here)
  old <- setwd(here)
  on.exit(setwd(old))
  target <- file.path(here, "kept.tab")
  writeLines("old content", target)
  bad <- cbind(a = c(1, NA))
  cases <- list(
    list(bad, target, "missing values"),
    list(cbind(a = 2), target, "must lie in 0..1"),
    list(cbind(a = 1), c("x", "y"), "single file name"),
    list(cbind(a = 1), NA_character_, "single file name"),
    list(cbind(a = 1), here, "names a folder"),
    list(cbind(a = 1), file.path(here, "no", "such.tab"), "no folder"))
  for (case in cases) expect_error(write_transactions(case[[1]], case[[2]]), case[[3]])
  expect_equal(readLines(target), "old content")
  write_transactions(cbind(a = 1), "new.tab")
  expect_setequal(list.files(here, all.files = TRUE, no.. = TRUE), c("kept.tab", "new.tab"))
  expect_equal(getwd(), normalizePath(here))
})

test_that("the file is the same for every thread count, and a bad thread option is an error", {
  set.seed(7)
  # Enough rows for several blocks of text, so that threads share the work.
  m <- matrix(sample(c(0, 0, 1, 0.25, 1 / 3), 20000 * 30, replace = TRUE), 20000, 30,
              dimnames = list(NULL, sprintf("variable%02d", 1:30)))
  old <- options(tavex.threads = NULL)
  on.exit(options(old))
  files <- vapply(c(1, 2, 5), function(threads) {
    options(tavex.threads = threads)
    file <- tempfile()
    write_transactions(m, file)
    unname(tools::md5sum(file))
  }, "")
  expect_equal(files[2:3], rep(files[1], 2))
  for (bad in list(0, 1.5, "2", NA, c(1, 2), -1)) {
    options(tavex.threads = bad)
    expect_error(write_transactions(m[1:2, ], tempfile()), "option 'tavex.threads'")
  }
})

test_that("a link keeps its link, and a FIFO is written into, never replaced", {
  skip_on_os("windows")
  here <- tempfile()
  dir.create(here)
  on.exit(unlink(here, recursive = TRUE))
  m <- cbind(a = c(1, 0.5), b = c(0, 1))
  lines <- c("a 1 ", "a 0.5 b 1 ")
  real <- file.path(here, "real.tab")
  writeLines("old content", real)
  file.symlink(real, file.path(here, "absolute"))
  file.symlink("real.tab", file.path(here, "relative"))
  for (link in c("absolute", "relative")) {
    writeLines("old content", real)
    write_transactions(m, file.path(here, link))
    expect_true(nzchar(Sys.readlink(file.path(here, link))), label = link)
    expect_equal(readLines(real), lines, label = link)
  }
  # A failure through a link leaves the file it names as it was.
  writeLines("old content", real)
  expect_error(write_transactions(cbind(a = 2), file.path(here, "absolute")), "0..1")
  expect_equal(readLines(real), "old content")

  fifo <- file.path(here, "pipe")
  skip_if(system2("mkfifo", fifo) != 0, "no mkfifo")
  reader <- fifo(fifo, "r", blocking = FALSE)
  on.exit(close(reader), add = TRUE, after = FALSE)
  write_transactions(m, fifo)
  expect_equal(readLines(reader), lines)
  expect_equal(file.info(fifo)$size, 0)  # still a FIFO, not a file holding the lines
  expect_setequal(list.files(here), c("real.tab", "absolute", "relative", "pipe"))
})
