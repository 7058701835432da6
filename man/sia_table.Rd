\name{sia_table}
\alias{sia_table}
\title{Build the table of an analysis from a data frame}
\description{
Turns the columns of a data frame into the variables of an implicative
analysis: one column of values between 0 and 1 per variable, one row per
subject.
}
\usage{
sia_table(x, k = 3L, cut = c("auto", "always"), na = c("fail", "drop", "absent"),
          levels = 7L, verbose = FALSE)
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
    with a missing value in any column; \code{"absent"} keeps every subject
    and counts a missing answer as an absent item: the subject gets 0 in a
    logical or 0..1 column and in every indicator of a factor, character or
    cut column.}
  \item{levels}{numeric columns that would be cut and hold only whole
    numbers, with at most \code{levels} distinct values (answers on a scale
    of 1 to 5, a number of children), become one indicator per value, named
    \code{column=value}, instead of being cut into intervals. 0 cuts them
    all.}
  \item{verbose}{print the report of every dynamic cloud cut, each under a
    line naming its column. Nothing is printed otherwise.}
}
\details{
\itemize{
  \item Logical columns become 0/1 columns under their own name.
  \item Factor and character columns become one 0/1 indicator per level,
    named \code{column=level}. The levels of a factor are taken as declared
    (an unused level gives a column of zeros); those of a character column
    are its sorted distinct values.
  \item Numeric columns whose values all lie in 0..1 are kept as degrees of
    membership (with \code{cut = "auto"}).
  \item Other numeric columns of whole numbers with at most \code{levels}
    distinct values give one indicator per value, \code{column=value}.
  \item The remaining numeric columns are cut into \code{k} intervals by
    \code{\link{cut_dynamic}}, and every interval that holds a value gives an
    indicator named after the smallest and the largest value it holds, in
    brackets: \code{column=[from,to]}, or \code{column=[value]} for an interval
    of one value. The bounds get as many significant digits (four at least)
    as it takes to tell every bound from the others, so that intervals
    \code{[1.00001]} and \code{[1.00002,1.00003]} keep these names.
}
Other column types (dates, complex numbers, lists) are an error, and so are
infinite values and two columns that give the same variable name (a factor
\code{a} with level \code{b} beside a column named \code{a=b}), and a numeric
column without any value. With \code{na = "drop"}, the decision to cut or keep
a numeric column is made on the subjects that remain; with \code{na =
"absent"}, on the values present.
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

cars <- sia_table(mtcars[, c("mpg", "hp", "am", "cyl")], k = 2)
colnames(cars)      # cyl: one indicator per number of cylinders

# a survey with unanswered questions: nobody is lost
answers <- data.frame(q1 = c(1, 5, NA, 3), q2 = factor(c("y", NA, "n", "y")))
sia_table(answers, na = "absent")

# the report of a cut, under the name of its column
invisible(sia_table(data.frame(height = c(150, 162, 171, 183, 190.5)),
                    verbose = TRUE))
}
\keyword{manip}
