\name{similarity_tree}
\alias{similarity_tree}
\alias{cohesive_hierarchy}
\alias{sia_tree}
\title{Similarity tree and cohesive hierarchy of the variables}
\description{
Classify the variables of a table: the similarity tree joins at each level the
two classes with the strongest link; the cohesive hierarchy joins the ordered
pair of classes whose union is most cohesive, so that its classes are oriented
(the left part implies the right part). The significant levels of both trees
are marked.
}
\usage{
similarity_tree(x, data = NULL, categories = NULL, weights = NULL,
                index = c("similarity", "normalized"),
                contribution = !is.null(categories),
                typicality = !is.null(categories),
                subjects = !is.null(categories), verbose = FALSE)
cohesive_hierarchy(x, data = NULL, categories = NULL, weights = NULL,
                   index = c("classical", "entropic", "implifiance",
                             "implication_inclusion"),
                   binomial = FALSE, contribution = !is.null(categories),
                   typicality = !is.null(categories),
                   subjects = !is.null(categories), min_cohesion = 0,
                   verbose = FALSE)
}
\arguments{
  \item{x}{either the table of the analysis (as for \code{\link{sia_rules}}),
    from which the matrix is computed with \code{\link{similarity_matrix}} or
    \code{\link{implication_matrix}}, or such a matrix itself: what those
    functions return, or a square numeric matrix of one's own whose row and
    column names are the variables, marked by \code{\link{as_index_matrix}}
    (or carrying an attribute \code{"index"} naming its index). A matrix
    without that mark is a table of subjects, whatever its shape; a plain
    square matrix whose rows are named like its columns is read as a table
    with a warning of class \code{"tavex_unmarked_matrix"}.}
  \item{data}{with a matrix as \code{x}: the table, needed for
    \code{categories}.}
  \item{categories}{supplementary variables: a 0..1 matrix (or a data frame,
    prepared by \code{\link{sia_table}}) with one row per subject of the
    table. When both the table and \code{categories} name their rows, the
    rows are matched by name (they may come in another order, and rows of
    subjects the table lacks are left out); otherwise by position. For every
    class the module then reports which categories
    contribute most to it or are most typical of it, with their risks.}
  \item{weights}{one number per variable, used to break ties between equal
    index values; by default the occurrence of each variable (the column sums
    of the table), the \code{"weights"} attribute of a matrix made by
    \code{\link{implication_matrix}} or \code{\link{similarity_matrix}}, or 1
    for another matrix without a table.}
  \item{index}{for the similarity tree, the similarity: \code{"similarity"},
    the classical similarity of \code{\link{similarity_matrix}}, or
    \code{"normalized"}, which orders the pairs on a scale that does not
    saturate (see Details); it needs the table as \code{x}. For the
    hierarchy, the implication index, see \code{\link{implication_matrix}};
    the implication-inclusion index keeps the hierarchy of a large sample
    apart where the classical intensity is 1 for most pairs.}
  \item{binomial}{the binomial model of the classical intensity, see
    \code{\link{implication_matrix}}.}
  \item{contribution, typicality}{report the contributive and the typical
    categories.}
  \item{subjects}{keep the contribution and the typicality of every subject
    to the class of every level, and the members of every optimal group (see
    \code{\link{subjects}}). They need the data table but no category; both
    modes are scored whatever \code{contribution} and \code{typicality}
    say. A tree of \eqn{L} levels and \eqn{n} subjects keeps \eqn{L n}
    rows.}
  \item{min_cohesion}{a number in 0..1: the hierarchy stops joining classes
    as soon as the most cohesive union left has a cohesion below it. The
    significant levels and the categories are then those of the levels kept,
    and the tree's \code{stop} says where it stopped. 0, the default, joins
    classes while some union has a cohesion above 0.}
  \item{verbose}{let the module print its reports: its progress, the details
    of the significant levels and the categories. By default the call prints
    nothing.}
}
\details{
\strong{Large samples.} The classical similarity is the normal law of
\eqn{z = (n_{ab} - n_a n_b / n) / \sqrt{n_a n_b / n}}, and on hundreds or
thousands of subjects \eqn{z} is so large for related pairs that the law
(in single precision) gives exactly 1. A class similarity of 1 stays 1
whatever the sizes of the classes, so the exponent that holds large classes
back does nothing: the tree joins the tied pairs by the weights and the order
of the columns, often into one growing chain. With \code{index =
"normalized"} the statistic \eqn{z} of every pair is centred and reduced over
all pairs of distinct variables before the normal law, computed in double
precision: the order of the pairs is that of \eqn{z}, the strongest links
stay below 1, and the tree keeps its shape. Pairs with a variable that never
occurs get 0.

When a quarter or more of the level values of a tree (and three at least)
print as 1 or tie at their largest value, the call warns once, with a
condition of class \code{"tavex_saturation"} that names the index that
discriminates (\code{index = "normalized"} for the similarity tree,
\code{index = "implication_inclusion"} for the hierarchy); \code{print} and
\code{summary} repeat it as a note. \code{suppressWarnings(...,
classes = "tavex_saturation")} silences it alone.

With \code{verbose = TRUE} the module prints its reports in R's console, where
\code{capture.output()}, \code{sink()} and knitr capture them.

In an interactive session a call that runs longer than a few seconds shows
its progress in a progress bar of the \pkg{cli} package (after cli's option
\code{cli.progress_show_after}, 2 seconds by default);
\code{options(tavex.progress = FALSE)} turns the bars off, and
\code{options(tavex.progress = TRUE)} shows them in batch runs too. Ctrl-C
stops a call within about a second and leaves the session as it was.
}
\value{
An object of class \code{"sia_tree"}, a list with:
\item{kind}{\code{"similarity"} or \code{"hierarchy"}.}
\item{variables}{the variable names.}
\item{levels}{a data frame, one row per level: \code{level}, \code{class}
  (the class formed, written with names), \code{value} (the similarity or the
  cohesion of the level), \code{left} and \code{right} (the first and the last
  variable of the class formed), \code{size}, \code{significant}, and for the
  hierarchy \code{reversible} (the class could have been oriented either
  way).}
\item{tree}{the final tree written with variable numbers and with names.}
\item{significant}{the numbers of the significant levels.}
\item{merge, height, order, labels}{the merges in the coding of
  \code{\link[stats]{hclust}}, their heights (1 minus the value), the order of
  the variables along the tree and the variable names, so that
  \code{\link[stats]{cutree}} takes the tree as it is. When the levels leave
  several classes at the end, merge and height go on with the joins of those
  classes, under a root placed below the lowest level.}
\item{joined}{the rows of \code{merge} that join the classes left at the end:
  they are not formed by the analysis (empty for a complete tree).}
\item{members}{the variables of the class of every level, in class order.}
\item{class_size}{(hierarchy) the final size of the class founded by each
  variable: 0 for a variable absorbed into another class.}
\item{significance}{a data frame, one row per level, of the figures the
  significant-level report prints: \code{level}, \code{pairs} (the number
  \eqn{N = n(n-1)} of ordered variable pairs), \code{joined} (the pairs
  inside the classes of the partition at that level), \code{G} (the count
  printed as G-SR: couples of a joined pair and an outside pair ranked below
  it), \code{S} (\code{G} centred and reduced), \code{V} (the increment of
  \code{S} over the level before), \code{local_maximum} (\code{V} is a local
  maximum: the level is significant), \code{most_significant} (the first
  level of the largest positive \code{V}, or level 1 when none is positive)
  and \code{class}.}
\item{categories}{a data frame, one row per level, mode and category, of the
  category report: \code{level}, \code{mode} (\code{"contribution"} or
  \code{"typicality"}), \code{category}, \code{risk} (the chance, under a binomial
  model, of meeting more of the category's subjects in the level's optimal
  group than were met), \code{group_size} (the number of subjects in the optimal
  group), \code{best} (the category the report names for the level and mode:
  the first one of the smallest risk), then the figures behind the risk:
  \code{t} (the category's subjects in the optimal group, a sum of its values
  for 0..1 categories), \code{N} (its subjects in all), \code{expected}
  (\eqn{N p}, the count a group drawn at random would hold), \code{p} (the
  optimal group's share of the subjects) and \code{risk_exact}, the same
  tail \eqn{P(T > t)} for \eqn{T} binomial \eqn{(N, p)} computed exactly in
  double precision (\code{pbinom(t, N, p, lower.tail = FALSE)}; for real
  counts the incomplete beta function \eqn{I_p(\lfloor t\rfloor + 1, N -
  \lfloor t\rfloor)}{I_p(floor(t) + 1, N - floor(t))}), and \code{class}.
  The module's \code{risk} follows the report: for a large category it takes
  the normal approximation, whose single-precision value prints as 0 for any
  tail below about \eqn{10^{-7}}, where \code{risk_exact} still ranks the
  categories. A category that no subject has gets no risk (\code{NA},
  printed as \code{nan} in the report) and is never named best; when no
  category has a subject the report names none. The frame has no rows
  without \code{categories} or when neither mode is asked for.
  \code{as.data.frame(tree, what = "categories", wide = TRUE)} gives it as a
  class by category table (see \code{\link{subjects}}).}
\item{subjects}{with \code{subjects = TRUE}, the scores of every subject:
  see \code{\link{subjects}}; \code{NULL} otherwise.}
\item{stop}{(hierarchy with \code{min_cohesion} above 0) a list:
  \code{min_cohesion}, \code{levels} (the number of levels kept) and
  \code{refused} (the cohesion of the most cohesive union left, the one the
  floor refused; \code{NA} when the hierarchy stopped on its own).}
\item{saturation}{\code{NULL}, or when the level values saturate (see
  Details) a list: \code{count} and \code{total} of the values, \code{what}
  they are and \code{remedy}, the text naming what tells them apart.}
\item{index, weights, arguments, result}{the matrix and weights used, the
  arguments, and the module's result list.}
See \code{\link{plot.sia_tree}} for the methods.
}
\examples{
tab <- sia_table(mtcars[, c("mpg", "cyl", "hp", "wt", "am", "vs")], k = 2)
st <- similarity_tree(tab)
st
ch <- cohesive_hierarchy(tab)
summary(ch)
ch$significance[, c("level", "S", "V", "local_maximum")]
cats <- data.frame(gear = factor(mtcars$gear))
ch <- cohesive_hierarchy(tab, categories = cats)
subset(ch$categories, best, c(level, mode, category, risk, t, N))
head(subjects(ch))
cohesive_hierarchy(tab, min_cohesion = 0.9)
}
\keyword{cluster}
