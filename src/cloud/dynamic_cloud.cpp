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
//
// The reassignment runs over the gaps between consecutive sorted centres
// (gap q holds the finite values v with centre q - 1 <= v < centre q). Inside
// a gap the rounded distance to the left centre does not decrease and the one
// to the right centre does not increase as v grows, so the gap splits into at
// most three runs (left centre nearer, equally near, right centre nearer)
// found by binary search; each run then adds its distances to the total in
// position order with no per-value decision. That holds when no third centre
// can tie with a neighbour and no distance reaches the limit; gaps where
// either might happen (see plain_gap) and the non-finite values go value by
// value. Both ways give the same classes, bounds and total bit for bit.
class Iteration {
 public:
  Iteration(const std::vector<double>& s, std::size_t classes, CloudPass how)
      : s_(s),
        how_(how),
        centre_(classes, 0.0),
        has_centre_(classes, 0),
        summed_{std::vector<Position>(classes, 0), std::vector<Position>(classes, -1)} {
    const auto finite = [](double v) { return std::isfinite(v); };
    const auto first = std::find_if(s.begin(), s.end(), finite);
    finite_begin_ = first - s.begin();
    finite_end_ = std::find_if_not(first, s.end(), finite) - s.begin();
  }

  // Centres from the bounds, then the reassignment pass, which moves the
  // bounds where the nearest class changes. Returns the pass's total squared
  // distance. Cost: O(n + k log n) plus the length of the classes whose
  // bounds changed.
  double pass(Bounds& bounds) {
    const std::size_t classes = centre_.size();
    stale_.clear();
    for (std::size_t j = 0; j < classes; ++j) {
      const Position lo = bounds.lo[j], hi = bounds.hi[j];
      has_centre_[j] = hi >= lo;
      if (!has_centre_[j] || (summed_.lo[j] == lo && summed_.hi[j] == hi)) continue;
      stale_.push_back(static_cast<int>(j));
      summed_.lo[j] = lo;
      summed_.hi[j] = hi;
    }
    sum_classes(stale_);
    sort_centres(centre_, has_centre_, order_, sorted_);

    total_ = 0;
    current_ = 0;
    bounds_ = &bounds;
    for (Position i = 0; i < finite_begin_; ++i) value_by_scan(i);
    if (how_ == CloudPass::kByValue) {
      std::size_t q = 0;  // centres <= the value
      for (Position i = finite_begin_; i < finite_end_; ++i) {
        while (q < sorted_.value.size() && sorted_.value[q] <= s_[i]) ++q;
        value_by_neighbours(i, q);
      }
    } else if (!sorted_.value.empty()) {
      Position gap_begin = finite_begin_;
      const std::size_t m = sorted_.value.size();
      for (std::size_t q = 0; q <= m; ++q) {
        const Position gap_end =
            q < m ? std::lower_bound(s_.begin() + gap_begin, s_.begin() + finite_end_,
                                     sorted_.value[q]) -
                        s_.begin()
                  : finite_end_;
        if (gap_begin < gap_end) gap(q, gap_begin, gap_end);
        gap_begin = gap_end;
      }
    }
    for (Position i = finite_end_; i < static_cast<Position>(s_.size()); ++i) value_by_scan(i);
    return total_;
  }

 private:
  // The centre of every class of list, its values summed in position order.
  // A sum is a chain of dependent additions, so four classes are summed side
  // by side (the longest first, each group of four running together until
  // its shortest class ends, then three, two, one): the same additions in the
  // same order per class, at several times the rate of one chain.
  void sum_classes(std::vector<int>& list) {
    const auto length = [this](int j) { return summed_.hi[j] - summed_.lo[j] + 1; };
    std::sort(list.begin(), list.end(), [&](int a, int b) {
      return length(a) > length(b) || (length(a) == length(b) && a < b);
    });
    std::size_t g = 0;
    for (; g + 4 <= list.size(); g += 4) {
      const double* p[4];
      Position len[4];
      for (int u = 0; u < 4; ++u) {
        p[u] = s_.data() + summed_.lo[list[g + u]];
        len[u] = length(list[g + u]);
      }
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      Position t = 0;
      for (; t < len[3]; ++t) {
        s0 += p[0][t];
        s1 += p[1][t];
        s2 += p[2][t];
        s3 += p[3][t];
      }
      for (; t < len[2]; ++t) {
        s0 += p[0][t];
        s1 += p[1][t];
        s2 += p[2][t];
      }
      for (; t < len[1]; ++t) {
        s0 += p[0][t];
        s1 += p[1][t];
      }
      for (; t < len[0]; ++t) s0 += p[0][t];
      const double sums[4] = {s0, s1, s2, s3};
      for (int u = 0; u < 4; ++u) centre_[list[g + u]] = sums[u] / static_cast<double>(len[u]);
    }
    for (; g < list.size(); ++g) {
      const int j = list[g];
      double sum = 0;
      for (Position i = summed_.lo[j]; i <= summed_.hi[j]; ++i) sum += s_[i];
      centre_[j] = sum / static_cast<double>(length(j));
    }
  }

