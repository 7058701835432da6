\name{Extract.sia_rules}
\alias{[.sia_rules}
\alias{[.sia_hyperedges}
\title{Subsets of rules and hyperedges}
\description{
Rows and columns of the rules of \code{\link{sia_rules}} (and of its
hyperedges) are taken as from any data frame, and the variables of every
body (or hyperedge) follow their rows.
}
\usage{
\method{[}{sia_rules}(x, i, j, drop)
\method{[}{sia_hyperedges}(x, i, j, drop)
}
\arguments{
  \item{x}{rules (class \code{"sia_rules"}) or hyperedges (class
    \code{"sia_hyperedges"}).}
  \item{i, j, drop}{rows, columns and \code{drop}, as for
    \code{\link[base]{[.data.frame}}.}
}
\details{
The body variables of the rules are kept in attribute \code{"body_items"}
(those of hyperedges in \code{"items"}), a list with one character vector per
row. \code{x[i, ]}, \code{x[i, j]} and everything built on them
(\code{subset()}, \code{head()}, \code{tail()}, \code{sort()},
\code{x[order(...), ]}) take the same rows of that list; \code{x[j]} and
\code{x[, j]} keep it whole. Rules also keep attribute \code{"options"}, so
that \code{print} of a subset still ranks by the index the run filtered on. A result that is no longer a data frame (a single
column with \code{drop = TRUE}) is returned as \code{[.data.frame} returns it.
}
\value{
The selected rows and columns, of the same class as \code{x} while they are a
data frame, with the attribute of body items (or items) of the rows kept.
}
\seealso{\code{\link{sia_rules}}, \code{\link{print.sia_rules}}}
\examples{
tab <- sia_table(mtcars[, c("mpg", "hp", "wt", "am", "vs")], k = 2)
rules <- sia_rules(tab, support = 0.1, threshold = 0.8, max_items = 3)
three <- rules[rules$size == 3, ]
attr(three, "body_items")[1:2]
three$body[1:2]

edges <- sia_rules(tab, support = 0.2, threshold = 0.5, hyperedges = TRUE)
head(attr(edges[edges$size == 2, ], "items"), 3)
}
\keyword{manip}
