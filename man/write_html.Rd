\name{write_html}
\alias{write_html}
\title{Interactive page of an implicative graph}
\description{
Writes an implicative graph as one self-contained HTML file, with the layout
of \code{\link[=plot.sia_graph]{plot}}. The drawing fills the window and
has buttons that show only the arcs reaching a threshold; the wheel zooms, a
drag of the background pans and \emph{Fit} shows the whole graph; nodes can
be dragged (their arcs follow); a click on a node highlights its cone (the
nodes from which a path of shown arcs leads to it, and those it leads to),
a click on the background clears it; an arc's values show when the pointer
is on it, with the categories the arc carries when the graph has them, and
\emph{every value} writes them all; \emph{SVG} and \emph{PNG} save the
current view (threshold, positions, zoom, values and cone as shown), the PNG
at the size of the view. The page needs nothing but a browser: its data,
style and script are all inside it.
}
\usage{
write_html(graph, file, title = NULL, digits = 3L)
}
\arguments{
  \item{graph}{an implicative graph (\code{\link{implicative_graph}}).}
  \item{file}{the file to write, in an existing folder. A page already there
    is replaced whole and keeps its permissions; a symbolic link is followed
    (the link stays, the file it names gets the page), and a device or a FIFO
    is written into.}
  \item{title}{the page's title; by default it names the index (and the
    variable of a cone, see \code{\link{implicative_cone}}).}
  \item{digits}{decimal places of the values shown.}
}
\details{
The page is written to a temporary file beside the file finally named, then
renamed over it, so that a failed write (a full disk, a read-only folder)
is an error naming \code{file} and leaves the old page as it was, with no
temporary file behind. The package writes every file this way. Names and
the title go into the page as data, never as markup, and are shown as
written, also when they look like parts of the page's template.

The threshold shown first is the lowest; a URL ending in
\code{#threshold=0.95} opens the page at that threshold, and the buttons
write the one chosen there. Dragged positions are written there too
(\code{pos=}), so a reload, a bookmark or a shared link shows the same
drawing; \emph{Reset} puts the nodes back. \code{\link{sia_report}} shows
the same graph in the page of a whole analysis.
}
\value{The normalized path of the file, invisibly.}
\seealso{\code{\link{implicative_graph}}, \code{\link{sia_report}}}
\examples{
m <- matrix(0, 3, 3, dimnames = rep(list(c("a", "b", "c")), 2))
m["a", "b"] <- 0.995; m["b", "c"] <- 0.96; m["c", "b"] <- 0.92
m <- structure(m, index = "classical")  # values of the classical index
page <- write_html(implicative_graph(m), tempfile(fileext = ".html"))
file.size(page)
}
\keyword{hplot}
