\name{print.sia_rules}
\alias{print.sia_rules}
\alias{sort.sia_rules}
\title{Print and sort implicative rules}
\description{
\code{print} shows the strongest rules of a \code{\link{sia_rules}} result
first, one line each, cut to the console width; \code{sort} orders the rules
by any of their indices.
}
\usage{
\method{print}{sia_rules}(x, n = 10L, by = NULL, digits = 3L, ...)
\method{sort}{sia_rules}(x, decreasing = TRUE, by = NULL, ...)
}
\arguments{
  \item{x}{a data frame of class \code{"sia_rules"}.}
  \item{n}{how many rules to show.}
  \item{by}{the numeric column to rank by, such as \code{"classical"},
    \code{"entropic"}, \code{"implifiance"}, \code{"confidence"} or
    \code{"gain"}, \code{"inclusion"}, \code{"implication_inclusion"} or
    \code{"implication_index"}; by default the index the run filtered on (its
    \code{filter}), else the implifiance. The strongest rules by the
    implication index are its most negative ones, so they come first. Rules
    whose value is missing come last.}
  \item{digits}{digits after the decimal point of the printed statistics.}
  \item{decreasing}{strongest first (the default) or weakest first.}
  \item{...}{passed on by \code{print} when it prints a plain data frame.}
}
\details{
\code{print} writes the number of rules and their sizes, then the \code{n}
strongest rules as \code{body -> head} with their support, confidence, the
three indices and the sub-rule gain (and the index ranked by when it is one
of the inclusion, implication-inclusion and implication indices), under
short column headers explained below the table, each row named by its row in \code{x}. A rule text too long
for the console ends in \code{...}. A subset that lacks some of these columns
prints as a plain data frame.
}
\value{
\code{print} returns \code{x} invisibly; \code{sort} returns the rules
reordered, still of class \code{"sia_rules"}, with their body items.
}
\seealso{\code{\link{sia_rules}}}
\examples{
tab <- sia_table(mtcars[, c("mpg", "hp", "wt", "am", "vs")], k = 2)
rules <- sia_rules(tab, support = 0.1, threshold = 0.8, max_items = 3)
print(rules, n = 5)
print(rules, n = 5, by = "entropic")
head(sort(rules, by = "classical"), 3)
}
\keyword{print}
