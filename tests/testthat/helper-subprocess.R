# Runs R code in a fresh R process with tavex attached, in its own folder, and
# returns what it printed on standard output and standard error with its exit
# status. Under Rscript the module's console text is the process's standard
# output and standard error, byte for byte; a crash or an interrupt there
# also fails the test instead of ending the test run.
run_r <- function(code, dir = tempfile("tavex-run-")) {
  dir.create(dir, showWarnings = FALSE, recursive = TRUE)
  script <- file.path(dir, "script.R")
  writeLines(c("suppressPackageStartupMessages(library(tavex))", code), script)
  out <- file.path(dir, "stdout.txt")
  err <- file.path(dir, "stderr.txt")
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  old <- setwd(dir)
  on.exit(setwd(old))
  status <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"),
    c("--vanilla", "script.R"), stdout = out, stderr = err,
    env = paste0("R_LIBS=", shQuote(libs))))
  list(status = status, stdout = readLines(out, warn = FALSE),
       stderr = readLines(err, warn = FALSE), dir = dir)
}

# The name under which the module registered a routine, as an R object.
routine <- function(name) getNativeSymbolInfo(name, "tavex")
