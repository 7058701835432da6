# The demo of a whole analysis (in the source tree only): it runs to its end,
# prints every part and leaves one plot per tree and per graph, and one page
# per graph, and the report page of the Titanic analysis, whose path it prints
# last, in the folder it is given.

test_that("the demo runs and writes its plots into the folder it names", {
  demo <- normalizePath(file.path("..", "..", "tools", "demo.R"), mustWork = FALSE)
  skip_if_not(file.exists(demo), "the demo script is not part of an installed package")
  plots <- tempfile("tavex-demo-")
  old <- Sys.getenv("TAVEX_DEMO_DIR", unset = NA)
  Sys.setenv(TAVEX_DEMO_DIR = plots)
  on.exit(if (is.na(old)) Sys.unsetenv("TAVEX_DEMO_DIR") else Sys.setenv(TAVEX_DEMO_DIR = old))
  out <- run_r(sprintf("source(%s)", deparse(demo)))
  expect_equal(out$status, 0L)
  expect_true(any(grepl("the strongest", out$stdout)))
  expect_true(any(grepl("The variable Sex=Female contributes to this class", out$stdout,
                        fixed = TRUE)))
  expect_equal(sum(grepl("^\\* significant level", out$stdout)), 4L)
  expect_true(any(grepl(paste("7 plots and 4 interactive pages written to",
                              normalizePath(plots)), out$stdout, fixed = TRUE)))
  expect_equal(tail(out$stdout, 1L), paste("The report of the Titanic analysis:",
                                           file.path(normalizePath(plots), "titanic-report.html")))
  files <- list.files(plots)
  expect_length(files, 11L)
  expect_equal(sum(grepl("\\.html$", files)), 4L)
  expect_true(all(file.size(file.path(plots, files)) > 0))
})
