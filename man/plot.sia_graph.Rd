\name{plot.sia_graph}
\alias{plot.sia_graph}
\alias{print.sia_graph}
\alias{summary.sia_graph}
\alias{print.summary.sia_graph}
\alias{as.data.frame.sia_graph}
\alias{as.igraph.sia_graph}
\title{Draw, show and convert an implicative graph}
\description{
Methods for the graphs made by \code{\link{implicative_graph}}.
}
\usage{
\method{plot}{sia_graph}(x, threshold = min(x$thresholds), values = FALSE,
     col = NULL, lty = NULL, cex = 0.8, main = NULL, legend = TRUE,
     digits = 2L, categories = FALSE, ...)
\method{print}{sia_graph}(x, n = 20L, digits = 4L, ...)
\method{summary}{sia_graph}(object, ...)
\method{print}{summary.sia_graph}(x, ...)
\method{as.data.frame}{sia_graph}(x, row.names = NULL, optional = FALSE,
     what = c("arcs", "nodes"), ...)
\method{as.igraph}{sia_graph}(x, ...)
}
\arguments{
  \item{x, object}{an implicative graph (or its summary for \code{print}).}
  \item{threshold}{draw only the arcs reaching this threshold, on the same
    layout: a value in 0..1 not above the graph's highest threshold (any
    other is an error saying so).}
  \item{values}{write every arc's value on it (both values, the stronger
    direction's first, on a two-headed arc).}
  \item{col, lty}{colours and line types of the thresholds, strongest first,
    one per threshold. By default red, blue, green and grey, solid, dashed,
    dot-dashed and dotted.}
  \item{cex}{the largest size of the node labels; they shrink when the
    drawing is crowded so that none overlaps another.}
  \item{main}{title; by default it names the index.}
  \item{legend}{add a legend of the thresholds under the drawing.}
  \item{digits}{decimal places of the values written on the arcs (plot) or
    printed (print).}
  \item{categories}{write on every arc its category and that category's risk
    (after its value with \code{values = TRUE}); the graph must have been
    built with \code{categories} (see \code{\link{implicative_graph}}).}
  \item{n}{the number of arcs printed, strongest first.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}};
    \code{row.names} replaces the row names.}
  \item{what}{the arcs (with the node names in \code{from} and \code{to},
    \code{drawn}, and the category columns when the graph has them) or the
    nodes.}
  \item{...}{for \code{plot}, graphical parameters of
    \code{\link[graphics]{par}} (\code{lwd}, \code{col.main}, \code{family},
    ...), set for the drawing and put back after it (arc widths are relative
    to \code{lwd}); any other argument is an error naming it and the closest
    argument of \code{plot}. Not used by the other methods.}
}
\details{
The drawing follows the layout of the graph: layers from the top, every arc
a smooth curve through its bend points, in the colour and line type of the
threshold it reaches. A two-way pair is one curve with a head at each end,
each head in the colour of its own direction and the curve in that of the
weaker one. Bodies of several items have a tinted box, isolated nodes a grey
one in the row under the graph. In a cone (\code{\link{implicative_cone}})
the variable has a blue box and the title names it.

\code{as.igraph()} (generic of \pkg{igraph}, call it as
\code{igraph::as.igraph(g)}) gives a directed \pkg{igraph} graph of all the
arcs, those implied by a path included (edge attribute \code{transitive}),
with the node table as vertex attributes.
}
\value{
\code{plot} and \code{print} return \code{x} invisibly; \code{summary} an
object of class \code{"summary.sia_graph"} with the counts of nodes, arcs,
implied arcs, two-way pairs and isolated nodes, a table of the arcs by
threshold and the nodes implying and implied most;
\code{as.data.frame} a data frame; \code{as.igraph} an \code{igraph} graph.
}
\seealso{\code{\link{implicative_graph}}, \code{\link{write_html}}}
\examples{
m <- matrix(0, 4, 4, dimnames = rep(list(c("a", "b", "c", "d")), 2))
m["a", "b"] <- 0.995; m["b", "c"] <- 0.96; m["a", "c"] <- 0.93
m["c", "d"] <- 0.97; m["d", "c"] <- 0.91
g <- implicative_graph(structure(m, index = "classical"))
g
summary(g)
plot(g, values = TRUE)
plot(g, threshold = 0.95)
as.data.frame(g)
igraph::as.igraph(g)
}
\keyword{hplot}
