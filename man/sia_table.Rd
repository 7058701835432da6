\name{sia_table}
\alias{sia_table}
\title{Build the table of an analysis from a data frame}
\description{
Turns the columns of a data frame into the variables of an implicative
analysis: one column of values between 0 and 1 per variable, one row per
subject.
}
\usage{
sia_table(x, k = 3L, cut = c("auto", "always"), na = c("fail", "drop"))
}
\arguments{
  \item{x}{a data frame, or a matrix taken column by column.}
  \item{k}{the number of intervals of a numeric column that is cut: one
    number for all, or a vector named by column (columns it does not name
    get 3).}
  \item{cut}{\code{"auto"} cuts the numeric columns whose values do not all
    lie in 0..1 and keeps the others as values; \code{"always"} cuts every
    numeric column.}
  \item{na}{what to do with missing values: \code{"fail"} stops with an error
    naming the columns that hold them; \code{"drop"} leaves out every subject
    with a missing value in any column.}
}
\details{
\itemize{
  \item Logical columns become 0/1 columns under their own name.
  \item Factor and character columns become one 0/1 indicator per level,
    named \code{column=level}. The levels of a factor are taken as declared
    (an unused level gives a column of zeros); those of a character column
    are its sorted distinct values.
  \item Numeric columns whose values all lie in 0..1 are kept as degrees of
    membership (with \code{cut = "auto"}). Other numeric columns are cut into
    \code{k} intervals by \code{\link{cut_dynamic}}, and every interval that
    holds a value gives an indicator named after its bounds,
    \code{column=[from,to]}: the smallest and the largest value it holds, to
    four significant digits (\code{column=value} for an interval of one
    value).
}
Other column types (dates, complex numbers, lists) are an error, and so are
infinite values and two columns that give the same variable name (a factor
\code{a} with level \code{b} beside a column named \code{a=b}). With \code{na = "drop"}, the decision to cut or keep a
numeric column is made on the subjects that remain.
}
\value{
A double matrix, subjects by variables, with the subjects' row names (their
numbers when \code{x} has none). Attribute \code{"variable"} gives the source
column of every column; with \code{na = "drop"}, attribute \code{"dropped"}
holds the row names of the subjects left out.
}
\seealso{\code{\link{sia_rules}}, \code{\link{similarity_tree}}}
\examples{
df <- data.frame(smoker = c(TRUE, FALSE, TRUE, FALSE),
                 sex = factor(c("f", "m", "m", "f")),
                 share = c(0.2, 0.5, 1, 0))
sia_table(df)

cars <- sia_table(mtcars[, c("mpg", "hp", "am")], k = 2)
colnames(cars)
}
\keyword{manip}
