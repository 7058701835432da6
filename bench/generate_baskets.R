# Generates (once) market baskets like those of the miner's comparison with
# Weka: n baskets of about 10 items (Poisson) drawn from 1000 items with
# Zipf-distributed popularity, every item once per basket with value 1, in two
# forms: the miner's one-set-per-record layout (item name, value, ...) and
# Weka's sparse ARFF (one attribute {0,1} per item). Both are cached in
# bench/.cache/ (not committed). Sourcing defines cached_baskets(); running the
# script makes the 1 000 000-basket files and prints their paths.

cached_baskets <- function(n = 1e6, seed = 7L, dir = file.path("bench", ".cache")) {
  stem <- file.path(dir, sprintf("baskets-%s", sub("e\\+0*", "e", sprintf("%g", n))))
  paths <- c(tab = paste0(stem, ".tab"), arff = paste0(stem, ".arff"))
  if (all(file.exists(paths))) return(paths)
  dir.create(dir, showWarnings = FALSE, recursive = TRUE)
  set.seed(seed)
  n_items <- 1000L
  sizes <- rpois(n, 10)
  basket <- rep.int(seq_len(n), sizes)
  item <- sample.int(n_items, length(basket), replace = TRUE, prob = 1 / seq_len(n_items))
  keep <- !duplicated(basket * (n_items + 1) + item)
  basket <- basket[keep]
  item <- item[keep]
  ord <- order(basket, item, method = "radix")
  basket <- basket[ord]
  item <- item[ord]
  by_basket <- split(item, factor(basket, levels = seq_len(n)))
  write_lines <- function(lines, path, header = character()) {
    tmp <- paste0(path, ".tmp")
    con <- file(tmp, "wb")
    writeLines(header, con, useBytes = TRUE)
    writeLines(lines, con, useBytes = TRUE)
    close(con)
    file.rename(tmp, path)
  }
  # paste0() turns an empty basket into one piece, so those are written apart.
  line_of <- function(x, f) if (length(x)) f(x) else ""
  write_lines(vapply(by_basket, line_of, "", function(x) paste0("item", x, " 1 ", collapse = "")),
              paths[["tab"]])
  header <- c("@relation baskets", sprintf("@attribute item%d {0,1}", seq_len(n_items)), "@data")
  write_lines(vapply(by_basket, function(x) paste0("{", line_of(x, function(y)
    paste0(y - 1L, " 1", collapse = ",")), "}"), ""), paths[["arff"]], header)
  paths
}

if (sys.nframe() == 0L) {
  paths <- cached_baskets()
  cat(sprintf("baskets: %s (%.1f MB), %s (%.1f MB)\n", paths[1], file.size(paths[1]) / 1e6,
              paths[2], file.size(paths[2]) / 1e6))
}
