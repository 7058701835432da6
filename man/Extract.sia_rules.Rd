\name{Extract.sia_rules}
\alias{[.sia_rules}
\alias{[.sia_hyperedges}
\alias{rbind.sia_rules}
\alias{merge.sia_rules}
\alias{dplyr_row_slice.sia_rules}
\alias{dplyr_row_slice.sia_hyperedges}
\title{Subsets of rules and hyperedges, through base R and dplyr}
\description{
Rows and columns of the rules of \code{\link{sia_rules}} (and of its
hyperedges) are taken as from any data frame, and the variables of every
body (or hyperedge) follow their rows.
}
\usage{
\method{[}{sia_rules}(x, i, j, drop)
\method{[}{sia_hyperedges}(x, i, j, drop)
\method{rbind}{sia_rules}(..., deparse.level = 1)
\method{merge}{sia_rules}(x, y, ...)
}
\arguments{
  \item{x}{rules (class \code{"sia_rules"}) or hyperedges (class
    \code{"sia_hyperedges"}).}
  \item{i, j, drop}{rows, columns and \code{drop}, as for
    \code{\link[base]{[.data.frame}}.}
  \item{y, ..., deparse.level}{as for \code{\link[base]{merge}} and
    \code{\link[base]{rbind}}.}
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

\code{rbind()} of rules keeps the body items of every part, and
\code{merge()} of rules with a data frame those of every rule merged. When
dplyr is loaded, its \code{filter()}, \code{arrange()}, \code{slice_*()} and
\code{distinct()} take the rows of the body items too; \code{mutate()},
\code{select()} and \code{rename()} keep them.

Verbs that do not know the attribute (dplyr's \code{bind_rows()} and joins, a
conversion to a tibble, or a body text changed by hand) leave it stale or drop
it. The functions that read the body items (\code{\link{implicative_graph}}
first) therefore check every row: where the attribute no longer matches the
row's body text, the items are looked up among the bodies the attribute
holds, or else the text is split at \code{" & "}, which is exact when no
variable name holds \code{" & "}. When one does, the rules carry a key of
every row (attribute \code{"body_keys"}, from the head and the values) that
tells two bodies of the same text apart; a row that none of these recovers is
an error, never a rule with another rule's items. A list column \code{body}
of item vectors is taken as it is.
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
both <- rbind(three, rules[rules$size == 2, ])
identical(attr(both, "body_items")[seq_len(nrow(three))], attr(three, "body_items"))

edges <- sia_rules(tab, support = 0.2, threshold = 0.5, hyperedges = TRUE)
head(attr(edges[edges$size == 2, ], "items"), 3)
}
\keyword{manip}
