#include "module/entries.h"

void write_transactions(Rcpp::NumericMatrix) { Rcpp::stop("write_transactions is not built yet"); }
