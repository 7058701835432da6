\name{cut_dynamic}
\alias{cut_dynamic}
\title{Cut a numeric vector into intervals by dynamic clouds}
\description{
Sorts the values and cuts them into \code{k} runs of consecutive values by a
one-dimensional k-means (the method of dynamic clouds), computed in the
package's compiled module.
}
\usage{
cut_dynamic(x, k = 3L)
}
\arguments{
  \item{x}{a numeric vector. Missing values take no part in the partition and
    get \code{NA}; infinite values are an error.}
  \item{k}{the number of intervals, a whole number of at least 1.}
}
\details{
The module prints the number of intervals, the number of values and the
bounds of every interval (the "Optimal Parameters") on the process's standard
output; in a terminal session this report appears below the R output.
}
\value{
An integer vector as long as \code{x}: the number (1 to \code{k}) of the
interval of every value. Attribute \code{"bounds"} is a data frame with one
row per interval: \code{interval}, \code{from} and \code{to} (the bounds the
module reports: the smallest and the largest value of its class, \code{NA} for
a class left empty, which can happen when \code{k} exceeds the number of
distinct values) and \code{count}, the number of values in the interval (a
value inside two intervals counts in the later one).
}
\seealso{\code{\link{sia_table}}, which uses it for numeric columns.}
\examples{
cls <- cut_dynamic(mtcars$mpg, 3)
table(cls)
attr(cls, "bounds")
}
\keyword{cluster}
