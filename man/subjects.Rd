\name{subjects}
\alias{subjects}
\alias{as.data.frame.sia_tree}
\title{Subjects and categories of the classes of a tree}
\description{
The subjects who stand behind every class of a tree, with their contribution
to it and their typicality of it, and the supplementary categories of every
class as a table.
}
\usage{
subjects(tree)
\method{as.data.frame}{sia_tree}(x, row.names = NULL, optional = FALSE,
      what = c("levels", "categories", "subjects", "significance"),
      wide = FALSE,
      value = c("risk", "risk_exact", "t", "N", "expected", "p"),
      mode = c("contribution", "typicality"), ...)
}
\arguments{
  \item{tree, x}{a tree made by \code{\link{similarity_tree}} or
    \code{\link{cohesive_hierarchy}}; for \code{subjects()}, built with
    \code{subjects = TRUE} (the default with \code{categories}).}
  \item{row.names}{row names of the result, or \code{NULL}.}
  \item{optional}{ignored.}
  \item{what}{which table: the levels, the category lines, the subjects'
    scores or the significant-level figures.}
  \item{wide}{(categories) one row per level and mode and one column per
    category, instead of one row per level, mode and category.}
  \item{value}{(wide categories) what the category columns hold: the
    \code{risk}, \code{risk_exact} (the exact binomial tail, see
    \code{\link{similarity_tree}}), \code{t} (the category's subjects in
    the optimal group), \code{N} (its subjects in all), \code{expected}
    (\eqn{N p}) or \code{p} (the group's share of the subjects).}
  \item{mode}{(wide categories) the modes to keep; by default those the tree
    reported.}
  \item{...}{ignored.}
}
\details{
For the class formed at every level, every subject gets a contribution and a
typicality score from its values on the generic pairs of the merges inside
the class (the two variables, one of each part, with the strongest link),
and the subjects of the highest scores make up the optimal group: see the
vignette, section "Categories that typify a class", for the formulas. These
are the figures the category report of \code{verbose = TRUE} rests on: the
members of each group are those it prints under "Optimal group", and a
category's risk is computed from its count \code{t} inside the group of the
mode.
}
\value{
\code{subjects()}: a data frame with one row per level and subject (levels
in order, subjects in the order of the table): \code{level}, \code{class}
(the class formed at the level), \code{subject} (the row name of the table),
\code{contribution} and \code{typicality} (the two scores, in 0..1, 1 for a
subject that has every generic pair of the class, or that is as typical as a
subject can be), \code{in_group} (the subject is in the optimal group of the
contribution) and \code{in_typical_group} (in that of the typicality).

\code{as.data.frame()}: the table asked for; the wide category table has the
columns \code{level}, \code{mode}, \code{group_size}, one column per category
and \code{class}.
}
\examples{
tab <- sia_table(mtcars[, c("mpg", "cyl", "hp", "wt", "am", "vs")], k = 2)
cats <- data.frame(gear = factor(mtcars$gear))
st <- similarity_tree(tab, categories = cats)
s <- subjects(st)
# the cars behind the class of the first significant level
subset(s, level == st$significant[1] & in_group, c(subject, contribution))
as.data.frame(st, what = "categories", wide = TRUE, mode = "contribution")
as.data.frame(st, what = "categories", wide = TRUE, value = "t")
}
\keyword{cluster}
