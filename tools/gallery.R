# The pictures of the README (man/figures/): the implicative graph and the
# trees of the demo's Titanic analysis, drawn at the size the README shows
# them, and two views of the demo's report page in headless chromium. Run with `make gallery`, or
#   Rscript tools/gallery.R [folder]
# from the checkout; the pictures go to man/figures unless a folder is given.
suppressPackageStartupMessages(library(tavex))

args <- commandArgs(trailingOnly = TRUE)
fig_dir <- if (length(args)) args[1L] else file.path("man", "figures")
if (!file.exists(file.path("tools", "demo.R")))
  stop("run tools/gallery.R from the checkout (tools/demo.R not found)")
dir.create(fig_dir, recursive = TRUE, showWarnings = FALSE)

# The demo's own analyses: its plots go to a folder that is removed afterwards,
# its objects stay in `demo`.
scratch <- tempfile("tavex-gallery-")
Sys.setenv(TAVEX_DEMO_DIR = scratch)
demo <- new.env()
sys.source(file.path("tools", "demo.R"), envir = demo)
report_page <- tempfile(fileext = ".html")
file.copy(demo$report_file, report_page)
unlink(scratch, recursive = TRUE)

picture <- function(name, draw, width = 900, height = 560) {
  file <- file.path(fig_dir, paste0(name, ".png"))
  if (capabilities("cairo")) {
    grDevices::png(file, width = width, height = height, type = "cairo", res = 110)
  } else {
    grDevices::png(file, width = width, height = height, res = 110)
  }
  on.exit(grDevices::dev.off())
  draw()
  cat("wrote", file, "\n")
}

needs <- function(name) {
  if (!exists(name, envir = demo, inherits = FALSE))
    stop(sprintf("tools/demo.R no longer makes '%s'", name))
  get(name, envir = demo)
}

# With 2201 subjects the classical intensity of most pairs is 1, so the graph
# and the hierarchy of the pictures are built on the entropic index, which
# tells them apart (its largest value here is 0.989).
tab <- needs("tab")
graph <- implicative_graph(tab, index = "entropic", thresholds = c(0.95, 0.90, 0.85, 0.80))
picture("implicative-graph", function()
  plot(graph, main = "Titanic: implicative graph (entropic index)"))
coh <- cohesive_hierarchy(tab, index = "entropic")
picture("cohesive-hierarchy", function()
  plot(coh, main = "Titanic: cohesive hierarchy (entropic index)"))
picture("similarity-tree", function()
  plot(needs("sim_titanic"), main = "Titanic: similarity tree of class, age and survival"))

# The report as a reader sees it in a 1400-pixel window: its top (what made
# each part, the variables, the rule table), then its graph with the cone of
# Class=3rd clicked and the hierarchy with its first significant level shown
# (the sections above hidden, as if scrolled to).
source(file.path("tests", "testthat", "helper-chromium.R"))
chromium <- find_chromium()
screenshot <- function(name, page, height) {
  file <- file.path(fig_dir, paste0(name, ".png"))
  profile <- tempfile("tavex-chromium-")
  dir.create(profile)
  on.exit(unlink(profile, recursive = TRUE), add = TRUE)
  args <- c("--headless", if (Sys.info()[["effective_user"]] == "root") "--no-sandbox",
            "--disable-gpu", "--no-first-run", "--hide-scrollbars",
            paste0("--window-size=1400,", height), "--virtual-time-budget=3000",
            paste0("--user-data-dir=", profile), paste0("--screenshot=", normalizePath(file, mustWork = FALSE)),
            paste0("file://", utils::URLencode(normalizePath(page))))
  suppressWarnings(system2(chromium, shQuote(args), stdout = FALSE, stderr = FALSE, timeout = 120))
  if (!file.exists(file)) stop("chromium wrote no screenshot ", file)
  cat("wrote", file, "\n")
}
if (!nzchar(chromium)) {
  message("no chromium: the report's pictures are left as they are")
} else {
  screenshot("report", report_page, 1250)
  scrolled <- probe_page(report_page, '
    var node = document.querySelector("#graph-section .node[data-name=\'Class=3rd\']");
    var box = node.getBoundingClientRect();
    ["pointerdown", "pointerup"].forEach(function (type) {
      node.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: box.left + 3,
                                                  clientY: box.top + 3, pointerId: 1 }));
    });
    var levels = tavexReport.data.trees[1].levels;
    var sig = levels.data[levels.columns.map(function (c) { return c.name; }).indexOf("significant")];
    tavexReport.trees.hierarchy.show(Math.max(1, sig.indexOf(true) + 1));
    ["overview", "variables", "rules", "similarity"].forEach(function (id) {
      document.getElementById(id).style.display = "none";
    });
    document.querySelector("#graph-section .tavex-graph").style.height = "700px";
    tavexReport.graph.fit();')
  screenshot("report-graph", scrolled, 1250)
}
