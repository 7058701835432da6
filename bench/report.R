# The report of 200 variables and 10 000 rules in headless chromium: the time
# the page takes to open (parse, script, first layout; target: within 2 s),
# its size (target: under 5 MB), and how long the rule table takes to draw
# after a scroll (a frame is 16 ms) and to sort its 10 000 rows. The table
# holds 20 groups of 10 items of graded difficulty answered by 600 subjects,
# as in bench/graph.R.
suppressPackageStartupMessages(library(tavex))
source(file.path("tests", "testthat", "helper-chromium.R"))

source(file.path("bench", "generate_graph_table.R"))
set.seed(20261225)
tab <- graph_table(20L)
# The strongest 10 000 rules of two and three items.
rules <- sia_rules(tab, support = 0.2, threshold = 0.8, max_items = 3L)
rules <- sort(rules, by = "classical")[seq_len(min(10000L, nrow(rules))), ]
file <- tempfile(fileext = ".html")
# The parts warn that many values print as 1, which is not measured here.
write_time <- system.time(suppressWarnings(sia_report(tab, file, rules = rules)))[["elapsed"]]

chromium <- find_chromium()
if (!nzchar(chromium)) {
  cat("no chromium: only the page's size is measured\n")
} else {
  # Reported from the end of the page: the time since navigation began, with
  # a layout forced first.
  open_probe <- 'document.body.offsetHeight; report({ opened: performance.now() });'
  # Then 200 scrolls of the rule table, each drawn at once, and a sort by a
  # column.
  table_probe <- '
  var t = document.querySelector("#rules .tavex-table"), v = t.querySelector(".viewport");
  var worst = 0, total = 0;
  for (var i = 0; i < 200; i++) {
    var t0 = performance.now();
    v.scrollTop = (i * 7919 % 200) / 200 * v.scrollHeight;
    v.dispatchEvent(new Event("scroll"));
    v.offsetHeight;
    var d = performance.now() - t0;
    worst = Math.max(worst, d);
    total += d;
  }
  var s0 = performance.now();
  t.querySelector("th[data-column=entropic]").click();
  t.offsetHeight;
  var sorted = performance.now() - s0;
  report({ rows: Number(t.getAttribute("data-shown")), worst: worst, mean: total / 200,
           sort: sorted });
  '
  runs <- lapply(1:5, function(i) {
    t0 <- proc.time()[["elapsed"]]
    r <- run_probe(chromium, file, open_probe, window = "1400,900", virtual_time = FALSE)
    c(r$result, list(wall = proc.time()[["elapsed"]] - t0),
      run_probe(chromium, file, table_probe, window = "1400,900", virtual_time = FALSE)$result)
  })
  blank <- tempfile(fileext = ".html")
  writeLines("<!DOCTYPE html><html><head></head><body></body></html>", blank)
  base <- stats::median(vapply(1:3, function(i) {
    system.time(dump_dom(chromium, blank, virtual_time = FALSE))[["elapsed"]]
  }, 0))
  med <- function(name) stats::median(vapply(runs, function(r) as.double(r[[name]]), 0))
  cat(sprintf("rules in the table: %d of %d variables\n", runs[[1]]$rows, ncol(tab)))
  cat(sprintf("page open (parse, script, layout): %.0f ms (target: within 2 s)\n", med("opened")))
  cat(sprintf("chromium run with the page: %.2f s, with a blank page: %.2f s\n", med("wall"), base))
  cat(sprintf("rule table after a scroll: %.2f ms on average, %.1f ms at worst (a frame: 16 ms)\n",
              med("mean"), med("worst")))
  cat(sprintf("sort of the rule table by a column: %.0f ms\n", med("sort")))
}
cat(sprintf("page size: %.2f MB (target: under 5 MB); written in %.2f s\n",
            file.size(file) / 1e6, write_time))
