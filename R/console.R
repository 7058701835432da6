# How a call of the module speaks: the module reads two attributes of one of
# its arguments (see src/module/console.h). "quiet" drops the reports and
# messages unless the caller asked for them; "progress" shows a progress bar
# of the cli package for long work, in interactive sessions unless
# options(tavex.progress = FALSE) says otherwise.
with_console <- function(x, verbose) {
  attr(x, "quiet") <- !isTRUE(verbose)
  attr(x, "progress") <- show_progress()
  x
}

show_progress <- function() {
  isTRUE(getOption("tavex.progress", interactive()))
}
