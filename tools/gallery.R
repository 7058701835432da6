# The pictures of the README (man/figures/): the implicative graph and the
# trees of the demo's Titanic analysis, drawn at the size the README shows them. Run with `make gallery`, or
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
