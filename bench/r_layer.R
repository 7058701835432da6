# Share of the time of sia_rules() spent outside the mining, measured in this
# one R process. The mining is what the miner reports for its phases (reading,
# sorting, recoding, counting and extracting the rules, which it hands over in
# memory); the rest is option handling, the transaction export, the temporary
# folder, the indices added to the miner's, the thresholds, turning the rules
# into R vectors and R's garbage collector. Cases: a 5 000 x 60 table with some
# 500 000 and some 1 100 000 rules, the generated 1 000 000-transaction file,
# and a dense 0/1 table. Target: at most 15% outside the mining. The share
# outside the mining is split, within the same call, into the module's
# hand-over (the module's routine apart from the mining: the indices, the
# thresholds, the rules as R vectors), R's garbage collector (in the routine
# and around it: the collections that the frame's vectors make R run; the
# numeric columns lie in the module's own memory, the rest, some 35 MB for a
# million rules, in R's) and R's steps around the routine (the checks,
# the table's export, the temporary folder, the saturation check). Each case
# also runs the way the rules came before, through the rule file (the miner
# writes it, the module reads it back, the indices and thresholds computed in
# R), and prints that time beside. Best of five runs; the load average is
# printed beside every case.
suppressPackageStartupMessages(library(tavex))

file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
here <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
source(file.path(here, "generate_transactions.R"))

# The miner's phase times, from its progress messages on R's error console.
phase_seconds <- function(lines) {
  pattern <- "^(reading|sorting|recoding|checking|keeping|writing)\\b.*\\[([0-9.]+)s\\]\\.$"
  hits <- grep(pattern, lines, value = TRUE, perl = TRUE)
  sum(as.numeric(sub(pattern, "\\2", hits, perl = TRUE)))
}

# When the module's routine starts and ends in a call, with R's garbage
# collector time at both points.
stamps <- new.env()
stamp <- function(name) {
  assign(name, c(elapsed = proc.time()[["elapsed"]], collector = gc.time()[[1]]), envir = stamps)
}
invisible(suppressMessages(trace("mined_rule_frame", where = asNamespace("tavex"), print = FALSE,
                       tracer = quote(stamp("enter")), exit = quote(stamp("exit")))))

# One sia_rules() call: elapsed seconds, the miner's phases (from its messages
# on R's error console), the module's routine, R's garbage collector in the
# routine and in the whole call, and the rule count.
one_call <- function(data, ...) {
  log <- tempfile()
  con <- file(log, "w")
  sink(con, type = "message")
  start <- c(elapsed = proc.time()[["elapsed"]], collector = gc.time()[[1]])
  value <- tryCatch(suppressWarnings(sia_rules(data, ..., verbose = TRUE),
                                     classes = "tavex_saturation"),
                    finally = {
                      end <- c(elapsed = proc.time()[["elapsed"]], collector = gc.time()[[1]])
                      sink(type = "message")
                      close(con)
                    })
  lines <- readLines(log, warn = FALSE)
  unlink(log)
  inside <- stamps$exit - stamps$enter
  whole <- end - start
  list(total = whole[["elapsed"]], mining = phase_seconds(lines),
       routine = inside[["elapsed"]], collector_inside = inside[["collector"]],
       collector = whole[["collector"]], rules = nrow(value), options = attr(value, "options"))
}

load_average <- function() strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3]

# The same rules through the rule file: the table's check and export, the
# miner writing its file, the module reading it back, the indices and the
# thresholds in R.
through_file <- function(data, o) {
  dir <- tempfile("tavex-bench-")
  dir.create(dir)
  old <- setwd(dir)
  on.exit({
    setwd(old)
    unlink(dir, recursive = TRUE)
  })
  start <- proc.time()[["elapsed"]]
  names <- tokens <- NULL
  if (is.character(data)) {
    files <- c(normalizePath(data), "rules.txt")
  } else {
    table <- tavex:::as_analysis_table(data)
    names <- colnames(table)
    tokens <- tavex:::safe_tokens(names)
    colnames(table) <- tokens
    .Call(tavex:::`_tavex_write_transactions`, table)
    files <- c("transaction.tab", "rules.txt")
  }
  argv <- tavex:::with_console(c("asirules", o$arguments, files), FALSE)
  .Call(tavex:::`_tavex_call_apriori`, length(argv), argv)
  rules <- tavex:::read_rule_file("rules.txt", names, tokens)
  rules <- tavex:::with_extra_indices(rules, o$subjects, o$rule_support)
  rules <- tavex:::keep_rules(rules, o$threshold, o$filter, o$min_confidence, o$gain)
  c(total = proc.time()[["elapsed"]] - start, rules = nrow(rules))
}

report <- function(label, data, ...) {
  load <- load_average()
  runs <- lapply(1:5, function(i) one_call(data, ...))
  best <- runs[[which.min(vapply(runs, function(r) r$total, 0))]]
  shares <- vapply(runs, function(r) (r$total - r$mining) / r$total, 0)
  file <- lapply(1:3, function(i) through_file(data, best$options))
  file_best <- min(vapply(file, function(r) r[["total"]], 0))
  stopifnot(all(vapply(file, function(r) r[["rules"]], 0) == best$rules))
  outside <- (best$total - best$mining) / best$total
  # The miner's phases come in hundredths of a second: on a short call they
  # can add up to a hair more than the routine took.
  handover <- max(best$routine - best$mining - best$collector_inside, 0) / best$total
  collector <- best$collector / best$total
  around <- (best$total - best$routine - (best$collector - best$collector_inside)) / best$total
  cat(sprintf(paste0("r_layer: %-36s %8d rules: total %5.2f s, mining %5.2f s, outside %4.1f%% ",
                     "(runs %4.1f-%4.1f%%; target <= 15%%: %s), of which the module's hand-over ",
                     "%4.1f%%, R's garbage collector %4.1f%% and R's steps around the module ",
                     "%4.1f%%; without the collector %4.1f%%; through the rule file %5.2f s ",
                     "(%.1fx the time); load average %s\n"),
              label, as.integer(best$rules), best$total, best$mining, 100 * outside,
              100 * min(shares), 100 * max(shares), if (outside <= 0.15) "met" else "not met",
              100 * handover, 100 * collector, 100 * around, 100 * (outside - collector),
              file_best, file_best / best$total,
              paste(c(load[1], load_average()[1]), collapse = " -> ")))
}

set.seed(12)
wide <- matrix(rbinom(5000L * 60L, 1L, rep(seq(0.25, 0.7, length.out = 60L), each = 5000L)),
               5000L, 60L, dimnames = list(NULL, sprintf("v%02d", 1:60)))
report("5000 x 60 table, support 5%, 0.5, n4", wide, support = 0.05, threshold = 0.5,
       max_items = 4)
report("5000 x 60 table, support 5%, 0.3, n4", wide, support = 0.05, threshold = 0.3,
       max_items = 4)

path <- cached_transactions(1e6)
report("1e6-transaction file, 1%, 0.5, n4", path, support = 0.01, threshold = 0.5,
       max_items = 4)

set.seed(5)
n <- 100000L
p <- 40L
dense <- matrix(rbinom(n * p, 1L, rep(seq(0.05, 0.5, length.out = p), each = n)), n, p,
                dimnames = list(NULL, paste("variable", seq_len(p))))
report(sprintf("dense %d x %d table, 1%%, 0.5, n3", n, p), dense, support = 0.01,
       threshold = 0.5, max_items = 3)
