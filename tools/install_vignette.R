# Installs the vignette into the package that `make install` has just put in
# the library, so that vignette("tavex") opens it: R CMD INSTALL of a source
# folder installs only vignettes already built. The HTML is rebuilt with the
# installed package when the vignette or the package sources are newer than
# the last build (kept in the staging folder); then the outputs are copied
# into the package's doc folder and its vignette index is written.
# Usage: Rscript tools/install_vignette.R <library> <staging folder>
args <- commandArgs(trailingOnly = TRUE)
lib <- args[1L]
stage <- args[2L]
source_file <- "vignettes/tavex.Rmd"
pkg <- file.path(lib, "tavex")
if (!file.exists(source_file) || !dir.exists(pkg)) quit(status = 0)
if (!requireNamespace("knitr", quietly = TRUE) || !requireNamespace("rmarkdown", quietly = TRUE) ||
    !rmarkdown::pandoc_available()) {
  message("vignette not installed: it needs knitr, rmarkdown and pandoc (tools/setup.sh installs them)")
  quit(status = 0)
}

built <- file.path(stage, "doc")
html <- file.path(built, "tavex.html")
inputs <- c(source_file, "DESCRIPTION", "NAMESPACE",
            list.files(c("R", "src", "inst"), recursive = TRUE, full.names = TRUE))
if (!file.exists(html) || any(file.mtime(inputs) > file.mtime(html))) {
  unlink(built, recursive = TRUE)
  dir.create(built, recursive = TRUE)
  # Built in a copy of the vignette folder, so that the checkout gets no
  # intermediate files; the package is the one just installed.
  work <- tempfile("tavex-vignette-")
  dir.create(work)
  on.exit(unlink(work, recursive = TRUE), add = TRUE)
  file.copy(source_file, work)
  .libPaths(c(lib, .libPaths()))
  out <- tools::buildVignette(file.path(work, "tavex.Rmd"), dir = work, tangle = TRUE,
                              quiet = TRUE)
  invisible(file.copy(file.path(work, c("tavex.html", "tavex.R", "tavex.Rmd")), built,
                      overwrite = TRUE))
}

doc <- file.path(pkg, "doc")
dir.create(doc, showWarnings = FALSE)
invisible(file.copy(file.path(built, c("tavex.html", "tavex.R", "tavex.Rmd")), doc, overwrite = TRUE))
title <- sub("^\\s*%\\\\VignetteIndexEntry\\{(.*)\\}\\s*$", "\\1",
             grep("VignetteIndexEntry", readLines(source_file), value = TRUE)[1L])
index <- data.frame(File = "tavex.Rmd", Title = trimws(title), PDF = "tavex.html", R = "tavex.R",
                    stringsAsFactors = FALSE)
index$Depends <- list(character(0))
index$Keywords <- list(character(0))
saveRDS(index, file.path(pkg, "Meta", "vignette.rds"))
cat("vignette installed:", file.path(doc, "tavex.html"), "\n")
