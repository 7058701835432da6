// The entry functions behind the .Call routines of the package.
//
// Each one takes Rcpp views of its R arguments, calls the plain C++ core of its
// component and builds the R result. Failures are reported by throwing; the
// wrappers in registration.cpp turn every exception into an R error.
#ifndef TAVEX_MODULE_ENTRIES_H
#define TAVEX_MODULE_ENTRIES_H

#include <Rcpp.h>

// Runs the rule miner with the first n elements of argv as its argument vector
// (miner_entry.cpp).
void call_apriori(int n, Rcpp::CharacterVector argv);

// Writes x as transaction.tab into the working directory (export_entry.cpp).
void write_transactions(Rcpp::NumericMatrix x);

// Interval number (1..k, or 0) of every value of x (cloud_entry.cpp).
Rcpp::IntegerVector dynamic_cloud(Rcpp::NumericVector x, Rcpp::IntegerVector k);

// Oriented cohesive hierarchy of the variables: 8-element result list (trees_entry.cpp).
Rcpp::List hierarchy(Rcpp::NumericMatrix index_matrix, Rcpp::NumericVector variable_weights,
                     Rcpp::NumericMatrix supplementary_matrix, Rcpp::NumericMatrix data_matrix,
                     Rcpp::LogicalVector contribution, Rcpp::LogicalVector typicality,
                     Rcpp::LogicalVector verbose);

// Similarity tree of the variables: 7-element result list (trees_entry.cpp).
Rcpp::List similarity(Rcpp::NumericMatrix index_matrix, Rcpp::NumericVector variable_weights,
                      Rcpp::NumericMatrix supplementary_matrix, Rcpp::NumericMatrix data_matrix,
                      Rcpp::LogicalVector contribution, Rcpp::LogicalVector typicality,
                      Rcpp::LogicalVector verbose);

// The rules of a rule file as the columns of the rule data frame, names mapped
// from tokens to names (rules_entry.cpp).
Rcpp::List read_rules(std::string path, Rcpp::CharacterVector tokens, Rcpp::CharacterVector names);

#endif
