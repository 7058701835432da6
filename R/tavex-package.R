#' tavex: statistical implicative analysis of data tables
#'
#' The compiled module offers five routines: \code{write_transactions},
#' \code{call_apriori}, \code{similarity}, \code{hierarchy} and
#' \code{dynamic_cloud}. The functions of this package call them for you.
#'
#' @keywords internal
#' @useDynLib tavex, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
