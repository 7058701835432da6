\name{implicative_cone}
\alias{implicative_cone}
\title{The implicative cone of a variable}
\description{
What leads to a variable and what it leads to: the variable, every node from
which a path of arcs of the implicative graph leads to it, and every node to
which a path leads from it, each with its strongest path.
}
\usage{
implicative_cone(x, variable, threshold = NULL, depth = Inf, ...)
}
\arguments{
  \item{x}{an implicative graph (\code{\link{implicative_graph}}), or what
    \code{implicative_graph()} takes: the table of the analysis, an
    implication matrix or rules.}
  \item{variable}{the name of a node of the graph (a variable, or the body
    of a rule such as \code{"a & b"}).}
  \item{threshold}{the lowest value of an arc the paths may use; by default
    the graph's lowest threshold. With a graph as \code{x} it cannot be
    lower than that; otherwise the graph is built with it among its
    thresholds.}
  \item{depth}{the largest number of arcs of a path: 1 keeps the nodes that
    imply the variable or that it implies directly.}
  \item{...}{with anything but a graph as \code{x}: arguments of
    \code{\link{implicative_graph}} (\code{thresholds}, \code{index},
    \code{binomial}, \code{variables}, ...).}
}
\details{
The value of a path is the product of the values of its arcs: a chain
\eqn{a \to b \to c} of values 0.95 and 0.9 links \eqn{a} to \eqn{c} with
0.855, as if the implications were independent steps that must all hold.
Every node of the cone gets the strongest path, of at most \code{depth}
arcs, to the variable (if it implies it) and from the variable (if it is
implied by it); of two paths of the same value the one of fewer arcs counts.
Paths use every arc at or above \code{threshold}, also those the drawing of
the graph hides because a path implies them.

A node on a cycle through the variable both implies it and is implied by it;
it stands on the side of its stronger path (with the implied ones when both
are equal). The arcs of the cone are those of the graph that link two nodes
of one side, or the variable and a node; arcs implied by a path are hidden
again, within the cone.
}
\value{
An implicative graph (class \code{"sia_graph"}) of the cone, drawn with the
variable between what implies it (above, one layer per step of the strongest
path) and what it implies (below). Its \code{nodes} have the columns of a
graph and \code{role} (\code{"variable"}, \code{"implying"} or
\code{"implied"}), \code{to_variable} and \code{steps_to} (the value and the
number of arcs of the strongest path to the variable, \code{NA} without
one), \code{from_variable} and \code{steps_from} (the same from the
variable). Its \code{cone} is a list of \code{variable}, \code{threshold} and
\code{depth}. \code{print} lists the nodes by the value of their paths,
\code{plot} draws the variable in a blue box, and \code{write_html} writes
the cone as a page.
}
\seealso{\code{\link{implicative_graph}}, \code{\link{plot.sia_graph}}.}
\examples{
tab <- sia_table(mtcars[, c("mpg", "hp", "wt", "am", "vs")], k = 2)
g <- implicative_graph(tab, thresholds = c(0.95, 0.9, 0.8))
cone <- implicative_cone(g, "vs")
cone
cone$nodes[, c("name", "role", "to_variable", "steps_to", "from_variable", "steps_from")]
plot(cone)
implicative_cone(tab, "am", threshold = 0.9, depth = 1)
}
\keyword{graphs}
