# Time to build and to draw the implicative graph of 200 variables (target:
# under a second for each), and the size of its interactive page; then the
# build of a graph of 500 variables (target: 0.3 s at most), with the time
# the former search in R takes to hide the same arcs. The tables hold 20
# (then 50) groups of 10 items of graded difficulty, answered by 600 subjects
# whose skills are correlated, so that the graph has long chains, two-way
# pairs, cycles and many arcs that a path implies.
suppressPackageStartupMessages(library(tavex))

median_seconds <- function(f, times = 5L) {
  stats::median(vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], 0))
}

source(file.path("bench", "generate_graph_table.R"))
set.seed(20261222)
tab <- graph_table(20L)

m <- implication_matrix(tab)
from_table <- median_seconds(function() implicative_graph(tab), 3L)
from_matrix <- median_seconds(function() implicative_graph(m))
g <- implicative_graph(m)
png_file <- tempfile(fileext = ".png")
draw <- median_seconds(function() {
  grDevices::png(png_file, width = 2400, height = 1600, type = "cairo")
  plot(g)
  grDevices::dev.off()
})
page_file <- tempfile(fileext = ".html")
page <- median_seconds(function() write_html(g, page_file))
a <- as.data.frame(g)

cat(sprintf("graph of %d variables: %d arcs reach 0.85, %d implied by a path, %d drawn, %d layers\n",
            ncol(tab), nrow(a), sum(a$transitive), sum(a$drawn),
            max(g$nodes$layer, na.rm = TRUE)))
cat(sprintf("build from the implication matrix: %.3f s (target < 1 s)\n", from_matrix))
cat(sprintf("build from the table (the implication matrix included): %.3f s\n", from_table))
cat(sprintf("draw (plot to a 2400 x 1600 PNG): %.3f s (target < 1 s)\n", draw))
cat(sprintf("write the page: %.3f s; page size %.0f kB (script and style %.0f kB)\n", page,
            file.size(page_file) / 1024,
            sum(file.size(file.path(system.file("graph", package = "tavex"),
                                    c("graph.js", "page.html")))) / 1024))

tab <- graph_table(50L)
m <- implication_matrix(tab)
build <- median_seconds(function() implicative_graph(m))
a <- implicative_graph(m)$arcs
ns <- asNamespace("tavex")
in_r <- median_seconds(function() {
  ns$implied_by_paths_in_r(ncol(tab), a$from, a$to, a$value,
                           match(a$threshold, c(0.99, 0.95, 0.90, 0.85)))
}, 1L)
cat(sprintf("graph of %d variables, %d arcs (%d implied by a path): built from its matrix in %.3f s (target <= 0.3 s); the former search in R alone takes %.2f s\n",
            ncol(tab), nrow(a), sum(a$transitive), build, in_r))
