#include "module/entries.h"

Rcpp::IntegerVector dynamic_cloud(Rcpp::NumericVector, Rcpp::IntegerVector) {
  Rcpp::stop("dynamic_cloud is not built yet");
}
