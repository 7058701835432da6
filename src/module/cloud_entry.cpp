// dynamic_cloud from R: checks the number of classes, runs the partition of
// src/cloud on a copy of the values and returns the interval number of every
// value, in the input order.
//
// The report ("k", "n", an empty line, "Optimal Parameters" and one
// "From ... To ..." line per class) goes to R's output console, flushed at
// every line end, like the tree builders' reports; the attributes of k can
// make it quiet and show progress (module/console.h). Ctrl-C is seen between
// passes. k is checked
// before anything is printed:
// - more than one element: the range error "number of partition must be a
//   scalar";
// - no element, NA, or below 1: an R error (there is no class to cut into);
// - above both the number of values and kMaxEmptyClasses: an R error. k up
//   to n always works; a k beyond n leaves classes empty (reported as
//   "From nan To nan", holding no value), which is allowed up to that limit
//   so that an absurd k cannot print millions of empty lines or ask for
//   gigabytes of bounds.
// The values are not checked: NaN and NA sort after every number and lie in
// no interval (their element is 0), and infinite values never count as near a
// finite centre (see src/cloud/dynamic_cloud.h).
//
// The result carries the printed bounds as attributes "from" and "to" (one
// double per class), which cut_dynamic() reports.
#include <cmath>
#include <stdexcept>
#include <vector>

#include "cloud/dynamic_cloud.h"
#include "module/console.h"
#include "module/entries.h"
#include "module/host.h"

namespace {

// The largest k accepted beyond the number of values.
constexpr int kMaxEmptyClasses = 1000000;

int ClassCount(const Rcpp::IntegerVector& k, R_xlen_t n) {
  if (k.size() > 1) throw std::range_error("number of partition must be a scalar");
  if (k.size() == 0) Rcpp::stop("number of partition must be given: 'k' has length 0");
  const int classes = k[0];
  if (classes == NA_INTEGER) Rcpp::stop("number of partition must be a whole number, not NA");
  if (classes < 1) Rcpp::stop("number of partition must be at least 1, not %d", classes);
  if (classes > n && classes > kMaxEmptyClasses) {
    Rcpp::stop("number of partition %d exceeds both the number of values (%d) and %d", classes,
               static_cast<long long>(n), kMaxEmptyClasses);
  }
  return classes;
}

}  // namespace

Rcpp::IntegerVector dynamic_cloud(Rcpp::NumericVector x, Rcpp::IntegerVector k) {
  const int classes = ClassCount(k, x.size());
  const tavex_module::CallSettings settings = tavex_module::SettingsOf(k);
  const std::vector<double> values(x.begin(), x.end());
  tavex_module::HostSession session(settings.progress);
  tavex::CloudPartition partition;
  tavex_module::RunHosted(session, [&](const tavex::HostHooks& hooks) {
    tavex_module::ConsoleStream report(tavex_module::Console::output, settings.quiet);
    partition = tavex::dynamic_cloud(values, classes, report, tavex::CloudPass::kByRuns, &hooks);
  });
  Rcpp::IntegerVector result(partition.interval.begin(), partition.interval.end());
  // The bounds the report prints, so that R need not find them again: NA for
  // an empty class (and for a bound that is a NaN value of x).
  Rcpp::NumericVector from(partition.from.begin(), partition.from.end());
  Rcpp::NumericVector to(partition.to.begin(), partition.to.end());
  for (R_xlen_t j = 0; j < from.size(); ++j) {
    if (std::isnan(from[j])) from[j] = NA_REAL;
    if (std::isnan(to[j])) to[j] = NA_REAL;
  }
  result.attr("from") = from;
  result.attr("to") = to;
  return result;
}
