\name{implication_matrix}
\alias{implication_matrix}
\alias{similarity_matrix}
\title{Implication and similarity matrices of the variables}
\description{
Matrices of an index between every two variables of a table, computed with
the rule miner from all the rules of two items.
}
\usage{
implication_matrix(data, index = c("classical", "entropic", "implifiance"),
                   binomial = FALSE, verbose = FALSE)
similarity_matrix(data, verbose = FALSE)
}
\arguments{
  \item{data}{the table, as for \code{\link{sia_rules}}.}
  \item{index}{the implication index: the classical implication intensity,
    the entropic index or the implifiance index.}
  \item{binomial}{use the binomial model for the classical intensity.}
  \item{verbose}{show the command line given to the miner and its progress
    messages; by default the call prints nothing.}
}
\value{
A square matrix named by variable in the order of the columns of
\code{data}. In the implication matrix, entry \code{[a, b]} is the index of
the rule \code{a -> b}: the row implies the column. The similarity matrix is
symmetric. Pairs that yield no rule (a variable that never occurs, for
instance) and the diagonal hold 0. Attribute \code{"index"} names the index.
Both are ready for \code{\link{cohesive_hierarchy}} and
\code{\link{similarity_tree}}.
}
\examples{
tab <- sia_table(mtcars[, c("mpg", "cyl", "am", "vs")], k = 2)
round(implication_matrix(tab), 2)
round(similarity_matrix(tab), 2)
}
\keyword{multivariate}
