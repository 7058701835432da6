# A table written as a transaction file at a path of the user's choice.

# The module writes "transaction.tab" into the working directory, under the
# writer policy of R/files.R. Here it runs in a fresh temporary folder where
# "transaction.tab" is a symbolic link to the target, and the module writes
# through the link as it does for any link: a
# regular target gets the new text by a rename once it is complete (so a
# failure leaves it as it was), a device or a FIFO is written into directly,
# and a target that is itself a link keeps its link. The working directory is
# never touched.
write_transactions <- function(data, file) {
  data <- as_analysis_table(data)
  file <- check_target(file)
  target <- file.path(normalizePath(dirname(file)), basename(file))

  names <- colnames(data)
  tokens <- safe_tokens(names)
  dir <- tempfile("tavex-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  colnames(data) <- tokens
  link <- file.path(dir, "transaction.tab")
  # The module's messages name the link; the user hears of their own file.
  export <- function() {
    tryCatch(in_folder(dir, .Call(`_tavex_write_transactions`, data)),
             error = function(e) stop(in_user_terms(conditionMessage(e), "transaction.tab", file),
                                      call. = FALSE))
  }
  if (suppressWarnings(file.symlink(target, link))) {
    export()
  } else {
    # No symbolic links (Windows): the file is written in the folder and
    # moved to the target, copied next to it first when the rename crosses
    # file systems, so that the last step is a rename there as well.
    export()
    if (!suppressWarnings(file.rename(link, target))) {
      near <- tempfile(".tavex-", tmpdir = dirname(target))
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
