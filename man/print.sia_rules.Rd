\name{print.sia_rules}
\alias{print.sia_rules}
\alias{sort.sia_rules}
\alias{str.sia_rules}
\alias{str.sia_hyperedges}
\title{Print, sort and str of implicative rules}
\description{
\code{print} shows the rules of a \code{\link{sia_rules}} result in the
order they have, one line each, cut to the console width; \code{sort} ranks
them by any of their indices, strongest first; \code{str} shows their
columns, and the attributes in one line each.
}
\usage{
\method{print}{sia_rules}(x, n = 10L, by = NULL, digits = 3L, ...)
\method{sort}{sia_rules}(x, decreasing = TRUE, by = NULL, ...)
\method{str}{sia_rules}(object, ...)
\method{str}{sia_hyperedges}(object, ...)
}
\arguments{
  \item{x, object}{a data frame of class \code{"sia_rules"} (or, for
    \code{str}, \code{"sia_hyperedges"}).}
  \item{n}{how many rules to show: a whole number, or \code{Inf} for all.}
  \item{by}{for \code{sort}, the numeric column to rank by, such as \code{"classical"},
    \code{"entropic"}, \code{"implifiance"}, \code{"confidence"} or
    \code{"gain"}, \code{"inclusion"}, \code{"implication_inclusion"} or
    \code{"implication_index"}; by default the index the run filtered on (its
    \code{filter}), else the implifiance. The strongest rules by the
    implication index are its most negative ones, so they come first. Rules
    whose value is missing come last. For \code{print}, \code{by} is a
    shortcut of \code{print(sort(x, by = by))}; without it the rows are
    printed in their order.}
  \item{digits}{digits after the decimal point of the printed statistics.}
  \item{decreasing}{strongest first (the default) or weakest first.}
  \item{...}{passed on by \code{print} when it prints a plain data frame,
    and by \code{str} to \code{\link[utils]{str}}.}
}
\details{
\code{print} writes the number of rules and their sizes, then the first
\code{n} rules in the order of \code{x} (so after \code{sort()},
\code{x[order(...), ]} or dplyr's \code{arrange()}, in that order) as
\code{body -> head} with their support, confidence, the three indices and
the sub-rule gain (and the index of the run's filter, or the one ranked by,
when it is one of the inclusion, implication-inclusion and implication
indices), under short column headers explained below the table, each row
named by its row name in \code{x}. A rule text too long for the console is
shortened in its body, ending in \code{...}, so that the head stays whole; on
a console too narrow for a head and the numbers, the numbers wrap below. A
subset that lacks some of these columns prints as a plain data frame.
}
\value{
\code{print} returns \code{x} invisibly; \code{sort} returns the rules
reordered, still of class \code{"sia_rules"}, with their body items.
}
\seealso{\code{\link{sia_rules}}}
\examples{
tab <- sia_table(mtcars[, c("mpg", "hp", "wt", "am", "vs")], k = 2)
rules <- sia_rules(tab, support = 0.1, threshold = 0.8, max_items = 3)
print(rules, n = 5)                # the miner's order
print(sort(rules), n = 5)          # the strongest first
print(rules, n = 5, by = "entropic")
str(rules)
head(sort(rules, by = "classical"), 3)
}
\keyword{print}
