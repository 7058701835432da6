#include "module/entries.h"

void call_apriori(int, Rcpp::CharacterVector) { Rcpp::stop("call_apriori is not built yet"); }
