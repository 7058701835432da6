\name{implication_matrix}
\alias{implication_matrix}
\alias{similarity_matrix}
\alias{print.sia_index_matrix}
\alias{as_index_matrix}
\alias{[.sia_index_matrix}
\title{Implication and similarity matrices of the variables}
\description{
Matrices of an index between every two variables of a table: the index of
every rule of two items, computed in compiled code straight from the table,
in threads (option \code{tavex.threads}).
}
\usage{
implication_matrix(data, index = c("classical", "entropic", "implifiance",
                                  "implication_inclusion"),
                   binomial = FALSE, verbose = FALSE)
similarity_matrix(data, verbose = FALSE)
as_index_matrix(x, index = NULL, weights = NULL)
\method{print}{sia_index_matrix}(x, ...)
\method{[}{sia_index_matrix}(x, i, j, ..., drop = TRUE)
}
\arguments{
  \item{data}{the table, as for \code{\link{sia_rules}}.}
  \item{index}{for \code{as_index_matrix}: one string naming the index the
    matrix holds (kept as its \code{"index"} attribute; \code{"similarity"}
    tells \code{\link{implicative_graph}} that it holds no implication), or
    \code{NULL}. Otherwise the implication index: the classical implication intensity,
    the entropic index, the implifiance index or the implication-inclusion
    index (see \code{\link{sia_rules}}). On hundreds or thousands of subjects
    the classical intensity of most related pairs is 1; the
    implication-inclusion index still tells them apart.}
  \item{binomial}{use the binomial model for the classical intensity.}
  \item{x}{a matrix made by \code{implication_matrix} or
    \code{similarity_matrix}; for \code{as_index_matrix}, a square numeric
    matrix of one's own (or a \code{"dist"} object with labels) whose rows
    and columns name the same variables, in the same order.}
  \item{weights}{for \code{as_index_matrix}: one number per variable, the
    weights the trees use to break ties (see \code{\link{similarity_tree}});
    by default those of a matrix of the package, else none (the trees then
    weigh every variable 1).}
  \item{i, j, drop}{as for any matrix.}
  \item{...}{passed to \code{\link{print}} for the values.}
  \item{verbose}{say what is computed; by default the call prints nothing.
    Interactive sessions show a progress bar for long work (option
    \code{tavex.progress}).}
}
\value{
A square matrix of class \code{"sia_index_matrix"}, named by variable in
the order of the columns of \code{data}. The class tells
\code{\link{implicative_graph}} that it holds indices between variables
(a matrix without it is taken for a table of subjects, whatever its shape,
unless it carries an \code{"index"} attribute naming its index); printing
shows the index and the values. In the implication matrix, entry \code{[a, b]} is the index of
the rule \code{a -> b}: the row implies the column. The similarity matrix is
symmetric. Pairs that yield no rule (a variable that never occurs, for
instance) and the diagonal hold 0. Attribute \code{"index"} names the index
and attribute \code{"weights"} holds the occurrence of every variable (the
column sums of \code{data}), the weights that the trees take from the table.
Both matrices are ready for \code{\link{cohesive_hierarchy}} and
\code{\link{similarity_tree}}, which use these weights when they get the
matrix without \code{data} or \code{weights}: the tree of the matrix and its
significant levels are then those of the table. Taking the same variables
as rows and columns (\code{m[v, v]}) keeps the class, the index and the
weights of those variables; any other part of the matrix is plain numbers.

\code{as_index_matrix} marks a matrix of one's own (a correlation recipe,
say) as a matrix of indices between variables, with the same class, so that
the trees and the graph read it as such rather than as a table of subjects.
}
\examples{
tab <- sia_table(mtcars[, c("mpg", "cyl", "am", "vs")], k = 2)
round(implication_matrix(tab), 2)
round(similarity_matrix(tab), 2)
attr(implication_matrix(tab), "weights")
# the same tree, whether from the table or from its matrix
identical(cohesive_hierarchy(tab)$levels,
          cohesive_hierarchy(implication_matrix(tab))$levels)
# a matrix of one's own: similarities from the correlations
similar <- as_index_matrix((cor(mtcars) + 1) / 2, index = "correlation")
similar[c("mpg", "cyl", "disp"), c("mpg", "cyl", "disp")]
plot(similarity_tree(similar))
}
\keyword{multivariate}
