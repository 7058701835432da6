\name{write_transactions}
\alias{write_transactions}
\title{Write a table as a transaction file}
\description{
Writes the table of an analysis as a weighted transaction file: one line per
subject, listing every variable whose value is not zero followed by that value
as its weight. \code{\link{sia_rules}} reads such a file back when it is given
its name, which is the way to mine the same data several times or to keep it.
}
\usage{
write_transactions(data, file)
}
\arguments{
  \item{data}{the table, as for \code{\link{sia_rules}}: a 0..1 matrix with
    distinct column names, or a data frame passed through
    \code{\link{sia_table}}.}
  \item{file}{the name of the file to write; an existing file is replaced.
    A symbolic link is followed (the link stays, the file it names gets the
    text), and a device or a FIFO is written into.}
}
\details{
The text goes to a temporary file beside the file finally named (symbolic
links followed), which is renamed onto it only once complete, so the working
directory is never touched and a failure leaves no half-written file and no
temporary file behind (an existing file stays as it was). A device or a FIFO
has nothing to replace and is written into directly. Ctrl-C stops the
export within about a second, leaving an existing file as it was. A failure
(a full disk, a read-only folder) is an error naming \code{file}. Values are
written with six significant digits.

Large tables are formatted in several threads, blocks of rows at a time,
written in order: the file is the same for every number of threads. Option
\code{tavex.threads} (a whole number from 1 to 1024) sets how many; by default
all the cores available, and at most 2 when the environment variable
\code{_R_CHECK_LIMIT_CORES_} is set, as \command{R CMD check} does. The
matrix is read where it lies, not copied.

Fields of the file are separated by blanks, so a variable whose name holds a
blank or another character outside letters, digits and \code{_ . = -} is
written under a safe token instead (\code{"age group"} becomes
\code{"age_group"}; repeats get \code{.1}, \code{.2}, \dots). Names that are
already safe are written unchanged.
}
\value{
Invisibly, the names under which the variables were written, named by the
column names of \code{data}.
}
\seealso{\code{\link{sia_rules}}, which also mines a transaction file.}
\examples{
tab <- sia_table(data.frame(smoker = c(TRUE, FALSE, TRUE, TRUE),
                            "age group" = c("young", "old", "old", "young"),
                            check.names = FALSE))
file <- tempfile(fileext = ".tab")
tokens <- write_transactions(tab, file)
tokens
readLines(file)
sia_rules(file, support = 0, threshold = 0, max_items = 2)
unlink(file)
}
\keyword{file}
