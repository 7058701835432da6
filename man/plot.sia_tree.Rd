\name{plot.sia_tree}
\alias{plot.sia_tree}
\alias{print.sia_tree}
\alias{summary.sia_tree}
\alias{print.summary.sia_tree}
\alias{as.hclust.sia_tree}
\alias{as.dendrogram.sia_tree}
\title{Show, draw and convert a tree}
\description{
Methods for the trees made by \code{\link{similarity_tree}} and
\code{\link{cohesive_hierarchy}}.
}
\usage{
\method{print}{sia_tree}(x, digits = 4L, ...)
\method{summary}{sia_tree}(object, ...)
\method{print}{summary.sia_tree}(x, digits = 4L, ...)
\method{plot}{sia_tree}(x, col = "black", significant_col = "red",
     main = tree_title(x), ylab = NULL, cex = 0.8, legend = TRUE, ...)
\method{as.hclust}{sia_tree}(x, ...)
\method{as.dendrogram}{sia_tree}(object, ...)
}
\arguments{
  \item{x, object}{a tree (or its summary for \code{print}).}
  \item{digits}{significant digits of the values shown.}
  \item{col, significant_col}{colours of the ordinary and of the significant
    levels.}
  \item{main, ylab}{title and axis label; by default the kind of tree and
    the name of its value.}
  \item{cex}{size of the variable names and of the legend.}
  \item{legend}{add a legend when some level is significant.}
  \item{...}{ignored, or passed on to \code{\link[stats]{as.dendrogram}}.}
}
\details{
\code{print} shows the tree and its levels, significant levels marked with
\code{*} (and, in the hierarchy, classes that could be oriented either way
with \code{<>}); \code{summary} gives the number of levels, whether the tree
is complete, the variables never joined and the significant levels, each
with its statistics \code{V} and \code{S} and, when the tree was built with
categories, its most contributive and most typical category with their risks
(see \code{significance} and \code{categories} in
\code{\link{similarity_tree}}).

\code{plot} draws with base graphics: the variables along the bottom in tree
order and one junction per level at the height of its value, on an axis that
rises from 1 (or the largest value) at the bottom to the smallest value at
the top, so that the first, strongest levels sit lowest. Significant levels
are drawn in \code{significant_col} and thicker. In the hierarchy every class
is oriented: an arrow runs from its left part to its right part, with arrow
heads at both ends for a class that could be read either way.

\code{as.hclust} and \code{as.dendrogram} need a complete tree (one class
holding every variable, \eqn{n - 1} levels); the height of a level is 1 minus
its value.
}
\value{
\code{plot} returns, invisibly, the layout: a data frame of the junctions
(\code{x}, \code{y} and the positions of their two parts), the height of the
bottom line and the position of every variable. \code{summary} returns an
object of class \code{"summary.sia_tree"}, whose \code{significant} element
is a data frame of the significant levels (\code{level}, \code{value},
\code{class}, \code{S}, \code{V}, \code{most_significant},
\code{contribution}, \code{contribution_risk}, \code{typicality},
\code{typicality_risk}; the category columns are \code{NA} without
categories); \code{as.hclust} an
\code{\link[stats]{hclust}} object.
}
\examples{
tab <- sia_table(mtcars[, c("mpg", "cyl", "hp", "wt", "am", "vs")], k = 2)
ch <- cohesive_hierarchy(tab)
print(ch)
plot(ch)
st <- similarity_tree(tab)
if (nrow(st$levels) == ncol(tab) - 1) plot(as.dendrogram(st))
}
\keyword{hplot}
