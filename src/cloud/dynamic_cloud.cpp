#include "cloud/dynamic_cloud.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace tavex {

namespace {

using Position = std::ptrdiff_t;

constexpr double kFarthest = 1e300;  // distances at or beyond this never count
constexpr int kNoClass = -1;

double squared_distance(double centre, double value) {
  const double d = centre - value;
  return d * d;
}

// x sorted ascending with NaN after every other value, and the zeros of equal
// value ordered -0 first, so that the report never depends on how the sort
// orders equal elements. Cost: O(n log n).
std::vector<double> sorted_copy(const std::vector<double>& x) {
  std::vector<double> s(x);
  auto numbers_end = std::partition(s.begin(), s.end(), [](double v) { return !std::isnan(v); });
  std::sort(s.begin(), numbers_end);
  auto zeros = std::equal_range(s.begin(), numbers_end, 0.0);
  const auto negative =
      std::count_if(zeros.first, zeros.second, [](double v) { return std::signbit(v); });
  std::fill(zeros.first, zeros.first + negative, -0.0);
  std::fill(zeros.first + negative, zeros.second, 0.0);
  return s;
}

// The class whose centre is nearest to v under the literal rule: classes tried
// in increasing number against a running minimum that starts at kFarthest and
// is replaced only by a strictly smaller distance. kNoClass when no distance
// counts. Cost: O(k).
int nearest_by_scan(const std::vector<double>& centre, const std::vector<char>& has_centre,
                    double v, double* distance) {
  double best = kFarthest;
  int chosen = kNoClass;
  for (std::size_t j = 0; j < centre.size(); ++j) {
    if (!has_centre[j]) continue;
    const double d = squared_distance(centre[j], v);
    if (d < best) {
      best = d;
      chosen = static_cast<int>(j);
    }
  }
  *distance = best;
  return chosen;
}

// The finite centres in ascending order, each value once with the lowest class
// number that has it (equal centres are always equally near, and the lowest
// number wins).
struct SortedCentres {
  std::vector<double> value;
  std::vector<int> id;
};

void sort_centres(const std::vector<double>& centre, const std::vector<char>& has_centre,
                  std::vector<int>& order, SortedCentres& out) {
  order.clear();
  for (std::size_t j = 0; j < centre.size(); ++j)
    if (has_centre[j] && std::isfinite(centre[j])) order.push_back(static_cast<int>(j));
  std::sort(order.begin(), order.end(), [&centre](int a, int b) {
    return centre[a] < centre[b] || (centre[a] == centre[b] && a < b);
  });
  out.value.clear();
  out.id.clear();
  for (int j : order) {
    if (!out.value.empty() && out.value.back() == centre[j]) continue;
    out.value.push_back(centre[j]);
    out.id.push_back(j);
  }
}

// The literal rule's class for a finite value v, found from its neighbours
// among the sorted centres. q is the number of centres <= v.
//
// Why this equals the scan: fl(c - v) is monotone in c, so the rounded squared
// distance does not increase over the centres below v and does not decrease
// over those above it. The least distance is therefore that of centre q - 1
// or q, and the centres that reach it exactly (several can, when rounding
// absorbs their difference) form one run around q; the scan picks the lowest
// class number of that run. Infinite centres are left out: their distance to
// a finite value is infinite or NaN and never counts.
int nearest_by_neighbours(const SortedCentres& c, std::size_t q, double v, double* distance) {
  const std::size_t m = c.value.size();
  const double left = q > 0 ? squared_distance(c.value[q - 1], v) : kFarthest;
  const double right = q < m ? squared_distance(c.value[q], v) : kFarthest;
  const double best = std::min(left, right);
  *distance = kFarthest;
  if (!(best < kFarthest)) return kNoClass;
  *distance = best;
  int chosen = std::numeric_limits<int>::max();
  if (left == best) {
    for (std::size_t u = q; u > 0 && squared_distance(c.value[u - 1], v) == best; --u)
      chosen = std::min(chosen, c.id[u - 1]);
  }
  if (right == best) {
    for (std::size_t u = q; u < m && squared_distance(c.value[u], v) == best; ++u)
      chosen = std::min(chosen, c.id[u]);
  }
  return chosen;
}

// Bounds of every class; a pass of the iteration maps one state to the next.
struct Bounds {
  std::vector<Position> lo, hi;
  bool operator==(const Bounds& other) const { return lo == other.lo && hi == other.hi; }
};

// Per input value, the largest class number j + 1 with from[j] <= x <= to[j],
// or 0. The classes are painted onto the sorted positions from the last to
// the first, each position once (a skip list of positions still unpainted);
// equal values share one label, so runs of labels along the sorted values
// give every input value its label by a binary search.
// Cost: O(n α(n) + k log n) for the painting, O(n log r) for the r runs.
std::vector<int> intervals_of(const std::vector<double>& x, const std::vector<double>& s,
                              const std::vector<double>& from, const std::vector<double>& to) {
  const auto numbers_end =
      std::partition_point(s.begin(), s.end(), [](double v) { return !std::isnan(v); });
  const std::size_t m = static_cast<std::size_t>(numbers_end - s.begin());
  std::vector<int> label(m, 0);
  std::vector<std::size_t> next_unpainted(m + 1);
  std::iota(next_unpainted.begin(), next_unpainted.end(), std::size_t{0});
  const auto find = [&next_unpainted](std::size_t p) {
    std::size_t root = p;
    while (next_unpainted[root] != root) root = next_unpainted[root];
    while (next_unpainted[p] != root) {
      const std::size_t up = next_unpainted[p];
      next_unpainted[p] = root;
      p = up;
    }
    return root;
  };
  for (std::size_t j = from.size(); j-- > 0;) {
    if (!(from[j] <= to[j])) continue;  // empty class, or NaN bounds: contains nothing
    const std::size_t first =
        static_cast<std::size_t>(std::lower_bound(s.begin(), numbers_end, from[j]) - s.begin());
    const std::size_t last =
        static_cast<std::size_t>(std::upper_bound(s.begin(), numbers_end, to[j]) - s.begin());
    for (std::size_t p = find(first); p < last; p = find(p + 1)) {
      label[p] = static_cast<int>(j + 1);
      next_unpainted[p] = p + 1;
    }
  }
  std::vector<double> run_start;
  std::vector<int> run_label;
  for (std::size_t p = 0; p < m; ++p) {
    if (p == 0 || label[p] != label[p - 1]) {
      run_start.push_back(s[p]);
      run_label.push_back(label[p]);
    }
  }
  std::vector<int> result(x.size(), 0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) continue;
    const auto run = std::upper_bound(run_start.begin(), run_start.end(), x[i]) - run_start.begin();
    result[i] = run_label[static_cast<std::size_t>(run) - 1];
  }
  return result;
}

