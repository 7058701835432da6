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
\method{plot}{sia_tree}(x, height = c("value", "rank"), col = "black",
     significant_col = "red", main = tree_title(x), ylab = NULL, cex = 0.8,
     legend = TRUE, categories = FALSE, ...)
\method{as.hclust}{sia_tree}(x, ...)
\method{as.dendrogram}{sia_tree}(object, ...)
}
\arguments{
  \item{x, object}{a tree (or its summary for \code{print}).}
  \item{digits}{significant digits of the values shown.}
  \item{height}{where the levels stand: \code{"value"}, at the height of
    their value, or \code{"rank"}, one step per level in the order they were
    formed, level numbers on the left axis and their values on the right. When \code{height} is not given,
    the levels are spaced by rank if their values crowd (half of the gaps
    between neighbouring values under a tenth of an even spacing, as with
    similarities of thousands of subjects, nearly all just below 1), and the
    plot says so.}
  \item{col, significant_col}{colours of the ordinary and of the significant
    levels.}
  \item{main, ylab}{title and axis label; by default the kind of tree and
    the name of its value.}
  \item{cex}{the largest size of the variable names.}
  \item{legend}{add a legend when some level is significant.}
  \item{categories}{write beside every significant level its best category
    and that category's risk: \code{TRUE} for the most contributive one (the
    most typical one when the tree reported only typicality),
    \code{"contribution"} or \code{"typicality"} to choose. The tree must
    have been built with \code{categories}.}
  \item{...}{for \code{plot}, graphical parameters of \code{\link[graphics]{par}}
    (\code{lwd}, \code{col.main}, \code{family}, ...), set for the drawing
    and put back after it (line widths are relative to \code{lwd}); any other
    argument is an error naming it and the closest argument of \code{plot}.
    Passed on to \code{\link[stats]{as.dendrogram}}, ignored by the other
    methods.}
}
\details{
\code{print} shows the tree and its levels, significant levels marked with
\code{*} (and, in the hierarchy, classes that could be oriented either way
with \code{<>}); the tree line and the class of every level are cut to the
console width, ending in \code{...} with the number of variables left out.
\code{summary} gives the number of levels, whether the tree is complete, the
variables never joined and the significant levels, each with its statistics
\code{V} and \code{S} and, when the tree was built with categories, its most
contributive and most typical category with their risks (see
\code{significance} and \code{categories} in \code{\link{similarity_tree}}).

\code{plot} draws with base graphics: the variables along the bottom in tree
order and one junction per level, the first, strongest levels lowest: at the
height of its value on an axis that falls from 1 at the bottom, or at its rank
(see \code{height}). Levels of equal value are drawn as distinct steps, each a
little above the one before. Significant levels are drawn in
\code{significant_col} and thicker. In the hierarchy every class is oriented:
an arrow runs from its left part to its right part, with arrow heads at both
ends for a class that could be read either way. Every variable name is drawn,
smaller than \code{cex} when the names would not fit side by side; when even
the smallest size (0.35) does not fit, a note above the plot gives the device
width they need (\code{png(width = )}, \code{pdf(width = )}). When the levels
leave several classes at the end, those classes are joined by grey dashed
lines under a root above the last level, and a note says that this join is
not formed by the analysis.

\code{as.hclust} and \code{as.dendrogram} work on every tree of two or more
variables; the height of a level is 1 minus its value. For a tree whose levels
leave several classes, the classes are joined under a root placed below the
lowest level (a tenth of the range of the values, at least 0.05, below it);
attribute \code{"joined"} of the result gives the rows of \code{merge} that
are these joins, not formed by the analysis, and the \code{method} of the
hclust object says so (\code{plot} of the hclust object shows it below the
tree). \code{\link[stats]{cutree}} takes the tree itself, or its hclust
object.
}
\value{
\code{plot} returns, invisibly, the layout: a data frame of the junctions
(\code{x}, \code{y}, the positions of their two parts, and \code{formed},
\code{FALSE} for the joins of the classes left at the end), the height of the
bottom line, the position of every variable and the spacing used
(\code{mode}: \code{"value"} or \code{"rank"}). \code{summary} returns an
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
plot(ch, height = "rank")
st <- similarity_tree(tab)
plot(as.dendrogram(st))
cutree(st, k = 3)
attr(as.hclust(st), "joined")
sc <- similarity_tree(tab, categories = data.frame(gear = factor(mtcars$gear)))
plot(sc, categories = TRUE)
}
\keyword{hplot}
