# Runs the package's testthat tests against the copy installed in .rlib/ and
# fails when any test fails. The last line is the plain tally CI reads.
library(testthat)
results <- as.data.frame(test_dir("tests/testthat", package = "tavex",
                                  load_package = "installed",
                                  stop_on_failure = FALSE, reporter = "summary"))
failed <- sum(results$failed) + sum(results$error)
cat(sprintf("testthat: %d passed, %d failed\n", sum(results$passed), failed))
quit(status = if (failed > 0) 1 else 0)