// The iteration over the sorted values s: one pass maps the bounds of the k
// classes to the next bounds. Centres are cached with the bounds they were
// summed over, so that a class the previous pass left alone is not summed
// again; a pass is a function of the bounds alone, which lets the caller
// replay passes from any earlier state.
class Iteration {
 public:
  Iteration(const std::vector<double>& s, std::size_t classes)
      : s_(s),
        centre_(classes, 0.0),
        has_centre_(classes, 0),
        summed_{std::vector<Position>(classes, 0), std::vector<Position>(classes, -1)} {}

  // Centres from the bounds, then the reassignment pass, which moves the
  // bounds where the nearest class changes. Returns the pass's total squared
  // distance. Cost: O(n + k log k) plus the length of the classes whose
  // bounds changed.
  double pass(Bounds& bounds) {
    const std::size_t classes = centre_.size();
    for (std::size_t j = 0; j < classes; ++j) {
      const Position lo = bounds.lo[j], hi = bounds.hi[j];
      has_centre_[j] = hi >= lo;
      if (!has_centre_[j] || (summed_.lo[j] == lo && summed_.hi[j] == hi)) continue;
      double sum = 0;
      for (Position i = lo; i <= hi; ++i) sum += s_[i];
      centre_[j] = sum / static_cast<double>(hi - lo + 1);
      summed_.lo[j] = lo;
      summed_.hi[j] = hi;
    }
    sort_centres(centre_, has_centre_, order_, sorted_);

    const Position n = static_cast<Position>(s_.size());
    double total = 0;
    int current = 0;
    std::size_t q = 0;  // centres <= the value
    for (Position i = 0; i < n; ++i) {
      const double v = s_[i];
      double d;
      int b;
      if (std::isfinite(v)) {
        while (q < sorted_.value.size() && sorted_.value[q] <= v) ++q;
        b = nearest_by_neighbours(sorted_, q, v, &d);
      } else {
        b = nearest_by_scan(centre_, has_centre_, v, &d);
      }
      if (b == kNoClass) continue;
      total += d;
      if (b != current) {
        bounds.hi[current] = i - 1;
        bounds.lo[b] = i;
        current = b;
      }
    }
    return total;
  }

