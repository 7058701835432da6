# Share of the time of sia_rules() spent outside the compiled module (option
# handling, the temporary folder, the thresholds and building the data frame;
# the rule file itself is read in compiled code), measured in this one R
# process: on a 5 000 x 60 table that gives some 500 000 rules, on the
# generated 1 000 000-transaction file, and on a dense 0/1 table that goes
# through the transaction export first. Target for the first two: under 30%.
suppressPackageStartupMessages(library(tavex))

file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
here <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
source(file.path(here, "generate_transactions.R"))

# Seconds the module's routines take for one run of sia_rules(): the same
# transaction export, miner call and reading of the rule file, made directly in
# a temporary folder with the arguments that sia_rules() passed.
module_seconds <- function(data, arguments) {
  data <- if (is.character(data)) normalizePath(data) else tavex:::as_analysis_table(data)
  dir <- tempfile("tavex-bench-")
  dir.create(dir)
  old <- setwd(dir)
  on.exit({
    setwd(old)
    unlink(dir, recursive = TRUE)
  })
  start <- proc.time()[["elapsed"]]
  names <- tokens <- character(0)
  if (is.character(data)) {
    files <- c(data, "rules.txt")
  } else {
    names <- colnames(data)
    tokens <- tavex:::safe_tokens(names)
    colnames(data) <- tokens
    .Call(tavex:::`_tavex_write_transactions`, data)
    files <- c("transaction.tab", "rules.txt")
  }
  argv <- c("asirules", arguments, files)
  .Call(tavex:::`_tavex_call_apriori`, length(argv), argv)
  if (!"-h" %in% arguments) .Call(tavex:::`_tavex_read_rules`, "rules.txt", tokens, names)
  proc.time()[["elapsed"]] - start
}

# Runs sia_rules() once and splits its elapsed time into the part spent in the
# module's routines and the rest.
split_time <- function(data, ...) {
  start <- proc.time()[["elapsed"]]
  rules <- sia_rules(data, ...)
  total <- proc.time()[["elapsed"]] - start
  module <- module_seconds(data, attr(rules, "options")$arguments)
  c(rules = nrow(rules), total = total, module = module, share = (total - module) / total)
}

report <- function(label, r, target = NULL) {
  cat(sprintf("%-44s %7d rules  total %7.2f s  module %7.2f s  R layer %5.1f%%%s\n",
              label, as.integer(r[["rules"]]), r[["total"]], r[["module"]],
              100 * r[["share"]], if (is.null(target)) "" else target))
}

# The many-rules case: 5 000 subjects by 60 variables, support 5%, rules of up
# to four items (some 500 000 rules in the rule file, read back in compiled code).
set.seed(12)
wide <- matrix(rbinom(5000L * 60L, 1L, rep(seq(0.25, 0.7, length.out = 60L), each = 5000L)),
               5000L, 60L, dimnames = list(NULL, sprintf("v%02d", 1:60)))
r <- split_time(wide, support = 0.05, threshold = 0.5, max_items = 4)
report("5000 x 60 table, -s5 -c50 -n4", r, "  (target < 30%)")

path <- cached_transactions(1e6)
r <- split_time(path, support = 0.01, threshold = 0.5, max_items = 4)
report("1e6-transaction file, -s1 -c50 -n4", r, "  (target < 30%)")

set.seed(5)
n <- 100000L
p <- 40L
dense <- matrix(rbinom(n * p, 1L, rep(seq(0.05, 0.5, length.out = p), each = n)), n, p,
                dimnames = list(NULL, paste("variable", seq_len(p))))
r <- split_time(dense, support = 0.01, threshold = 0.5, max_items = 3)
report(sprintf("dense %d x %d table, -s1 -c50 -n3", n, p), r)
