# A table written as a transaction file at a path of the user's choice.

# The module writes "transaction.tab" into the working directory. Here it runs
# in a fresh temporary folder where "transaction.tab" is a symbolic link to the
# target, and the module writes through the link as it does for any link: a
# regular target gets the new text by a rename once it is complete (so a
# failure leaves it as it was), a device or a FIFO is written into directly,
# and a target that is itself a link keeps its link. The working directory is
# never touched.
write_transactions <- function(data, file) {
  data <- as_analysis_table(data)
  if (!is.character(file) || length(file) != 1L || is.na(file) || !nzchar(file))
    stop("'file' must be a single file name", call. = FALSE)
  file <- path.expand(file)
  if (dir.exists(file)) stop(sprintf("'file' names a folder: %s", file), call. = FALSE)
  target_dir <- dirname(file)
  if (!dir.exists(target_dir))
    stop(sprintf("no folder %s to write the file into", sQuote(target_dir, FALSE)),
         call. = FALSE)
  target <- file.path(normalizePath(target_dir), basename(file))

  names <- colnames(data)
  tokens <- safe_tokens(names)
  dir <- tempfile("tavex-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  colnames(data) <- tokens
  link <- file.path(dir, "transaction.tab")
  if (suppressWarnings(file.symlink(target, link))) {
    in_folder(dir, .Call(`_tavex_write_transactions`, data))
  } else {
    # No symbolic links (Windows): the file is written in the folder and
    # moved to the target, copied next to it first when the rename crosses
    # file systems, so that the last step is a rename there as well.
    in_folder(dir, .Call(`_tavex_write_transactions`, data))
    if (!suppressWarnings(file.rename(link, target))) {
      near <- tempfile(".tavex-", tmpdir = target_dir)
      on.exit(unlink(near), add = TRUE)
      if (!file.copy(link, near) || !suppressWarnings(file.rename(near, target)))
        stop(sprintf("cannot write %s", sQuote(file, FALSE)), call. = FALSE)
    }
  }
  invisible(stats::setNames(tokens, names))
}

# Evaluates expr with dir as the working directory, which is restored on
# every path. Shared by write_transactions() and sia_rules().
in_folder <- function(dir, expr) {
  # A deleted working directory could never be restored once left.
  if (is.null(getwd()))
    stop("the working directory no longer exists; setwd() to an existing folder first",
         call. = FALSE)
  old <- setwd(dir)
  on.exit(setwd(old))
  expr
}
