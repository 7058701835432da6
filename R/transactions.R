# A table written as a transaction file at a path of the user's choice.

# The module writes "transaction.tab" into the working directory; here it runs
# in a fresh temporary folder and the finished file is moved into place, so a
# failure never leaves a half-written file at the target and the working
# directory is never touched.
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

  names <- colnames(data)
  tokens <- safe_tokens(names)
  dir <- tempfile("tavex-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  old <- setwd(dir)
  colnames(data) <- tokens
  tryCatch(.Call(`_tavex_write_transactions`, data), finally = setwd(old))
  written <- file.path(dir, "transaction.tab")
  if (!file.exists(written)) stop("the transaction file was not written", call. = FALSE)

  # A rename works only within one file system; otherwise the file is copied
  # next to the target first, so that the last step is a rename there as well.
  if (!suppressWarnings(file.rename(written, file))) {
    near <- tempfile(".tavex-", tmpdir = target_dir)
    on.exit(unlink(near), add = TRUE)
    if (!file.copy(written, near) || !suppressWarnings(file.rename(near, file)))
      stop(sprintf("cannot write %s", sQuote(file, FALSE)), call. = FALSE)
  }
  invisible(stats::setNames(tokens, names))
}
