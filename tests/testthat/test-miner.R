# The rule miner run from R: write_transactions, then call_apriori on the
# file it wrote. Rule files are checked against the indices worked out here
# from their definitions, for 0/1 tables mined with a support threshold of at
# most one transaction (so every item set that occurs is counted).

# --- Indices of one rule, worked out from the counts -----------------------

# Rounded to single precision, as the miner's float counters and Normal are.
f32 <- function(x) readBin(writeBin(as.double(x), raw(), size = 4), "double", size = 4,
                           n = length(x))

normal_f <- function(x) {
  a <- abs(x)
  t <- 1 / (1 + 0.2316419 * a)
  d <- 0.3989422804014327 * exp(-0.5 * a * a)
  p <- 1 - d * (0.31938153 * t - 0.356563782 * t^2 + 1.781477937 * t^3 - 1.821255978 * t^4 +
                  1.330274429 * t^5)
  f32(if (isTRUE(x < 0)) 1 - p else p)
}

poisson_cdf <- function(lambda, k) {
  sum <- 0
  fact <- 1
  for (i in 0:k) {
    sum <- sum + lambda^i / fact * exp(-lambda)
    fact <- fact * (i + 1)
  }
  sum
}

xlog2x <- function(x) if (isTRUE(x - 0.00001 > 0.00001)) x * log(x) / 0.6931471805599453 else 0

entropy_h <- function(f, q) {
  u <- f / q
  if (isTRUE(f <= 0.5 * q)) 0.5 * (1 + xlog2x(0.5 - u) + xlog2x(0.5 + u))
  else if (isTRUE(f <= q)) 0.5 * (1 - xlog2x(u - 0.5) - xlog2x(1.5 - u))
  else 1
}

# Classical, entropic, implifiance and similarity of a crisp rule.
rule_indices <- function(n, n_a, n_b, n_ab) {
  nab_ <- n_a - n_ab
  nb_ <- n - n_b
  e <- nb_ * n_a / n
  phi <- if (e <= 5 || nab_ < 48) {
    1 - poisson_cdf(nb_ * (n_a / n), trunc(nab_))
  } else {
    1 - normal_f((nab_ - e) / sqrt(nb_ * n_a / n))
  }
  cf <- n_ab / n_a
  f <- nab_ / n
  entropic <- (1 - 1 / (2 * sqrt(n))) *
    sqrt((1 - entropy_h(f, n_a / n)) * (1 - entropy_h(f, 1 - n_b / n)))
  impl <- phi * (((n - nab_ - n_b) / nb_) * cf)^0.25
  expected <- n_a * n_b / n
  c(classical = phi, entropic = entropic, implifiance = impl,
    similarity = normal_f((n_ab - expected) / sqrt(expected)))
}

# --- The rules of a 0/1 table, in the miner's order -------------------------

# Every rule the miner writes for the 0/1 matrix m with -s supp -c conf -n max
# -g gain (support percentages small enough that one transaction is
# frequent): item sets by size, within a size in ascending order of the
# items' frequency ranks, heads from the last item of the set to the first.
# Items of equal frequency are ranked by column; when that is not the
# miner's order the rules are the same but their bodies' order and the
# lines' order differ. Each rule: body and head names, its line values.
reference_rules <- function(m, supp, conf, max_size = 5, min_gain = 0, names = colnames(m)) {
  force(names)
  n <- nrow(m)
  stopifnot(n * supp / 100 <= 1)
  rank <- order(-colSums(m), seq_len(ncol(m)))
  m <- m[, rank, drop = FALSE]
  names <- names[rank]
  max_size <- min(max_size, max(rowSums(m)))
  conf <- conf / 100
  smin_set <- max(1, ceiling(n * supp / 100 * conf))
  count <- function(items) sum(rowSums(m[, items, drop = FALSE]) == length(items))
  key <- function(body, head) paste(c(body, "->", head), collapse = " ")
  values <- new.env(hash = TRUE)
  rules <- list()
  for (size in seq_len(max_size)) {
    sets <- combn(ncol(m), size, simplify = FALSE)
    for (s in sets) {
      n_ab <- count(s)
      if (n_ab < smin_set) next
      for (h in rev(s)) {
        body <- setdiff(s, h)
        n_a <- count(body)
        x <- rule_indices(n, n_a, sum(m[, h]), n_ab)
        impl <- x[["implifiance"]]
        if (size == max_size && isTRUE(conf - 1e-12 > impl)) next
        if (size < max_size) assign(key(body, h), f32(impl), envir = values)
        if (size == 1) next
        gain <- NULL
        if (size == 2) {
          if (!isTRUE(impl > conf - 1e-12)) next
        } else {
          gains <- unlist(lapply(seq_len(length(body) - 1), function(k) {
            apply(combn(length(body), k), 2, function(pick) {
              sub <- key(body[pick], h)
              max(0, impl - if (exists(sub, values, inherits = FALSE)) get(sub, values) else 0)
            })
          }))
          product <- 1
          for (g in gains) product <- product * g
          gain <- product^(1 / length(gains))
          if (!isTRUE(gain >= min_gain / 100)) next
        }
        rules[[length(rules) + 1]] <- list(
          body = names[body], head = names[h],
          values = unname(c(n_a, sum(m[, h]), n_a / n * 100, n_ab / n_a * 100, x * 100, 0,
                            if (!is.null(gain)) gain * 100)))
      }
    }
  }
  rules
}

