// The entry functions behind the .Call routines of the package.
//
// Each one takes Rcpp views of its R arguments, calls the plain C++ core of its
// component and builds the R result. Failures are reported by throwing; the
// wrappers in registration.cpp turn every exception into an R error.
#ifndef TAVEX_MODULE_ENTRIES_H
#define TAVEX_MODULE_ENTRIES_H

#include <Rcpp.h>

#include <functional>
#include <vector>

#include "miner/rule_reader.h"

// Runs the rule miner with the first n elements of argv as its argument vector
// (miner_entry.cpp).
void call_apriori(int n, Rcpp::CharacterVector argv);

// Writes the matrix x as transaction.tab into the working directory
// (export_entry.cpp).
void write_transactions(SEXP x);

// Writes the raw vector bytes to the file path, replacing a regular file only
// once the new content is complete (export_entry.cpp).
void write_file(SEXP path, SEXP bytes);

// Whether the values of a double matrix lie in 0..1: 0 yes, 1 some NA or NaN,
// 2 some number outside (export_entry.cpp).
int table_values(SEXP x);

// The number of threads a routine may use: option "tavex.threads" when set,
// otherwise the cores available, and at most 2 when _R_CHECK_LIMIT_CORES_ is
// set, as R CMD check does (thread_option.cpp).
unsigned thread_count();

// Interval number (1..k, or 0) of every value of x (cloud_entry.cpp).
Rcpp::IntegerVector dynamic_cloud(Rcpp::NumericVector x, Rcpp::IntegerVector k);

// A numeric matrix argument, read in place when it is a double matrix: the
// routines only read their matrices, and asking R for writable data (as a
// typed view does) makes R copy a matrix whose attributes were set by
// colnames<- or attributes<-, since R then keeps them on a wrapper of the
// values it still shares. Anything else goes through the typed view's
// conversion, with its errors.
class MatrixArgument {
 public:
  explicit MatrixArgument(SEXP x) {
    if (TYPEOF(x) != REALSXP || !Rf_isMatrix(x)) {
      converted_ = Rcpp::NumericMatrix(x);
      x = converted_;
    }
    sexp_ = x;
    rows_ = Rf_nrows(x);
    cols_ = Rf_ncols(x);
    values_ = REAL_RO(x);
  }
  SEXP sexp() const { return sexp_; }
  int nrow() const { return rows_; }
  int ncol() const { return cols_; }
  // Column-major values, values()[r + c * nrow()].
  const double* values() const { return values_; }

 private:
  Rcpp::RObject converted_;
  SEXP sexp_;
  int rows_ = 0, cols_ = 0;
  const double* values_ = nullptr;
};

// Oriented cohesive hierarchy of the variables: 8-element result list (trees_entry.cpp).
Rcpp::List hierarchy(const MatrixArgument& index_matrix, Rcpp::NumericVector variable_weights,
                     const MatrixArgument& supplementary_matrix, const MatrixArgument& data_matrix,
                     Rcpp::LogicalVector contribution, Rcpp::LogicalVector typicality,
                     Rcpp::LogicalVector verbose);

// Similarity tree of the variables: 7-element result list (trees_entry.cpp).
Rcpp::List similarity(const MatrixArgument& index_matrix, Rcpp::NumericVector variable_weights,
                      const MatrixArgument& supplementary_matrix, const MatrixArgument& data_matrix,
                      Rcpp::LogicalVector contribution, Rcpp::LogicalVector typicality,
                      Rcpp::LogicalVector verbose);

// The matrix of one index of all rules of two items, computed from the table
// (code 0 classical, 1 entropic, 2 implifiance, 3 similarity, 4 confidence;
// matrices_entry.cpp).
Rcpp::NumericMatrix pair_indices(const MatrixArgument& table, SEXP index, bool binomial);

// Which arcs of a graph paths of other arcs imply (graph_entry.cpp).
Rcpp::LogicalVector implied_arcs(int n, Rcpp::IntegerVector from, Rcpp::IntegerVector to,
                                 Rcpp::NumericVector value, Rcpp::IntegerVector rank);

// The rules of a rule file as the columns of the rule data frame, names mapped
// from tokens to names (rules_entry.cpp).
Rcpp::List read_rules(std::string path, Rcpp::CharacterVector tokens, Rcpp::CharacterVector names);

// The same columns from a table of rules; between_chunks (may be empty) is
// called every few thousand rules with the work done of the work to do and
// may throw. With frame_columns the
// value matrix becomes "columns", the list of the data frame's statistics
// columns, followed by inclusion, implication_inclusion and implication_index
// when indices holds them (tavex_miner::RULE_INDICES values per rule;
// rules_entry.cpp).
Rcpp::List rule_list(const tavex_miner::RuleTable& table, Rcpp::CharacterVector tokens,
                     Rcpp::CharacterVector names,
                     const std::function<void(double, double)>& between_chunks,
                     bool frame_columns, const std::vector<double>* indices = nullptr);

// One run of the rule miner like call_apriori whose rules come back as the
// columns of read_rules, without a rule file; keep holds the bounds of the
// rules kept (miner_entry.cpp).
Rcpp::List mine_rules(int n, Rcpp::CharacterVector argv, Rcpp::CharacterVector tokens,
                      Rcpp::CharacterVector names, Rcpp::List keep);

#endif
