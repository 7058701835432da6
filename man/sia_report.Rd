\name{sia_report}
\alias{sia_report}
\title{One page of a whole implicative analysis}
\description{
Writes one self-contained HTML file of an analysis, to share with readers
who do not use R: it opens in any browser, offline, and fetches nothing. It
shows the table's variables and subject count; the rules as a table sorted
by a click on any column, filtered by a range of every index and searched
by name (only the rows in view are drawn, so tens of thousands of rules
scroll freely); the implicative graph with its threshold buttons, where a
click on a node highlights its cone (the variables that imply it and those
it implies); both trees, their significant levels in red, and for each level
(on pointing at or clicking its junction) its class, its value and its
categories with their risks; and the category tables. A header says which
index, model, thresholds and options produced each part.
}
\usage{
sia_report(x = NULL, file, ..., rules = NULL, graph = NULL, similarity = NULL,
           hierarchy = NULL, categories = NULL,
           index = c("classical", "entropic", "implifiance",
                     "implication_inclusion"),
           thresholds = c(0.99, 0.95, 0.90, 0.85), binomial = FALSE,
           title = NULL, digits = 3L)
}
\arguments{
  \item{x}{the table of the analysis (a data frame, which goes through
    \code{\link{sia_table}}, or a 0..1 matrix of subjects by variables); or
    objects already computed: rules, an implicative graph or trees, alone or
    in a list. \code{NULL} when the parts are given by name.}
  \item{file}{the page to write, in an existing folder; written as every
    file of the package is (see \code{\link{write_html}}).}
  \item{...}{options of \code{\link{sia_rules}} for the rules mined from
    \code{x} (\code{support}, \code{threshold}, \code{max_items}, ...).}
  \item{rules, graph, similarity, hierarchy}{parts already computed:
    rules from \code{\link{sia_rules}}, a graph from
    \code{\link{implicative_graph}}, a tree from \code{\link{similarity_tree}}
    and one from \code{\link{cohesive_hierarchy}}. With a table as \code{x},
    the parts not given are computed from it; without one, only the parts
    given are shown.}
  \item{categories}{supplementary categories of the subjects, row for row
    with \code{x}, handed to both trees.}
  \item{index, binomial}{the implication index of the graph and of the
    cohesive hierarchy computed here, and its model (binomial instead of
    Poisson); \code{binomial} goes to the rules too.}
  \item{thresholds}{the thresholds of the graph computed here.}
  \item{title}{the page's title.}
  \item{digits}{decimal places of the values shown.}
}
\details{
Every name, title and value goes into the page as data and is shown as
text: a variable named \code{</script>}, \code{\{\{DATA\}\}} or holding
quotes, backslashes or line separators shows as it is written and runs
nothing; bytes of a name that are not UTF-8 show as \code{<xx>}.

The graph fills its part of the page and has the controls of the page of
\code{\link{write_html}}: the wheel zooms, a drag of the background pans,
\emph{Fit} shows the whole graph, \emph{every value} writes the value of
every arc shown, nodes can be dragged (their positions are kept in the
page's address, so a reload or a shared link shows the same drawing), and
\emph{SVG} and \emph{PNG} save the current view. The page's address may end
in the name of a part (\code{#rules}, \code{#graph-section},
\code{#similarity}, \code{#hierarchy}) to open there.
}
\value{The normalized path of the file, invisibly.}
\seealso{\code{\link{write_html}}, \code{\link{sia_rules}},
  \code{\link{implicative_graph}}, \code{\link{similarity_tree}}}
\examples{
tab <- sia_table(mtcars[, c("mpg", "hp", "wt", "am", "vs")], k = 2)
page <- sia_report(tab, tempfile(fileext = ".html"), max_items = 3)
file.size(page)
}
\keyword{hplot}
