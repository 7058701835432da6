\name{implicative_graph}
\alias{implicative_graph}
\alias{sia_graph}
\title{Implicative graph of the variables}
\description{
The graph that an implicative analysis is read from: one node per variable,
an arc \code{a -> b} wherever the implication of \code{a} on \code{b} reaches
the lowest of the thresholds, every arc marked with the highest threshold it
reaches. Arcs that a path of other arcs already implies are hidden from the
drawing (and kept, marked, in the object), and the nodes get a layered layout
that \code{\link[=plot.sia_graph]{plot}} and \code{\link{write_html}} draw.
}
\usage{
implicative_graph(x, thresholds = c(0.99, 0.95, 0.90, 0.85),
                  index = c("classical", "entropic", "implifiance",
                            "implication_inclusion"),
                  binomial = FALSE, variables = NULL, transitive = FALSE,
                  isolated = TRUE, categories = NULL, data = NULL,
                  verbose = FALSE)
}
\arguments{
  \item{x}{one of
    \itemize{
      \item an analysis table (a data frame, which goes through
        \code{\link{sia_table}} first, or the matrix \code{sia_table()}
        returns): the implication of every variable on every other is
        computed as by \code{\link{implication_matrix}};
      \item an implication matrix: what \code{\link{implication_matrix}}
        returns (class \code{"sia_index_matrix"}), or a square numeric
        matrix of one's own whose rows and columns name the same variables,
        marked by \code{\link{as_index_matrix}} (or carrying an attribute
        \code{"index"} that names its index); any other matrix is a
        table, whatever its shape (a plain square matrix whose rows are
        named like its columns is read as a table with a warning). Entry \code{[a, b]} is the implication of \code{a} on
        \code{b}; the diagonal and missing values give no arc;
      \item the rules of \code{\link{sia_rules}} (a data frame with columns
        \code{body}, \code{head} and the index columns): every rule is an arc
        from its body to its head, and a body of several items is a node of
        its own, named like the rule's body (\code{"a & b"}).
    }}
  \item{thresholds}{the thresholds, distinct numbers in 0..1, in any order.
    An arc needs the lowest.}
  \item{index}{the implication index: the classical implication intensity,
    the entropic index, the implifiance index or the implication-inclusion
    index (see \code{\link{sia_rules}}); from rules, any numeric column of
    them. An implication matrix keeps
    the index it was computed with (its \code{"index"} attribute); asking for
    another is an error.}
  \item{binomial}{for a table, the binomial model of the classical intensity.}
  \item{variables}{names of the variables to keep, or \code{NULL} for all.
    From rules, the rules all of whose items are named are kept.}
  \item{transitive}{draw the arcs that a path implies too. By default an arc
    \code{a -> c} is hidden when a path \code{a -> ... -> c} of other arcs
    shown, each reaching at least the threshold of \code{a -> c}, leads from
    \code{a} to \code{c}.}
  \item{isolated}{keep the nodes that no drawn arc touches (they are drawn in
    a row under the graph); \code{FALSE} drops them.}
  \item{categories}{supplementary variables of the subjects, as for
    \code{\link{similarity_tree}}: every arc then carries the category most
    over-represented among the subjects who have both its ends (see
    Details).}
  \item{data}{with \code{categories} and a matrix or rules as \code{x}: the
    table of the subjects (it must hold every variable of the graph).}
  \item{verbose}{for a table, show the command line given to the miner.}
}
\details{
Arcs are hidden strongest threshold first and, within one threshold, weakest
value first, each only when a path of arcs still shown bypasses it. On a graph
without cycles that hides exactly the arcs some path bypasses. Where arcs lie
on cycles, two arcs that only bypass each other are never both hidden (with
\code{a} and \code{b} implying each other and both implying \code{c}, one arc
into \code{c} stays), so that at every threshold the arcs shown lead
everywhere the arcs reaching it lead. An arc hidden at its threshold stays
hidden at every lower one.

On hundreds or thousands of subjects the classical intensity of most
related pairs is 1 (the normal law in single precision), and most arcs reach
the highest threshold whatever their strength. When a quarter or more of the
arc values (and three at least) print as 1, the call warns once, with a
condition of class \code{"tavex_saturation"} naming the index that tells
them apart (\code{index = "implication_inclusion"}); \code{print} and
\code{summary} repeat it as a note.

When both \code{a -> b} and \code{b -> a} reach a threshold they are kept as
two arcs (column \code{reverse}) and drawn as one arc with two heads.

The layout comes from the layered (Sugiyama) layout of the \pkg{igraph}
package: implying nodes above implied ones, cycles broken by turning as few
arcs as it can upwards, a bend point on every layer an arc crosses, and the
order within each layer chosen to reduce crossings. Nodes within a layer are
then spread so that no two labels overlap; a layer too wide for a page is
dealt into up to four rows.
}
\value{
An object of class \code{"sia_graph"}, a list with
\item{nodes}{a data frame, one row per node: \code{name}, \code{items}
  (the number of variables of the node: more than 1 for a body of several
  items), \code{out} and \code{in} (the number of drawn arcs leaving and
  entering it), \code{isolated}, and the layout: \code{layer} (from 1 at the
  top; \code{NA} for isolated nodes), \code{x} (in character widths) and
  \code{y} (in layers from the top).}
\item{arcs}{a data frame, one row per arc reaching the lowest threshold:
  \code{from} and \code{to} (row numbers of \code{nodes}), \code{value},
  \code{threshold} (the highest threshold it reaches), \code{transitive}
  (implied by a path, hidden unless \code{transitive = TRUE}) and
  \code{reverse} (the arc in the other direction reaches a threshold
  too). With \code{categories}, also \code{category} (the category of the
  smallest risk among the subjects with both ends, the first of equal risks;
  \code{NA} when no risk can be given), \code{category_risk},
  \code{category_t} (its subjects among those with both ends),
  \code{category_N} (its subjects in all) and \code{with_both} (the
  subjects with both ends).}
\item{items}{the variables of every node, a list.}
\item{thresholds}{the thresholds, strongest first.}
\item{index}{the name of the index.}
\item{transitive}{whether arcs implied by a path are drawn.}
\item{source}{\code{"table"}, \code{"matrix"} or \code{"rules"}.}
\item{saturation}{\code{NULL}, or when the arc values saturate a list:
  \code{count} and \code{total} of the values, \code{what} they are and
  \code{remedy}, the text naming the index that tells them apart.}
\item{edges, routes}{the drawing: one edge per drawn arc or two-way pair
  (\code{from}, \code{to}, and the arc numbers \code{forward} and
  \code{backward}), and the points every edge passes through.}
The arcs drawn at a threshold \code{t} are those with
\code{threshold >= t}, and unless \code{transitive = TRUE} not
\code{transitive}; \code{as.data.frame()} gives the arcs with the node names
and this \code{drawn} column for the lowest threshold.
}
\section{Categories on the arcs}{
For an arc \eqn{a \to b} the subjects who have both \eqn{a} and \eqn{b}
(every item of \eqn{a} when it is the body of a rule) form a group, a share
\eqn{p} of all subjects (with values between 0 and 1, a subject counts for
the product of its values). A category held by \eqn{N} subjects, \eqn{t} of
them in the group, gets the risk of the category report of the trees: the
chance \eqn{P(T > t)}, \eqn{T} binomial of size \eqn{N} and probability
\eqn{p}, exact when \eqn{N p (1 - p) \le 10} and \eqn{N - t < 50},
otherwise by the normal approximation \eqn{1 - \Phi((t - N p) / \sqrt{N p
(1 - p)})}. A small risk says the category is far more frequent among the
subjects behind the arc than chance would have it. A category that no
subject holds gets no risk, and neither does any category of an arc whose
ends every subject, or no subject, has together.
}
\seealso{
\code{\link{implicative_cone}} for what leads to one variable and what it
leads to,
\code{\link{plot.sia_graph}} for the drawing, printing and conversions,
\code{\link{write_html}} for the interactive page.
}
\examples{
tab <- sia_table(mtcars[, c("mpg", "hp", "wt", "am", "vs")], k = 2)
g <- implicative_graph(tab)
g
as.data.frame(g)
plot(g, values = TRUE)

# The category of the cars behind every arc.
gc <- implicative_graph(tab, categories = data.frame(gear = factor(mtcars$gear)))
as.data.frame(gc)[, c("from", "to", "category", "category_risk")]
plot(gc, categories = TRUE)

# From rules: bodies of two items become nodes of their own.
rules <- sia_rules(tab, support = 0.1, threshold = 0.8, max_items = 3)
plot(implicative_graph(rules, index = "implifiance", isolated = FALSE))
}
\keyword{hplot}
\keyword{multivariate}
