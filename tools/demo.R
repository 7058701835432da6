# A whole implicative analysis on two data sets shipped with R: the 2201
# passengers of the Titanic and the cars of mtcars. Run with `make demo`, or
#   Rscript tools/demo.R [folder]
# The plots, the graph pages and the report of the Titanic analysis (one page
# of the whole analysis, whose path is printed last) go to the folder given as
# argument, else to $TAVEX_DEMO_DIR, else to a new folder beside R's session
# temporary folder (which R removes at exit).
# The compiled module prints the bounds of every dynamic cloud cut and the
# category reports on standard output, and the rule miner its progress on
# standard error; they appear between the demo's own lines.
suppressPackageStartupMessages(library(tavex))

out_dir <- commandArgs(trailingOnly = TRUE)[1L]
if (is.na(out_dir) || !nzchar(out_dir)) out_dir <- Sys.getenv("TAVEX_DEMO_DIR")
if (!nzchar(out_dir))
  out_dir <- file.path(dirname(tempdir()),
                       paste0("tavex-demo-", format(Sys.time(), "%Y%m%d-%H%M%S")))
dir.create(out_dir, recursive = TRUE, showWarnings = FALSE)
if (!dir.exists(out_dir)) stop("cannot create the folder ", out_dir)
out_dir <- normalizePath(out_dir)

section <- function(title) cat("\n", title, "\n", strrep("=", nchar(title)), "\n", sep = "")
started <- proc.time()[["elapsed"]]

# PNG where the machine can draw it without a display (cairo), otherwise the
# default PNG device, otherwise PDF.
open_device <- function(base) {
  if (capabilities("cairo")) {
    grDevices::png(paste0(base, ".png"), width = 1000, height = 700, type = "cairo")
    return(paste0(base, ".png"))
  }
  ok <- capabilities("png") &&
    !inherits(try(grDevices::png(paste0(base, ".png"), width = 1000, height = 700),
                  silent = TRUE), "try-error")
  if (ok) return(paste0(base, ".png"))
  message("no PNG device on this machine: writing PDF instead")
  grDevices::pdf(paste0(base, ".pdf"), width = 10, height = 7)
  paste0(base, ".pdf")
}

written <- character(0)
draw <- function(x, name, main, ...) {
  file <- open_device(file.path(out_dir, name))
  on.exit(grDevices::dev.off())
  plot(x, main = main, ...)
  written <<- c(written, file)
}
pages <- character(0)
page <- function(graph, name, title) {
  pages <<- c(pages, write_html(graph, file.path(out_dir, paste0(name, ".html")), title = title))
}

# The strongest rules: by classical implication intensity, ties broken by the
# entropic index, which separates rules that the intensity puts at 1.
show_rules <- function(rules, n = 12L) {
  top <- rules[order(-rules$classical, -rules$entropic, -rules$confidence), ][seq_len(
    min(n, nrow(rules))), ]
  shown <- data.frame(rule = paste(top$body, "->", top$head),
                      support = round(top$support, 3), conf = round(top$confidence, 3),
                      intensity = round(top$classical, 4), entropic = round(top$entropic, 3),
                      gain = round(top$gain, 3))
  print(shown, row.names = FALSE, right = FALSE)
}

## The Titanic ----------------------------------------------------------------
section("Titanic: 2201 passengers and crew by class, sex, age and survival")
titanic <- as.data.frame(datasets::Titanic)
passengers <- titanic[rep(seq_len(nrow(titanic)), titanic$Freq),
                      c("Class", "Sex", "Age", "Survived")]
rownames(passengers) <- NULL
tab <- sia_table(passengers)
cat(sprintf("%d subjects, %d indicator variables: %s\n", nrow(tab), ncol(tab),
            paste(colnames(tab), collapse = ", ")))

rules <- sia_rules(tab, support = 0.05, threshold = 0.8, max_items = 3)
cat(sprintf("\n%d rules of two or three items (support >= 5%%, implifiance >= 80%%);",
            nrow(rules)), "the strongest:\n")
show_rules(rules)

