\name{tavex-package}
\alias{tavex}
\alias{tavex-package}
\docType{package}
\title{tavex: statistical implicative analysis of data tables}
\description{
Statistical implicative analysis looks, in a table of subjects by variables,
for the implications \eqn{a \Rightarrow b}{a => b} that the data support
(\dQuote{when a subject has \eqn{a}, it tends to have \eqn{b}}) and judges each
by how unlikely its few counter-examples would be if \eqn{a} and \eqn{b} were
independent. tavex mines such rules, scores them with the implicative indices,
draws the implicative graph of the variables, and classifies them into a
similarity tree and an oriented cohesive hierarchy whose significant levels
and typical categories it reports. The
work is done by a compiled module.
}
\section{An analysis, step by step}{
\enumerate{
  \item \strong{The table.} \code{\link{sia_table}} turns a data frame into the
    table of the analysis: one column of values in 0..1 per variable, one row
    per subject. Factors give one indicator per level, numeric columns are
    kept as degrees of membership or cut into intervals by dynamic clouds
    (\code{\link{cut_dynamic}}).
  \item \strong{The rules.} \code{\link{sia_rules}} mines the rules of one or
    more items implying one head item and gives, for every rule, its support,
    confidence, classical implication intensity (Poisson, binomial or normal
    model), entropic index, implifiance, similarity and, for rules of three or
    more items, the gain over its sub-rules. The rules print in their order
    and sort by any index, strongest first (\code{\link{print.sia_rules}}).
  \item \strong{The index matrices.} \code{\link{implication_matrix}} and
    \code{\link{similarity_matrix}} give the index between every two
    variables, which the trees are built from.
  \item \strong{The implicative graph.} \code{\link{implicative_graph}}
    draws an arc wherever one variable implies another at one of a few
    thresholds, implying variables above implied ones;
    \code{\link[=plot.sia_graph]{plot}} draws it and \code{\link{write_html}}
    writes it as an interactive page. With \code{categories} every arc
    carries the category most over-represented among the subjects behind
    it. \code{\link{implicative_cone}} keeps what leads to one variable and
    what it leads to, with the strongest paths.
  \item \strong{The similarity tree.} \code{\link{similarity_tree}} joins at
    each level the two classes of variables most alike.
  \item \strong{The cohesive hierarchy.} \code{\link{cohesive_hierarchy}}
    joins at each level the ordered pair of classes whose union is most
    cohesive, so that every class reads as a chain of implications. Both trees
    mark their significant levels (the statistics are in the tree's
    \code{significance} table); with \code{categories} they also report the
    supplementary categories that contribute most to every class or are most
    typical of it, with their risks (the tree's \code{categories} table).
    \code{min_cohesion} stops the hierarchy at a chosen cohesion.
  \item \strong{Reading the trees.} \code{\link[=plot.sia_tree]{plot}},
    \code{print}, \code{summary}, \code{as.hclust} and \code{as.dendrogram}
    (see \code{\link{plot.sia_tree}}); as an \code{hclust} object a tree
    also gives \code{\link[stats]{cutree}} partitions. \code{\link{subjects}}
    gives every subject's contribution and typicality to every class and the
    optimal groups, and \code{as.data.frame(tree, what = "categories", wide =
    TRUE)} the class by category table.
  \item \strong{Files.} \code{\link{write_transactions}} writes a table as a
    weighted transaction file, which \code{\link{sia_rules}} also mines by
    name.
  \item \strong{One page to share.} \code{\link{sia_report}} writes the
    whole analysis (variables, rule table, graph, trees, categories) as one
    HTML file that opens offline.
}
}
\section{Learning more}{
The vignette \dQuote{Implicative analysis with tavex},
\code{vignette("tavex", package = "tavex")}, goes through a whole analysis
of the Titanic's passengers, from the table to the rules, the implicative
graph and both trees, and gives the formulas of every index, the choice
of a model, of thresholds and of the number of intervals, and what the
significant levels mean.
}
\examples{
titanic <- as.data.frame(Titanic)
passengers <- titanic[rep(seq_len(nrow(titanic)), titanic$Freq), 1:4]
tab <- sia_table(passengers)
rules <- sia_rules(tab, support = 0.05, threshold = 0.8, max_items = 3)
print(sort(rules), n = 5)
plot(implicative_graph(tab, index = "entropic",
                       thresholds = c(0.95, 0.90, 0.85, 0.80)))
ch <- cohesive_hierarchy(tab, index = "entropic")
ch
plot(ch)
}
\keyword{package}
