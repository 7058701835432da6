// The wrappers of the .Call routines (registered in ../init.cpp).
//
// Each wrapper runs inside Rcpp's exception barrier (BEGIN_RCPP/END_RCPP, which
// also holds R's `stop` in a function-local static), opens the random-number
// scope for the whole call and converts its arguments from the last to the
// first, so that when several arguments are unusable R reports the last one.
// The scope object lives inside the barrier's try block: it is closed on every
// path, also when a conversion or the entry function throws.
#include "module/entries.h"

using Rcpp::CharacterVector;
using Rcpp::IntegerVector;
using Rcpp::List;
using Rcpp::LogicalVector;
using Rcpp::NumericMatrix;
using Rcpp::NumericVector;

RcppExport SEXP _tavex_call_apriori(SEXP nSEXP, SEXP argvSEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  CharacterVector argv(argvSEXP);
  int n = Rcpp::as<int>(nSEXP);
  call_apriori(n, argv);
  return R_NilValue;
  END_RCPP
}

RcppExport SEXP _tavex_write_transactions(SEXP xSEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  // Converted by the entry, which reads a double matrix in place.
  write_transactions(xSEXP);
  return R_NilValue;
  END_RCPP
}

RcppExport SEXP _tavex_write_file(SEXP pathSEXP, SEXP bytesSEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  write_file(pathSEXP, bytesSEXP);
  return R_NilValue;
  END_RCPP
}

RcppExport SEXP _tavex_dynamic_cloud(SEXP xSEXP, SEXP kSEXP) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  IntegerVector k(kSEXP);
  NumericVector x(xSEXP);
  result = dynamic_cloud(x, k);
  return result;
  END_RCPP
}

RcppExport SEXP _tavex_read_rules(SEXP pathSEXP, SEXP tokensSEXP, SEXP namesSEXP) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  CharacterVector names(namesSEXP);
  CharacterVector tokens(tokensSEXP);
  std::string path = Rcpp::as<std::string>(pathSEXP);
  result = read_rules(path, tokens, names);
  return result;
  END_RCPP
}

RcppExport SEXP _tavex_mine_rules(SEXP nSEXP, SEXP argvSEXP, SEXP tokensSEXP, SEXP namesSEXP,
                                  SEXP keepSEXP) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  List keep(keepSEXP);
  CharacterVector names(namesSEXP);
  CharacterVector tokens(tokensSEXP);
  CharacterVector argv(argvSEXP);
  int n = Rcpp::as<int>(nSEXP);
  result = mine_rules(n, argv, tokens, names, keep);
  return result;
  END_RCPP
}

RcppExport SEXP _tavex_pair_indices(SEXP tableSEXP, SEXP indexSEXP, SEXP binomialSEXP) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  bool binomial = Rcpp::as<bool>(binomialSEXP);
  MatrixArgument table(tableSEXP);
  result = pair_indices(table, indexSEXP, binomial);
  return result;
  END_RCPP
}

RcppExport SEXP _tavex_implied_arcs(SEXP nSEXP, SEXP fromSEXP, SEXP toSEXP, SEXP valueSEXP,
                                    SEXP rankSEXP) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  IntegerVector rank(rankSEXP);
  NumericVector value(valueSEXP);
  IntegerVector to(toSEXP);
  IntegerVector from(fromSEXP);
  int n = Rcpp::as<int>(nSEXP);
  result = implied_arcs(n, from, to, value, rank);
  return result;
  END_RCPP
}

RcppExport SEXP _tavex_table_values(SEXP xSEXP) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  result = Rcpp::wrap(table_values(xSEXP));
  return result;
  END_RCPP
}

// Both tree builders take the same seven arguments.
#define TAVEX_TREE_WRAPPER(routine, entry)                                                         \
  RcppExport SEXP routine(SEXP indexSEXP, SEXP weightsSEXP, SEXP supplementarySEXP, SEXP dataSEXP, \
                          SEXP contributionSEXP, SEXP typicalitySEXP, SEXP verboseSEXP) {          \
    BEGIN_RCPP                                                                                     \
    Rcpp::RObject result;                                                                          \
    Rcpp::RNGScope rng_scope;                                                                      \
    LogicalVector verbose(verboseSEXP);                                                            \
    LogicalVector typicality(typicalitySEXP);                                                      \
    LogicalVector contribution(contributionSEXP);                                                  \
    MatrixArgument data(dataSEXP);                                                                 \
    MatrixArgument supplementary(supplementarySEXP);                                               \
    NumericVector weights(weightsSEXP);                                                            \
    MatrixArgument index(indexSEXP);                                                               \
    result = entry(index, weights, supplementary, data, contribution, typicality, verbose);        \
    return result;                                                                                 \
    END_RCPP                                                                                       \
  }

TAVEX_TREE_WRAPPER(_tavex_hierarchy, hierarchy)
TAVEX_TREE_WRAPPER(_tavex_similarity, similarity)