 private:
  const std::vector<double>& s_;
  std::vector<double> centre_;
  std::vector<char> has_centre_;
  Bounds summed_;
  std::vector<int> order_;
  SortedCentres sorted_;
};

}  // namespace

CloudPartition dynamic_cloud(const std::vector<double>& x, int k, std::ostream& report,
                             const HostHooks* hooks) {
  if (k < 1) throw std::invalid_argument("number of partition must be at least 1");
  const Position n = static_cast<Position>(x.size());
  const std::size_t classes = static_cast<std::size_t>(k);
  report << k << std::endl;
  report << n << std::endl;

  const std::vector<double> s = sorted_copy(x);

  // Classes of equal count: class j holds floor(j n / k) .. floor((j + 1) n / k) - 1.
  Bounds initial{std::vector<Position>(classes), std::vector<Position>(classes)};
  initial.lo[0] = 0;
  initial.hi[classes - 1] = n - 1;
  for (std::size_t i = 0; i + 1 < classes; ++i) {
    const Position b = static_cast<Position>(static_cast<long long>(i + 1) * n / k);
    initial.lo[i + 1] = b;
    initial.hi[i] = b - 1;
  }

  // Stale bounds and rounding can make the bounds cycle through several
  // states whose totals never repeat from one pass to the next (values near
  // 1e15 beside values near 0 do it: the rounded squared distances tie in
  // ways that change with the centres). Brent's method on the bounds detects
  // such a cycle of period lambda >= 2 with O(k) memory; the passes are then
  // replayed from the start to find the first state mu of the cycle, and the
  // iteration ends as at the first repeated state: after pass mu + lambda,
  // with the bounds of state mu. A period of 1 needs nothing: the next pass
  // repeats the total and stops. One pair of totals of the cycle may not have
  // been compared yet when the cycle is seen: the total of state mu against
  // that of the state before it in the cycle, which the next pass compares
  // when the cycle is seen right at its first repeated state. If those two
  // are equal the stop rule ends the iteration there; otherwise no pass of
  // the cycle ever repeats its predecessor's total.
  Iteration iteration(s, classes);
  Bounds bounds = initial;
  Bounds saved = initial;
  long long power = 1, lambda = 0;
  CloudPartition result;
  double previous_total = 0;
  for (;;) {
    const double total = iteration.pass(bounds);
    ++result.passes;
    ReportProgress(hooks, "dynamic cloud: passes", static_cast<double>(result.passes), 0);
    if (total == previous_total) break;
    previous_total = total;
    ++lambda;
    if (lambda > 1 && bounds == saved) {
      Bounds next = bounds;
      if (iteration.pass(next) == previous_total) {
        bounds = next;
        ++result.passes;
        break;
      }
      Bounds tortoise = initial, hare = initial;
      for (long long i = 0; i < lambda; ++i) {
        iteration.pass(hare);
        CheckHost(hooks);
      }
      long long mu = 0;
      for (; !(tortoise == hare); ++mu) {
        CheckHost(hooks);
        iteration.pass(tortoise);
        iteration.pass(hare);
      }
      bounds = tortoise;
      result.passes = mu + lambda;
      break;
    }
    if (lambda == power) {
      saved = bounds;
      power *= 2;
      lambda = 0;
    }
  }

  result.from.assign(classes, std::numeric_limits<double>::quiet_NaN());
  result.to.assign(classes, std::numeric_limits<double>::quiet_NaN());
  report << std::endl << "Optimal Parameters" << std::endl;
  for (std::size_t j = 0; j < classes; ++j) {
    if (bounds.hi[j] >= bounds.lo[j]) {
      result.from[j] = s[bounds.lo[j]];
      result.to[j] = s[bounds.hi[j]];
    }
    report << "From " << result.from[j] << " To " << result.to[j] << std::endl;
  }
  result.interval = intervals_of(x, s, result.from, result.to);
  return result;
}

}  // namespace tavex