rule_line <- function(rule, format = "%.16f") {
  paste0(paste0(rule$body, " ", collapse = ""), "-> ", rule$head,
         paste0(", ", sprintf(format, rule$values), collapse = ""))
}

header_line <- paste(
  "hyp -> con,       occurrence(hyp),     occurrence(con),      support(rule),",
  "      confidence,      classical index,         entropic index,   implifiance index,",
  " classical simi,       entropic simi")

# --- Running the miner -------------------------------------------------------

apriori <- function(argv) .Call(tavex:::`_tavex_call_apriori`, length(argv), argv)

# Writes m as transaction.tab in a new folder, runs the miner there with the
# options and returns the lines of the rule file (NULL when there is none).
mine <- function(m, options, out = "rules.txt") {
  dir <- tempfile("tavex-miner-")
  dir.create(dir)
  old <- setwd(dir)
  on.exit(setwd(old))
  .Call(tavex:::`_tavex_write_transactions`, m)
  result <- apriori(c("asirules", options, "transaction.tab", out))
  expect_null(result)
  if (file.exists(out)) readLines(out, warn = FALSE)
}

# Ten subjects, four items of distinct frequencies: b goes with a, c with b.
small_table <- function() {
  cbind(a = c(1, 1, 1, 1, 0, 0, 0, 0, 0, 0),
        b = c(1, 1, 1, 1, 1, 1, 0, 0, 0, 0),
        c = c(1, 1, 1, 0, 1, 0, 1, 0, 0, 0),
        d = c(1, 0, 0, 0, 0, 0, 1, 1, 0, 0))
}

test_that("the rule file of a small table holds the rules and indices worked out by hand", {
  m <- small_table()
  ref <- reference_rules(m, supp = 10, conf = 60, max_size = 3)
  sizes <- vapply(ref, function(r) length(r$body) + 1L, 1L)
  expect_true(all(c(2L, 3L) %in% sizes))
  for (format in c("%.16f", "%g%%")) {
    lines <- mine(m, c("-l", "-s10", "-c60", "-n3", if (format == "%g%%") "-p"))
    expect_identical(lines, c(header_line, vapply(ref, rule_line, "", format = format)))
  }
})

test_that("rules of eight and nine items get a gain over all their sub-rules", {
  # Five subjects hold all nine items; eight hold all x but one, without h;
  # the rest hold nothing. Every sub-rule of (x1 ... x8 -> h) has
  # counter-examples, the rule itself none, so all 254 gains are positive.
  x <- rbind(matrix(1, 5, 8), 1 - diag(8), matrix(0, 47, 8))
  m <- cbind(x, h = c(rep(1, 5), rep(0, 55)))
  colnames(m) <- c(paste0("x", 1:8), "h")
  lines <- mine(m, c("-l", "-s1", "-c50", "-n9", "-g0"))
  ref <- reference_rules(m, supp = 1, conf = 50, max_size = 9, min_gain = 0)
  canonical <- function(body, head) paste(c(sort(body), "->", head), collapse = " ")
  parsed <- lapply(strsplit(lines[-1], ", ", fixed = TRUE), function(f) {
    text <- strsplit(f[1], " -> ", fixed = TRUE)[[1]]
    list(key = canonical(strsplit(text[1], " ", fixed = TRUE)[[1]], text[2]),
         values = as.numeric(f[-1]))
  })
  got <- setNames(lapply(parsed, `[[`, "values"), vapply(parsed, `[[`, "", "key"))
  want <- setNames(lapply(ref, `[[`, "values"),
                   vapply(ref, function(r) canonical(r$body, r$head), ""))
  expect_setequal(names(got), names(want))
  long <- names(want)[vapply(want, length, 1L) == 10 &
                        lengths(strsplit(names(want), " ")) >= 9]  # 8 or 9 items
  expect_true(canonical(paste0("x", 1:8), "h") %in% long)
  expect_gt(want[[canonical(paste0("x", 1:8), "h")]][10], 0)
  keys <- intersect(names(want), names(got))
  expect_identical(lengths(got[keys]), lengths(want[keys]))
  expect_equal(unlist(got[keys]), unlist(want[keys]), tolerance = 1e-12)
})

