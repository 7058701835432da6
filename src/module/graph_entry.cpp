// R entry of the arcs that paths imply: node numbers come 1-based from R.
#include <vector>

#include "graph/implied_arcs.h"
#include "module/entries.h"
#include "module/host.h"

// Checks and copies the arcs into plain vectors, lets the core mark them under a HostSession, and
// returns one logical per arc in input order.
Rcpp::LogicalVector implied_arcs(int n, Rcpp::IntegerVector from, Rcpp::IntegerVector to,
                                 Rcpp::NumericVector value, Rcpp::IntegerVector rank) {
  const R_xlen_t m = from.size();
  if (n < 0 || to.size() != m || value.size() != m || rank.size() != m)
    Rcpp::stop("the arcs need a tail, a head, a value and a rank each");
  std::vector<int> tail(m), head(m), ranks(rank.begin(), rank.end());
  std::vector<double> values(value.begin(), value.end());
  for (R_xlen_t k = 0; k < m; ++k) {
    // NA, out-of-range ends and self-loops stop the call before the core runs. With n = 3, the arc
    // 3 to 1 passes and becomes 2 to 0.
    if (from[k] == NA_INTEGER || to[k] == NA_INTEGER || from[k] < 1 || from[k] > n ||
        to[k] < 1 || to[k] > n || from[k] == to[k] || rank[k] == NA_INTEGER)
      Rcpp::stop("arc %d does not join two of the %d nodes", static_cast<int>(k + 1), n);
    tail[k] = from[k] - 1;
    head[k] = to[k] - 1;
  }
  std::vector<char> hidden;
  tavex_module::HostSession session(false);
  tavex_module::RunHosted(session, [&](const tavex::HostHooks& hooks) {
    hidden = tavex_graph::implied_arcs(n, tail, head, values, ranks, &hooks);
  });
  // Reached only when RunHosted raised nothing, so hidden has been filled.
  Rcpp::LogicalVector result(m);
  for (R_xlen_t k = 0; k < m; ++k) result[k] = hidden[k] != 0;
  return result;
}
