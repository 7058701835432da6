\name{sia_rules}
\alias{sia_rules}
\title{Mine implicative rules}
\description{
Mines the rules (body implies one head variable) of a table of 0..1 values
and scores each with the indices of statistical implicative analysis. The
table is written as a transaction file in a fresh temporary folder, the
compiled rule miner runs there, and its rule file is read back; the user's
working directory is never touched.
}
\usage{
sia_rules(data, support = 0.1, threshold = 0.8, min_items = 1L, max_items = 5L,
          filter = c("implifiance", "classical", "entropic", "inclusion",
                     "implication_inclusion", "implication_index"),
          binomial = FALSE, gain = 0,
          hyperedges = FALSE, appearance = NULL, rule_support = c("body", "rule"),
          measure = 0L, measure_min = 0.1, in_memory = TRUE, sort_items = TRUE,
          min_confidence = 0, raw = FALSE, verbose = FALSE, ...)
}
\arguments{
  \item{data}{the table: a numeric (or logical) matrix of subjects by
    variables with values in 0..1 and distinct column names, as made by
    \code{\link{sia_table}}; a data frame is passed through
    \code{sia_table()} first. It may also be the name of a transaction file
    (one transaction per line, each item name followed by its value, as
    blank-separated fields), mined as it is under the item names it holds:
    the way to mine data too large for a dense table. It must be a regular
    file (not a device or a FIFO); lines may end in LF or CRLF; an item
    without its value at the end of a line is an error naming the line, and
    an item listed twice in one line counts every copy in its frequency and
    keeps its largest value in the transaction. Item names and values are
    read whole up to 65 535 bytes; a longer field is an error naming its
    line.}
  \item{support}{minimal support, as a fraction of the subjects in 0..1
    (\code{0.1} for 10 \%), like the \code{support} column of the result.}
  \item{threshold}{minimal value in 0..1 of the filter index (the
    implifiance by default, see \code{filter}), on the scale of its column. It applies to the rules of every size: a rule is kept
    when its filter index exceeds \code{threshold} less 1e-12, so a rule whose
    index is not a number is dropped. With \code{threshold = 0} nothing is
    filtered by the index, at any size (rules whose body and head never occur
    together are then left out unless \code{support = 0} too). In hyperedge
    mode it is the minimal average confidence.

    Every threshold of \code{sia_rules()} (\code{support}, \code{threshold},
    \code{min_confidence}, \code{gain}, \code{measure_min}) is a fraction; a
    value above 1 that reads as a percentage is an error saying which
    fraction to write.}
  \item{min_items, max_items}{the smallest and largest number of items of a
    rule (body and head together); \code{min_items} may not exceed
    \code{max_items} nor the number of variables, and \code{max_items} is at
    least 2 for rules (a body and a head) and 1 for hyperedges. Rules of
    one item, with an empty body, are never returned.}
  \item{filter}{the index that \code{threshold} applies to, any index the
    rules hold: \code{"implifiance"}, the \code{"classical"} implication
    intensity, the \code{"entropic"} index, the \code{"inclusion"} index, the
    \code{"implication_inclusion"} index or the \code{"implication_index"}.
    The miner filters by the first two itself; for the others it hands over
    the rules of every size and they are filtered here, so that
    \code{threshold = 0} keeps them all. The implication index is the
    stronger the more negative it is: a rule is kept when it is below
    \code{-threshold}, and \code{threshold} is then on the index's own scale
    (\code{threshold = 2} keeps the rules below -2). It is also the index that \code{print} ranks
    the rules by.}
  \item{binomial}{use the binomial model for the classical implication
    intensity instead of the Poisson model.}
  \item{gain}{minimal sub-rule gain, a fraction in 0..1, of rules of three or
    more items. At 0 (the default) the rules whose gain is negative or not a
    number are dropped, as the miner does.}
  \item{hyperedges}{mine hyperedges (frequent item sets with their average
    confidence) instead of rules.}
  \item{appearance}{where variables may appear: \code{NULL} (anywhere), a
    named character vector \code{c(variable = "body", other = "head")} whose
    element named \code{".default"} applies to the variables it does not name,
    or a list of variable names by role,
    \code{list(body = , head = , both = , none = , default = "none")}. Roles
    are \code{"body"}, \code{"head"}, \code{"both"} and \code{"none"}; the
    miner's own keywords are passed to it as they are. Every role and name is
    checked before the miner runs; the names of a transaction file given by
    name may not hold blanks or control characters. Roles under which no rule
    can form (no head, or no body item besides the head) are an error.}
  \item{rule_support}{\code{"body"}: the support of a rule is that of its
    body; \code{"rule"}: that of body and head together.}
  \item{measure, measure_min}{an additional evaluation measure (1 to 5; 0 for
    none) and its minimal value, a fraction in 0..1 (the improvement
    measure, 3, may also take values above 1).}
  \item{in_memory}{keep the transactions in memory (otherwise the file is
    read again for every rule size).}
  \item{sort_items}{sort the items by decreasing frequency before counting
    (the default): items below the minimal support then leave the sets
    before the tree is built, which keeps it small. With \code{FALSE} (the
    miner's \code{-q}) items keep their order of first appearance: bodies
    list their items in that order, rules come in another order, and since
    the sets the tree extends and checks depend on the item order, a few
    rules may appear that the sorted order does not give (with an item
    below the minimal support, say), or the reverse.}
  \item{min_confidence}{minimal plain confidence of a rule, a fraction in
    0..1 like the \code{confidence} column, applied to the rules of every
    size (0: no minimum).}
  \item{raw}{\code{TRUE} returns the lines of the miner's rule file (or
    hyperedge file) as it wrote them, header included, with the names in the
    file's scanable form, instead of the data frame. The miner filters by
    \code{threshold} only the rules of two items and those of the largest
    size, by \code{gain} only to the whole percent below, and not by
    \code{min_confidence}.}
  \item{verbose}{report the run as messages: what is mined with which
    thresholds, the miner's progress (reading, counting, collecting, with
    their counts and times) and how many rules pass the thresholds; by
    default the call prints nothing.}
  \item{...}{not used: any other argument is an error naming it. The former
    \code{confidence} is such an error, which says to write \code{threshold}
    for the filter index and \code{min_confidence} for the plain confidence.}
}
\details{
Every variable goes to the miner under a safe token (letters, digits and
\code{_ . = -}), and the rule file, written in scanable form, is mapped back to
the user's names, so names with blanks or other characters survive.

On hundreds or thousands of subjects the classical intensity of nearly every
clear tendency is 1 to seven decimals, and the rules can no longer be ranked
by it. When a quarter or more of the values of the filter index (and three
at least) print as 1 or tie at their largest value, the call warns once, with
a condition of class \code{"tavex_saturation"}, and \code{print} repeats it
as a note: the implication index (\code{sort(rules, by =
"implication_index")}) never saturates, and the implication-inclusion index
rejects a rule whose counter-examples reach half of the body however large
\eqn{n} is.

The miner reads and counts in threads: as many as the option
\code{tavex.threads} gives (a whole number, for instance
\code{options(tavex.threads = 1)}), or else as many as the cores available,
and at most 2 under \code{R CMD check}. The result is the same whatever the
number of threads.

Errors of the miner (for instance an unreadable line of a transaction file) become R errors
carrying the miner's message. With \code{verbose = TRUE} the miner's
progress lines are collected during the run and given, when it ends, as R
messages in the terms of the call (\dQuote{the table}, the transaction file's
name, \dQuote{subjects}, \dQuote{variables}), so that knitr puts them in the
document and \code{suppressMessages()} or a handler of messages takes them.
While a sink of messages is set (\code{sink(type = "message")}), the lines
go to it as the miner writes them instead.

In an interactive session a call that runs longer than a few seconds shows
its progress in a progress bar of the \pkg{cli} package (after cli's option
\code{cli.progress_show_after}, 2 seconds by default);
\code{options(tavex.progress = FALSE)} turns the bars off, and
\code{options(tavex.progress = TRUE)} shows them in batch runs too. Ctrl-C
stops a call within about a second and leaves the session as it was.
}
\value{
In rule mode a data frame of class \code{c("sia_rules", "data.frame")} with
one row per rule that passes \code{threshold} and \code{min_confidence}, in
the miner's order (by increasing size):
\item{body}{the body's variables joined by \code{" & "}, in the miner's
  order: by decreasing occurrence (in the order of first appearance with
  \code{sort_items = FALSE}).}
\item{head}{the head variable.}
\item{size}{the number of items of the rule.}
\item{occurrence_body, occurrence_head}{the occurrences of body and head.}
\item{support, confidence}{as fractions.}
\item{classical, entropic, implifiance}{the classical implication
  intensity, the entropic index and the implifiance index, in 0..1.}
\item{similarity}{the classical similarity.}
\item{gain}{the sub-rule gain of rules of three or more items, \code{NA} for
  rules of two items.}
\item{inclusion}{the inclusion index
  \eqn{[(1 - h_1^2)(1 - h_2^2)]^{1/4}}{[(1 - h1^2)(1 - h2^2)]^(1/4)}, where
  \eqn{h_1}{h1} is the entropy of the share of counter-examples among the
  subjects of the body and \eqn{h_2}{h2} among the subjects without the head,
  each taken as 1 once that share reaches one half: it is 0 as soon as the
  counter-examples are half of the body (or of the subjects without the
  head), however many subjects there are, and 1 without counter-example.}
\item{implication_inclusion}{the implication-inclusion index, the square root
  of \code{inclusion} times \code{classical}.}
\item{implication_index}{the implication index
  \eqn{(n_{a\bar b} - n_a n_{\bar b}/n) / \sqrt{n_a n_{\bar b}/n}}{(n_a!b -
  n_a n_!b / n) / sqrt(n_a n_!b / n)}, the centred and reduced count of
  counter-examples before the normal law turns it into the classical
  intensity: it never saturates, and the stronger a rule the more negative
  it is (\code{NaN} when no counter-example can be expected, as when every
  subject has the head).}
The three are computed from the same sums as the miner's indices (weighted
sums for 0..1 values) and do not depend on \code{binomial}, except that the
implication-inclusion index takes the classical intensity of the chosen
model.
Statistics come as fractions (the miner's percentages divided by 100). The
entropic similarity of the rule file is left out: the miner never computes it
and always writes 0.

Attribute \code{"body_items"} is a list holding the body variables of every
rule as a character vector. It follows the rows: every subset or reordering
with \code{[} (and so \code{subset()}, \code{head()}, \code{tail()},
\code{sort()}, \code{x[order(...), ]}) keeps it aligned with the rules. It is
an attribute rather than a list column so that \code{write.csv()} writes the
data frame as any other, every name quoted. Attribute \code{"options"} holds
the options of the run with the miner's argument vector; subsets keep it.

In hyperedge mode a data frame of class \code{c("sia_hyperedges",
"data.frame")} with columns \code{items} (joined by \code{" & "}, in the same
order as the bodies of rules), \code{size}, \code{support}, \code{count}
(the number of subjects) and \code{confidence} (the average confidence),
with attribute \code{"items"}, which follows the rows in the same way.

With \code{raw = TRUE}, a character vector: the lines of the miner's file.
}
\seealso{\code{\link{print.sia_rules}} for printing and sorting,
\code{\link{implication_matrix}}, \code{\link{sia_table}}}
\examples{
tab <- sia_table(as.data.frame(datasets::Titanic)[rep(1:32,
                 as.data.frame(datasets::Titanic)$Freq), 1:4])
# support and thresholds are fractions, like the columns of the result
rules <- sia_rules(tab, support = 0.05, threshold = 0.9, max_items = 3)
sort(rules)                 # the strongest rules first
head(sort(rules, by = "classical"))[, c("body", "head", "classical", "gain")]
attr(subset(rules, size == 3), "body_items")
sia_rules(tab, support = 0.05, threshold = 0.9, min_confidence = 0.95)

# only survival as a head
r <- sia_rules(tab, support = 0.05, threshold = 0.5,
               appearance = c("Survived=Yes" = "head", "Survived=No" = "head",
                              .default = "body"))
unique(r$head)
}
\keyword{models}
