\name{sia_table}
\alias{sia_table}
\title{Build the table of an analysis from a data frame}
\description{
Turns the columns of a data frame (or a table of counts) into the
variables of an implicative analysis: one column of values between 0 and 1
per variable, one row per subject.
}
\usage{
sia_table(x, k = 3L, cut = c("auto", "always"), na = c("fail", "drop", "absent"),
          levels = 7L, freq = NULL, ordered = c("indicators", "cumulative", "modal"),
          bounds = NULL, verbose = FALSE)
}
\arguments{
  \item{x}{a data frame, a matrix taken column by column, or a
    \code{table} of counts (from \code{table()}, \code{xtabs()}, or a data
    set such as \code{HairEyeColor}), whose cells become that many subjects
    of the cell's levels.}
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
  \item{freq}{counts of subjects: the name of a column of \code{x} holding
    whole counts of 0 or more (such as the \code{Freq} column of
    \code{as.data.frame(HairEyeColor)}), or one count per row. Every row
    becomes that many subjects (row names \code{r}, \code{r.1}, ...), a row
    counted 0 times none; the counts are not a variable. Non-whole, negative or
    missing counts are an error.}
  \item{ordered}{the coding of ordered answers: ordered factors, and numeric
    columns of whole numbers with at most \code{levels} distinct values
    (answers 1 to 5). \code{"indicators"}: one indicator per level,
    \code{column=level}. \code{"cumulative"}: one indicator "at least this
    level" per level after the first, \code{column>=level}, so that a
    subject of level k has the first k - 1 of them. \code{"modal"}: one
    column under the column's name holding the degree (k - 1) / (K - 1) in
    0..1 of an answer of level k among K levels (the factor's levels, or the
    distinct values of a whole-number column: make it an ordered factor to
    fix the scale). One choice for all such columns (others are left as they
    are), or a vector named by column, \code{c(alcohol = "cumulative")}, each
    of which must be an ordered factor or such a numeric column.}
  \item{bounds}{intervals to cut numeric columns by instead of dynamic
    clouds: attribute \code{"bounds"} of an earlier table, or a part of it (a
    list named by column of data frames with columns \code{from} and
    \code{to}). A value goes to the interval that holds it, one between two
    intervals to the nearer, one beyond the outer bounds to the outer
    interval, and the indicators get the names the intervals had, so that
    other data of the same variables (the categories of the same subjects,
    say) are cut alike.}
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
holds the row names of the subjects left out. Attribute \code{"bounds"},
when a column was cut into intervals, is a list named by column of data
frames with the \code{from} and \code{to} of every interval kept, which
\code{bounds =} takes back.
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

# counts: a table, or a data frame with a column of counts
hair <- sia_table(HairEyeColor)
dim(hair)
identical(hair, sia_table(as.data.frame(HairEyeColor), freq = "Freq"))

# ordered answers: at least this level, or a degree in 0..1
drinks <- data.frame(alcohol = factor(c("0", "1-39", "40-79", "80-119", "40-79"),
                                      levels = c("0", "1-39", "40-79", "80-119"),
                                      ordered = TRUE),
                     score = c(1, 5, 3, 4, 2))
sia_table(drinks, ordered = "cumulative")
sia_table(drinks, ordered = "modal")

# the same intervals for other subjects
cuts <- attr(sia_table(mtcars["hp"], k = 3), "bounds")
cuts
sia_table(data.frame(hp = c(60, 140, 300)), bounds = cuts)

# the report of a cut, under the name of its column
invisible(sia_table(data.frame(height = c(150, 162, 171, 183, 190.5)),
                    verbose = TRUE))
}
\keyword{manip}
