#include "module/entries.h"

using namespace Rcpp;

List hierarchy(NumericMatrix, NumericVector, NumericMatrix, NumericMatrix, LogicalVector,
               LogicalVector, LogicalVector) {
  stop("hierarchy is not built yet");
}

List similarity(NumericMatrix, NumericVector, NumericMatrix, NumericMatrix, LogicalVector,
                LogicalVector, LogicalVector) {
  stop("similarity is not built yet");
}
