# Generates (once) a weighted transaction file in the one-set-per-record layout
# that transaction.tab has: about 10 items a transaction drawn from 1000 items
# with Zipf-distributed popularity, values mostly 1 with some fractions. The
# file is cached in bench/.cache/ (not committed) so that every benchmark can
# reuse it. Sourcing defines cached_transactions(); running the script makes
# the 1 000 000-transaction file and prints its path.

bench_dir <- function() {
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  if (length(file_arg)) return(dirname(normalizePath(sub("^--file=", "", file_arg[1]))))
  if (dir.exists("bench")) return(normalizePath("bench"))
  normalizePath(".")
}

cached_transactions <- function(n = 1e6, seed = 42L, dir = file.path(bench_dir(), ".cache")) {
  path <- file.path(dir, sprintf("transactions-%s.tab", sub("e\\+0*", "e", sprintf("%g", n))))
  if (file.exists(path)) return(path)
  dir.create(dir, showWarnings = FALSE, recursive = TRUE)
  set.seed(seed)
  n_items <- 1000L
  sizes <- rpois(n, 10)
  tx <- rep.int(seq_len(n), sizes)
  item <- sample.int(n_items, length(tx), replace = TRUE, prob = 1 / seq_len(n_items))
  keep <- !duplicated(tx * (n_items + 1) + item)  # an item at most once per transaction
  tx <- tx[keep]
  item <- item[keep]
  value <- rep("1", length(tx))
  frac <- runif(length(tx)) < 0.2
  value[frac] <- as.character(signif(runif(sum(frac)), 6))
  tokens <- paste0("item", item, " ", value, " ")
  # one newline after the last item of every transaction (alone for empty ones)
  all_tx <- c(tx, seq_len(n))
  all_tokens <- c(tokens, rep("\n", n))
  ord <- order(all_tx, c(rep(0L, length(tx)), rep(1L, n)), method = "radix")
  tmp <- paste0(path, ".tmp")
  con <- file(tmp, "wb")
  writeChar(paste(all_tokens[ord], collapse = ""), con, eos = NULL, useBytes = TRUE)
  close(con)
  file.rename(tmp, path)
  path
}

if (sys.nframe() == 0L) {
  path <- cached_transactions()
  cat(sprintf("transactions: %s (%.1f MB)\n", path, file.size(path) / 1e6))
}