  // Value i joins class b (kNoClass: it stays where it is and adds nothing).
  void assign(Position i, int b, double distance) {
    if (b == kNoClass) return;
    total_ += distance;
    if (b != current_) move_to(i, b);
  }

  void move_to(Position i, int b) {
    bounds_->hi[current_] = i - 1;
    bounds_->lo[b] = i;
    current_ = b;
  }

  void value_by_scan(Position i) {
    double d;
    const int b = nearest_by_scan(centre_, has_centre_, s_[i], &d);
    assign(i, b, d);
  }

  void value_by_neighbours(Position i, std::size_t q) {
    double d;
    const int b = nearest_by_neighbours(sorted_, q, s_[i], &d);
    assign(i, b, d);
  }

  // Positions [begin, end) all join class b, whose centre is centre (for a
  // run of equally near centres: either of the two, the distances are equal).
  void run(Position begin, Position end, int b, double centre) {
    if (begin >= end) return;
    if (b != current_) move_to(begin, b);
    double total = total_;
    for (Position i = begin; i < end; ++i) total += squared_distance(centre, s_[i]);
    total_ = total;
  }

  // Whether gap q ([begin, end)) can be cut into runs: every distance to its
  // nearer neighbour centre below kFarthest, and no centre beyond the two
  // neighbours ever as near as the neighbour on its side. For centres a < b
  // <= v (or v < b < a), the rounded distances to a and b differ when b - a
  // exceeds 2^-48 of the reach |v - a| and is far from underflow: the
  // rounding of the two differences and of their squares, each at most half
  // an ulp, cannot then close the gap between the squares.
  bool plain_gap(std::size_t q, Position begin, Position end) const {
    const std::vector<double>& c = sorted_.value;
    const std::size_t m = c.size();
    const double first = s_[begin], last = s_[end - 1];
    const double farthest = q == 0   ? squared_distance(c[0], first)
                            : q == m ? squared_distance(c[m - 1], last)
                                     : squared_distance(c[q], c[q - 1]);
    if (!(farthest < kFarthest)) return false;
    const auto apart = [](double between, double reach) {
      return between > 0x1p-48 * reach && between > 1e-140;
    };
    if (q >= 2 && !apart(c[q - 1] - c[q - 2], last - c[q - 2])) return false;
    if (q + 1 < m && !apart(c[q + 1] - c[q], c[q + 1] - first)) return false;
    return true;
  }

  void gap(std::size_t q, Position begin, Position end) {
    const std::vector<double>& c = sorted_.value;
    const std::vector<int>& id = sorted_.id;
    const std::size_t m = c.size();
    if (!plain_gap(q, begin, end)) {
      for (Position i = begin; i < end; ++i) value_by_neighbours(i, q);
      return;
    }
    if (q == 0) return run(begin, end, id[0], c[0]);
    if (q == m) return run(begin, end, id[m - 1], c[m - 1]);
    const double left = c[q - 1], right = c[q];
    const auto first = s_.begin() + begin, last = s_.begin() + end;
    const auto tie = std::partition_point(first, last, [=](double v) {
      return squared_distance(left, v) < squared_distance(right, v);
    });
    const auto right_nearer = std::partition_point(tie, last, [=](double v) {
      return !(squared_distance(right, v) < squared_distance(left, v));
    });
    const Position tie_at = tie - s_.begin(), right_at = right_nearer - s_.begin();
    run(begin, tie_at, id[q - 1], left);
    run(tie_at, right_at, std::min(id[q - 1], id[q]), left);
    run(right_at, end, id[q], right);
  }

  const std::vector<double>& s_;
  CloudPass how_;
  Position finite_begin_ = 0, finite_end_ = 0;
  std::vector<double> centre_;
  std::vector<char> has_centre_;
  Bounds summed_;
  std::vector<int> order_, stale_;
  SortedCentres sorted_;
  // State of the pass under way.
  double total_ = 0;
  int current_ = 0;
  Bounds* bounds_ = nullptr;
};

}  // namespace

CloudPartition dynamic_cloud(const std::vector<double>& x, int k, std::ostream& report,
                             CloudPass how, const HostHooks* hooks) {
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
  Iteration iteration(s, classes, how);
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