test_that("long names in scanable form are written whole", {
  # Every character of the first two names needs a quote, an escape or a
  # hex code, so the rule texts run to well over a thousand characters. A
  # 300-character name is read whole.
  hex <- rawToChar(as.raw(rep(c(0xc8, 0x01), 128)))
  quoted <- strrep("#\"\\", 86)[1]
  long <- strrep("n", 300)
  m <- small_table()[, 1:3]
  colnames(m) <- c(hex, substr(quoted, 1, 256), long)
  lines <- mine(m, c("-l", "-t", "-s10", "-c60", "-n3", "-p"))
  scanable <- function(name) {
    bytes <- as.integer(charToRaw(name))
    out <- vapply(bytes, function(b) {
      if (b == 34 || b == 92) paste0("\\", rawToChar(as.raw(b)))
      else if (b >= 7 && b <= 13) paste0("\\", substr("abtnvfr", b - 6, b - 6))
      else if (b < 32 || b >= 127) sprintf("\\x%02x", b)
      else rawToChar(as.raw(b))
    }, "")
    text <- paste(out, collapse = "")
    if (grepl("^[-+._A-Za-z0-9]+$", name)) text else paste0("\"", text, "\"")
  }
  names <- vapply(c(hex, substr(quoted, 1, 256), long), scanable, "",
                  USE.NAMES = FALSE)
  ref <- reference_rules(m, supp = 10, conf = 60, max_size = 3, names = names)
  expect_true(any(vapply(ref, function(r) length(r$body) == 2, TRUE)))
  expect_identical(lines[-1], vapply(ref, rule_line, "", format = "%g%%"))
  expect_identical(nchar(names[1], type = "bytes"), 1026L)
  expect_gt(max(nchar(lines, type = "bytes")), 1500)
})

# --- Errors, the session afterwards, -! and the usage text ------------------

test_that("a failed run is an R error with the miner's message and leaves the session as new", {
  code <- c(
    "ns <- asNamespace('tavex')",
    "ap <- function(...) {",
    "  argv <- c('asirules', ...)",
    "  .Call(ns$`_tavex_call_apriori`, length(argv), argv)",
    "}",
    "m <- cbind(a = c(1, 1, 1, 0, 0, 1), b = c(1, 1, 1, 1, 0, 0), c = c(0, 1, 1, 1, 1, 0))",
    ".Call(ns$`_tavex_write_transactions`, m)",
    "writeLines(c('none', 'a body', 'b head'), 'app.txt')",
    "writeLines(c('both', 'a head extra'), 'app-bad.txt')",
    "writeLines(c('a,1,b,1', 'b,1,,c,1'), 'comma.tab')",
    "normal <- function(out) ap('-l', '-s10', '-c20', 'transaction.tab', out)",
    "message_of <- function(...) tryCatch({ ap(...); 'no error' }, error = conditionMessage)",
    "if (identical(Sys.getenv('TAVEX_FRESH'), '1')) { normal('fresh.txt'); quit() }",
    "normal('first.txt')",
    "ap('-l', '-s10', '-c20', 'transaction.tab', 'restricted.txt', 'app.txt')",
    "cat('@', message_of('-x', 'transaction.tab', 'bad.txt'), '\\n', sep = '')",
    "cat('@', message_of('-l', 'transaction.tab', 'bad.txt', 'app-bad.txt'), '\\n', sep = '')",
    "cat('@', message_of('-l', '-f,', 'comma.tab', 'bad.txt'), '\\n', sep = '')",
    "cat('@', message_of('-l', 'transaction.tab', '/dev/full'), '\\n', sep = '')",
    "cat('@', message_of('-l', 'missing.tab', 'bad.txt'), '\\n', sep = '')",
    "normal('second.txt')",
    "cat('@files', file.exists('bad.txt'), '\\n')"
  )
  dir <- tempfile("tavex-session-")
  r <- run_r(code, dir)
  expect_equal(r$status, 0, info = paste(r$stderr, collapse = "\n"))
  messages <- c("unknown option -x", "too many fields in file `app-bad.txt', record 2",
                "item missing in file `comma.tab', record 2",
                "write error on file `/dev/full'", "cannot open file `missing.tab'")
  expect_identical(sub("^@", "", grep("^@", r$stdout, value = TRUE)),
                   c(messages, "files FALSE "))
  # Each message also went to standard error, ending the line of the step
  # that failed.
  for (msg in messages) expect_true(any(endsWith(r$stderr, msg)), label = msg)
  # After the errors, and after a run with an appearance file, the same run
  # gives the same bytes as in a fresh session.
  fresh_dir <- tempfile("tavex-fresh-")
  dir.create(fresh_dir)
  file.copy(file.path(dir, "transaction.tab"), fresh_dir)
  old <- Sys.getenv("TAVEX_FRESH")
  Sys.setenv(TAVEX_FRESH = "1")
  on.exit(Sys.setenv(TAVEX_FRESH = old))
  fresh <- run_r(code, fresh_dir)
  expect_equal(fresh$status, 0)
  bytes <- function(d, f) readBin(file.path(d, f), "raw", 1e6)
  first <- bytes(dir, "first.txt")
  expect_gt(length(first), 500)
  expect_identical(bytes(dir, "second.txt"), first)
  expect_identical(bytes(fresh_dir, "fresh.txt"), first)
  # The appearance file did its work: only a in bodies, only b as head.
  restricted <- readLines(file.path(dir, "restricted.txt"))
  expect_true(length(restricted) >= 2)
  expect_true(all(grepl("^a -> b, ", restricted[-1])))
})