# Sex as a supplementary category of the tree of class, age and survival: the
# module reports, for every class of the tree, how much each sex contributes.
# The report is asked for with verbose = TRUE and taken from the console with
# capture.output(); only its category lines are shown.
section("Titanic: similarity tree of class, age and survival, with sex as category")
variables <- tab[, attr(tab, "variable") != "Sex"]
sex <- tab[, attr(tab, "variable") == "Sex"]
report <- capture.output(
  sim_titanic <- similarity_tree(variables, categories = sex, typicality = FALSE, verbose = TRUE))
cat(grep("^The (variable|most contributive)", report, value = TRUE), sep = "\n")
print(sim_titanic)

section("Titanic: cohesive hierarchy of all the indicators")
coh_titanic <- cohesive_hierarchy(tab)
print(coh_titanic)

## mtcars ---------------------------------------------------------------------
section("mtcars: numeric columns cut into three intervals by dynamic clouds")
cars <- sia_table(mtcars[, c("mpg", "disp", "hp", "drat", "wt", "qsec")], k = 3L)
cat(sprintf("%d cars, %d interval variables:\n", nrow(cars), ncol(cars)))
print(colnames(cars))

section("mtcars: similarity tree")
sim_cars <- similarity_tree(cars)
print(sim_cars)

section("mtcars: cohesive hierarchy")
coh_cars <- cohesive_hierarchy(cars)
print(coh_cars)
summary(coh_cars)

## Implicative graphs ---------------------------------------------------------
section("Titanic: implicative graph of the indicators (classical intensity)")
graph_titanic <- implicative_graph(tab)
print(graph_titanic)

section("Titanic: implicative graph of the rules (implifiance), bodies of two items as nodes")
graph_rules <- implicative_graph(rules, index = "implifiance", isolated = FALSE)
print(graph_rules, n = 10L)

section("mtcars: implicative graph of the intervals")
graph_cars <- implicative_graph(cars)
print(graph_cars)
summary(graph_cars)

## Plots ----------------------------------------------------------------------
draw(sim_titanic, "titanic-similarity-tree", "Titanic: similarity tree")
draw(coh_titanic, "titanic-cohesive-hierarchy", "Titanic: cohesive hierarchy")
draw(sim_cars, "mtcars-similarity-tree", "mtcars: similarity tree")
draw(coh_cars, "mtcars-cohesive-hierarchy", "mtcars: cohesive hierarchy")
draw(graph_titanic, "titanic-implicative-graph", "Titanic: implicative graph", values = TRUE)
draw(graph_rules, "titanic-rules-graph", "Titanic: implicative graph of the rules")
draw(graph_cars, "mtcars-implicative-graph", "mtcars: implicative graph", values = TRUE)
page(graph_titanic, "titanic-implicative-graph", "Titanic: implicative graph")
page(graph_rules, "titanic-rules-graph", "Titanic: implicative graph of the rules")
page(graph_cars, "mtcars-implicative-graph", "mtcars: implicative graph")

## One page of the whole analysis ---------------------------------------------
# The rules and the graph of all the indicators (the graph on the entropic
# index, which tells apart the pairs that the classical intensity puts at 1),
# the trees of class, age and survival with sex as category.
section("Titanic: the whole analysis on one page")
report_file <- sia_report(
  tab, file.path(out_dir, "titanic-report.html"), title = "Titanic: implicative analysis",
  rules = rules,
  graph = implicative_graph(tab, index = "entropic", thresholds = c(0.95, 0.90, 0.85, 0.80)),
  similarity = sim_titanic,
  hierarchy = cohesive_hierarchy(variables, categories = sex, index = "entropic"))
cat(sprintf("rules, graph, trees and categories in %s\n", report_file))
pages <- c(pages, report_file)

section("Done")
cat(sprintf("%d plots and %d interactive pages written to %s:\n", length(written),
            length(pages), out_dir))
cat(paste0("  ", basename(c(written, pages))), sep = "\n")
cat(sprintf("The analysis took %.1f seconds.\n", proc.time()[["elapsed"]] - started))
cat(sprintf("The report of the Titanic analysis: %s\n", report_file))
