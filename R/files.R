# The one way files reach the user's disk from R: the checks of a target
# path, and the writer of whole texts (pages) through the module's output
# file, which the transaction file and the rule file use too.
#
# Under that writer a regular target, or the file a symbolic link finally
# names, gets the new text by a rename once it is complete and keeps its
# permission bits; a device or a FIFO is written into directly; a folder is
# refused. A failure (a full disk, a read-only folder, a failed rename) is an
# R error naming the user's path, and the old file is left as it was.

# The target path of a writer: one file name whose folder exists and which
# is not a folder itself; returned with "~" expanded.
check_target <- function(file, arg = "file") {
  if (!is.character(file) || length(file) != 1L || is.na(file) || !nzchar(file))
    stop(sprintf("'%s' must be a single file name", arg), call. = FALSE)
  file <- path.expand(file)
  if (dir.exists(file)) stop(sprintf("'%s' names a folder: %s", arg, file), call. = FALSE)
  dir <- dirname(file)
  if (!dir.exists(dir))
    stop(sprintf("no folder %s to write %s into", sQuote(dir, FALSE),
                 sQuote(basename(file), FALSE)), call. = FALSE)
  file
}

# Writes text (a character string, written as UTF-8 bytes, or a raw vector)
# to file under the writer policy above. Returns the normalised path,
# invisibly.
write_file_safely <- function(text, file) {
  file <- check_target(file)
  bytes <- if (is.raw(text)) text else charToRaw(enc2utf8(paste(text, collapse = "")))
  tryCatch(.Call(`_tavex_write_file`, file, bytes),
           error = function(e) stop(in_user_terms(conditionMessage(e), file, file),
                                    call. = FALSE))
  invisible(normalizePath(file))
}

# A module's message about the file it was handed (`written`) restated with
# the user's name for it (`file`).
in_user_terms <- function(message, written, file) {
  message <- trimws(message)
  prefix <- paste0("cannot write ", written, ": ")
  if (startsWith(message, prefix))
    return(paste0("cannot write ", sQuote(file, FALSE), ": ", substring(message, nchar(prefix) + 1L)))
  prefix <- paste0("cannot create ", written, ": ")
  if (startsWith(message, prefix))
    return(paste0("cannot write ", sQuote(file, FALSE), ": ", substring(message, nchar(prefix) + 1L)))
  gsub(written, sQuote(file, FALSE), message, fixed = TRUE)
}