test_that("-! and a lone program name print their lists and return NULL", {
  r <- run_r(c(
    "ap <- function(argv) .Call(asNamespace('tavex')$`_tavex_call_apriori`, length(argv), argv)",
    "v <- ap(c('asirules', '-s20!', 'never.tab', 'never.txt'))",
    "cat('@value', is.null(v), file.exists('never.txt'), '\\n')",
    "v <- ap('asirules')",
    "cat('@value', is.null(v), '\\n')"
  ))
  expect_equal(r$status, 0)
  expect_identical(r$stdout[1:8], c(
    "additional rule evaluation measures (option -e#)",
    "0: no additional rule evaluation measure",
    "1: absolute confidence difference to prior",
    "2: difference of confidence quotient to 1",
    "3: absolute difference of improvement value to 1",
    "4: information difference to prior",
    "5: normalized chi^2 measure",
    "@value TRUE FALSE "))
  expect_identical(r$stdout[9], "usage: asirules [options] infile outfile [appfile]")
  expect_identical(r$stdout[length(r$stdout)], "@value TRUE ")
  expect_length(r$stdout, 9 + 22 + 1)
  expect_identical(r$stderr[1:2], c(
    "asirules - find association rules/hyperedges with apriori algorithm", ""))
})

test_that("Ctrl-C ends a long run with an interrupt, leaves no output and the session goes on", {
  skip_on_os("windows")
  # 200 000 transactions holding all of fifteen items: counting every level
  # up to fifteen adds to 2^15 - 1 counters per transaction, several seconds
  # in all the threads of a fast machine and minutes in one, so the signal,
  # sent a second after the call began, always comes in the middle of the run.
  dir <- tempfile("tavex-interrupt-")
  dir.create(dir)
  writeLines(c(
    "suppressPackageStartupMessages(library(tavex))",
    "ns <- asNamespace('tavex')",
    "ap <- function(argv) .Call(ns$`_tavex_call_apriori`, length(argv), argv)",
    "m <- matrix(1, 200000, 15, dimnames = list(NULL, paste0('i', 1:15)))",
    ".Call(ns$`_tavex_write_transactions`, m)",
    "r <- tryCatch({",
    "  file.create('started')",
    "  ap(c('asirules', '-l', '-s0', '-n15', 'transaction.tab', 'out.txt'))",
    "  'finished'",
    "}, interrupt = function(i) 'interrupted')",
    "cat('@', r, file.exists('out.txt'), '\\n')",
    sprintf(".Call(ns$`_tavex_write_transactions`, %s)",
            paste(deparse(small_table()), collapse = "")),
    "ap(c('asirules', '-l', '-s10', '-c60', '-n3', 'transaction.tab', 'small.txt'))",
    "cat('@', readLines('small.txt'), sep = '\\n')"
  ), file.path(dir, "script.R"))
  rscript <- shQuote(file.path(R.home("bin"), "Rscript"))
  command <- paste(
    sprintf("cd %s || exit 99;", shQuote(dir)),
    sprintf("%s --vanilla script.R >stdout.txt 2>stderr.txt </dev/null & pid=$!;", rscript),
    "for i in $(seq 1200); do [ -e started ] && break; kill -0 $pid 2>/dev/null || break;",
    "sleep 0.1; done; sleep 1; kill -INT $pid;",
    # The run should end at once; after a minute it is taken as hung.
    "for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done;",
    "kill -KILL $pid 2>/dev/null; wait $pid")
  status <- system2("bash", c("-c", shQuote(command)),
                    env = paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = ":"))))
  out <- readLines(file.path(dir, "stdout.txt"), warn = FALSE)
  expect_equal(status, 0, info = paste(readLines(file.path(dir, "stderr.txt")), collapse = "\n"))
  expect_identical(out[grep("^@", out)[1]], "@ interrupted FALSE ")
  after <- out[seq(grep("^@", out)[2] + 1, length(out))]
  expect_identical(after, mine(small_table(), c("-l", "-s10", "-c60", "-n3")))
})
