\name{cut_dynamic}
\alias{cut_dynamic}
\title{Cut a numeric vector into intervals by dynamic clouds}
\description{
Sorts the values and cuts them into \code{k} runs of consecutive values by a
one-dimensional k-means (the method of dynamic clouds), computed in the
package's compiled module.
}
\usage{
cut_dynamic(x, k = 3L, verbose = FALSE)
}
\arguments{
  \item{x}{a numeric vector. Missing values take no part in the partition and
    get \code{NA}; infinite values are an error.}
  \item{k}{the number of intervals, a whole number of at least 1.}
  \item{verbose}{print the module's report; by default the call prints
    nothing.}
}
\details{
With \code{verbose = TRUE} the module prints the number of intervals, the
number of values and the bounds of every interval (the "Optimal Parameters")
in R's console, where \code{capture.output()} and \code{sink()} capture it.
Ctrl-C stops the iteration between two passes.
}
\value{
An integer vector as long as \code{x}: the number (1 to \code{k}) of the
interval of every value. Attribute \code{"bounds"} is a data frame with one
row per interval: \code{interval}, \code{from} and \code{to} (the smallest and
the largest value the interval holds, \code{NA} for an interval left empty,
which can happen when \code{k} exceeds the number of distinct values) and
\code{count}.
}
\seealso{\code{\link{sia_table}}, which uses it for numeric columns.}
\examples{
cls <- cut_dynamic(mtcars$mpg, 3)
table(cls)
attr(cls, "bounds")
}
\keyword{cluster}
