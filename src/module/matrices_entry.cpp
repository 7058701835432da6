// R entry of the index matrices computed from a table: the table is read in
// place, the matrix of the index asked for is filled by the core in
// src/miner and handed back bare (the R side names it).
#include "miner/pair_indices.h"
#include "module/console.h"
#include "module/entries.h"
#include "module/host.h"

// index: 0 classical, 1 entropic, 2 implifiance, 3 classical similarity, 4
// confidence. The
// attributes of `index` ask for a progress bar (module/console.h).
Rcpp::NumericMatrix pair_indices(const MatrixArgument& table, SEXP index, bool binomial) {
  const int code = Rcpp::as<int>(index);
  if (code < 0 || code > 4) Rcpp::stop("unknown index code %d", code);
  const tavex_module::CallSettings settings = tavex_module::SettingsOf(index);
  const int cols = table.ncol();
  Rcpp::NumericMatrix out(Rcpp::no_init(cols, cols));
  double* values = REAL(out);
  const unsigned threads = thread_count();
  tavex_module::HostSession session(settings.progress);
  tavex_module::RunHosted(session, [&](const tavex::HostHooks& hooks) {
    tavex_miner::pair_index_matrix(table.values(), static_cast<std::size_t>(table.nrow()),
                                   static_cast<std::size_t>(cols),
                                   static_cast<tavex_miner::PairIndex>(code), binomial, threads,
                                   &hooks, values);
  });
  return out;
}
