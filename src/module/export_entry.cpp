// R entry of the transaction export: checks the column names of the matrix,
// then hands the values to the writer in src/export.
#include <string>
#include <vector>

#include "export/output_file.h"
#include "export/table_scan.h"
#include "export/transaction_file.h"
#include "module/host.h"
#include "module/entries.h"

namespace {

const char kTransactionFile[] = "transaction.tab";

// The name of every column, read from dimnames(x)[[2]] as R's as.list sees
// it. Everything is checked here, before any file is opened, so that a matrix
// the writer cannot describe leaves an existing transaction.tab untouched.
// Cost: O(ncol).
std::vector<std::string> column_names(SEXP x, R_xlen_t ncol) {
  SEXP dimnames = Rf_getAttrib(x, R_DimNamesSymbol);
  Rcpp::List parts = Rf_isNull(dimnames) ? Rcpp::List() : Rcpp::List(dimnames);
  if (parts.size() < 2 || Rf_isNull(parts[1])) {
    if (ncol == 0) return {};
    Rcpp::stop("%s not written: the matrix has no column names", kTransactionFile);
  }
  Rcpp::List listed(parts[1]);
  if (listed.size() < ncol) {
    Rcpp::stop("%s not written: %d column names for %d columns", kTransactionFile,
               static_cast<long long>(listed.size()), static_cast<long long>(ncol));
  }
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(ncol));
  for (R_xlen_t j = 0; j < ncol; ++j) {
    SEXP name = listed[j];
    if (TYPEOF(name) == CHARSXP) {
      names.emplace_back(CHAR(name));
    } else if (TYPEOF(name) == STRSXP && Rf_xlength(name) == 1) {
      names.emplace_back(CHAR(STRING_ELT(name, 0)));
    } else {
      // Rcpp's own conversion error, raised before the file is opened and
      // prefixed with the column it concerns.
      throw Rcpp::not_compatible(
          "%s not written: column name %d: Expecting a single string value: [type=%s; extent=%i].",
          kTransactionFile, static_cast<long long>(j + 1), Rf_type2char(TYPEOF(name)),
          Rf_length(name));
    }
  }
  return names;
}

}  // namespace

// Writes x as transaction.tab in R's working directory, replacing a file of
// that name only once the new one is complete, in as many threads as
// thread_count() gives. A matrix with no columns needs no names.
//
// A double matrix is read in place: the writer only reads it, and asking R
// for writable data (as a typed view does) makes R copy a matrix whose names
// were set by colnames<-, since R then keeps the new names on a wrapper of the
// values it still shares. Anything else goes through the view's conversion.
void write_transactions(SEXP x) {
  Rcpp::RObject converted;
  if (TYPEOF(x) != REALSXP || !Rf_isMatrix(x)) {
    converted = Rcpp::NumericMatrix(x);
    x = converted;
  }
  const R_xlen_t nrow = Rf_nrows(x);
  const R_xlen_t ncol = Rf_ncols(x);
  const std::vector<std::string> names = column_names(x, ncol);
  const unsigned threads = thread_count();
  // Ctrl-C is seen between blocks of rows; the old file then stays.
  tavex_module::HostSession session(false);
  tavex_module::RunHosted(session, [&](const tavex::HostHooks& hooks) {
    tavex::write_transaction_file(kTransactionFile, REAL_RO(x), static_cast<std::size_t>(nrow),
                                  static_cast<std::size_t>(ncol), names, threads, &hooks);
  });
}

// Writes the bytes of a raw vector to path under the package's writer policy
// (export/output_file.h); pages written from R come this way.
void write_file(SEXP path, SEXP bytes) {
  if (TYPEOF(path) != STRSXP || Rf_xlength(path) != 1 || STRING_ELT(path, 0) == NA_STRING)
    Rcpp::stop("write_file: the path must be one text");
  if (TYPEOF(bytes) != RAWSXP) Rcpp::stop("write_file: the content must be a raw vector");
  const std::string target = Rf_translateChar(STRING_ELT(path, 0));
  tavex::write_file(target, reinterpret_cast<const char*>(RAW(bytes)),
                    static_cast<std::size_t>(Rf_xlength(bytes)));
}

// 0 when every value of the double matrix x lies in 0..1, 1 when some is NA
// or NaN, 2 when some number lies outside 0..1; in threads.
int table_values(SEXP x) {
  if (TYPEOF(x) != REALSXP) Rcpp::stop("the table must hold doubles");
  return static_cast<int>(
      tavex::scan_table(REAL_RO(x), static_cast<std::size_t>(Rf_xlength(x)), thread_count()));
}
