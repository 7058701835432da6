# Safe names for the transaction file.
#
# The transaction file separates its fields by blanks and writes the column
# names unchanged, so a name holding a blank or a tab would be read back as two
# fields. Every variable therefore goes to the module under a token made of
# letters, digits, "_", ".", "=" and "-" only; the results are mapped back to the
# user's names through the position of the token.

# Tokens longer than this are cut (the user's names are mapped back whole):
# rule files stay short, and a suffix added for uniqueness still fits.
max_token_chars <- 100L

# One distinct safe token per name, in the order of the names. A name that is
# already safe keeps its spelling (so the rule file stays readable); other
# characters become "_"; an empty result becomes "v"; repeats get ".1", ".2", ...
safe_tokens <- function(names) {
  names <- as.character(names)
  tok <- gsub("[^A-Za-z0-9_.=-]", "_", enc2utf8(names), perl = TRUE, useBytes = TRUE)
  # A multi-byte character becomes one "_" per byte above; that is harmless.
  tok <- substr(tok, 1L, max_token_chars)
  tok[is.na(names) | !nzchar(tok)] <- "v"
  make.unique(tok, sep = ".")
}

# Decodes the names of a rule file written in scanable form: a name in double
# quotes loses its quotes and has its backslash escapes (\a \b \t \n \v \f \r,
# \" and \\, \xhh) decoded; any other name is returned unchanged.
# Vectorised over the names; only names that hold a backslash are decoded one by
# one, which the package's own safe tokens never need.
unscan_names <- function(x) {
  quoted <- startsWith(x, "\"") & endsWith(x, "\"") & nchar(x, "bytes") >= 2L
  if (!any(quoted)) return(x)
  inner <- substr(x[quoted], 2L, nchar(x[quoted], "bytes") - 1L)
  esc <- grepl("\\", inner, fixed = TRUE)
  if (any(esc)) inner[esc] <- vapply(inner[esc], decode_escapes, "", USE.NAMES = FALSE)
  x[quoted] <- inner
  x
}

escape_letters <- c(a = 7L, b = 8L, t = 9L, n = 10L, v = 11L, f = 12L, r = 13L)

decode_escapes <- function(s) {
  bytes <- as.integer(charToRaw(s))
  out <- integer(0)
  i <- 1L
  n <- length(bytes)
  while (i <= n) {
    b <- bytes[i]
    if (b != 92L || i == n) {
      out <- c(out, b)
      i <- i + 1L
      next
    }
    nxt <- rawToChar(as.raw(bytes[i + 1L]))
    if (nxt %in% names(escape_letters)) {
      out <- c(out, escape_letters[[nxt]])
      i <- i + 2L
    } else if (nxt == "x" && i + 3L <= n) {
      out <- c(out, strtoi(rawToChar(as.raw(bytes[(i + 2L):(i + 3L)])), 16L))
      i <- i + 4L
    } else {
      out <- c(out, bytes[i + 1L])
      i <- i + 2L
    }
  }
  res <- rawToChar(as.raw(out))
  if (validUTF8(res)) Encoding(res) <- "UTF-8"
  res
}
