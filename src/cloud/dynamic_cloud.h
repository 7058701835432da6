// Partition of a numeric variable into k intervals by dynamic clouds: a
// one-dimensional k-means on the sorted values in which every class is a run
// of consecutive sorted positions [lo, hi].
//
// Contract with the module: the caller owns x and the report stream; the
// partition copies x, leaves it unchanged and returns the interval number of
// every value in the input order. The report is written to the stream it is
// given (the process's standard output in the package), each line ended by a
// newline and a flush:
//
//   k
//   n
//   <empty line>
//   Optimal Parameters
//   From <smallest value of class 1> To <largest value of class 1>
//   ... one line per class, in class order
//
// with doubles in the stream's current (by default: general, 6 digits) format.
// An empty class has no values, so its bounds are NaN and print as the stream
// prints NaN ("From nan To nan"); it contains no value.
#ifndef TAVEX_CLOUD_DYNAMIC_CLOUD_H
#define TAVEX_CLOUD_DYNAMIC_CLOUD_H

#include <cstddef>
#include <ostream>
#include <vector>

#include "common/host_hooks.h"

namespace tavex {

struct CloudPartition {
  // Per input value: the number (1..k) of the last interval that contains it,
  // or 0 when none does.
  std::vector<int> interval;
  // Per class: its smallest and largest value, NaN when the class is empty.
  std::vector<double> from, to;
  // Passes of the iteration, the last one included (for a cycle: up to its
  // first repeated state; the passes replayed to find that state not counted).
  long long passes = 0;
};

// How a reassignment pass finds the nearest centres: by runs of positions cut
// at the points where the nearest centre changes (the default), or value by
// value, the plain way the runs are checked against. Both give the same
// result bit for bit.
enum class CloudPass { kByRuns, kByValue };

// Cuts x into k classes: classes of equal count first, then alternately the
// centre (mean) of every class and a pass reassigning each sorted value to
// the nearest centre (lowest class number among equally near ones; only
// distances below 1e300 count), until a pass's total squared distance equals
// the previous one's exactly. A pass moves the bounds only where the nearest
// class changes, so classes it never enters or leaves keep stale bounds.
//
// Edge behaviour: k > n leaves classes empty from the start; a class can also
// become empty during the iteration (three values of 0.1 average to
// 0.10000000000000002, so a class whose centre is exactly 0.1 takes them
// from their first class). An empty class has no centre, is never nearest
// and stays empty. A value with no counting distance (NaN, infinite, or 1e150
// and more away from every centre) stays in the current class and adds
// nothing to the total. NaN values sort after all others and lie in no
// interval. Stale bounds and rounding can make the bounds cycle through
// several states whose totals never repeat from one pass to the next; the
// iteration then ends at the first pass whose bounds equal those of an
// earlier state (the initial one included) other than the one just before,
// with those bounds: the only way the loop could go on is for ever.
//
// hooks (may be null) is told the pass count and asked between passes
// whether to stop; then Interrupted is thrown before the bounds are reported.
//
// Throws std::invalid_argument when k < 1. Cost: O(n log n) for the sort,
// then O(n + k log n) per pass (one addition per value and a binary search
// per pair of neighbouring centres) plus the length of the classes whose
// bounds moved, and O(n + k log n) for the intervals; memory O(n + k).
CloudPartition dynamic_cloud(const std::vector<double>& x, int k, std::ostream& report,
                             CloudPass how = CloudPass::kByRuns, const HostHooks* hooks = nullptr);

}  // namespace tavex

#endif
