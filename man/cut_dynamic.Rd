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
  \item{x}{a plain numeric vector (not a factor, a date or another classed
    object). Missing values (\code{NA}, \code{NaN}) take no part in the
    partition and get \code{NA}; infinite values are an error, and so is a
    vector without any value that is not missing.}
  \item{k}{the number of intervals, a whole number of at least 1.}
  \item{verbose}{print the module's report; by default the call prints
    nothing.}
}
\details{
The partition starts from \code{k} classes of equal count along the sorted
values and then alternates two steps until a pass leaves the total squared
distance of the values to the centres of their classes unchanged: the centre of every
class is its mean, and every value moves to the class of the nearest centre.
Each class remains a run of consecutive sorted values, so the classes are
intervals.

With \code{verbose = TRUE} the module prints the number of intervals, the
number of values and the bounds of every interval (the "Optimal Parameters")
in R's console, where \code{capture.output()} and \code{sink()} capture it.
Ctrl-C stops the iteration between two passes.
}
\value{
An integer vector as long as \code{x}: the number (1 to \code{k}) of the
interval of every value, \code{NA} for a missing value. Attribute
\code{"bounds"} is a data frame with one row per interval: \code{interval},
\code{from} and \code{to} (the bounds the module reports: the smallest and the
largest value of its class) and \code{count}, the number of values in the
interval (a value inside two intervals counts in the later one). An interval
can be left empty, with \code{NA} bounds and count 0: when \code{k} exceeds
the number of distinct values, and also with repeated values, which can leave
a class without any value.
}
\seealso{\code{\link{sia_table}}, which uses it for numeric columns.}
\examples{
cls <- cut_dynamic(mtcars$mpg, 3)
table(cls)
attr(cls, "bounds")

# missing values keep their place
cut_dynamic(c(1, 2, NA, 10, 11), k = 2)
}
\keyword{cluster}
