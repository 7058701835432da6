// The dynamic cloud against a literal transcription of its rules, and the
// cases where stale bounds, empty classes and cycles decide the outcome.
#include "cloud/dynamic_cloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "test_support.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Outcome {
  std::string report;
  std::vector<double> from, to;
  std::vector<int> interval;
  long long passes = 0;
};

// The rules written out plainly: every centre summed afresh, every class tried
// for every value, every interval tried for every value, and every earlier
// state of the bounds kept to recognise a cycle. Once a state repeats, the
// passes go on for one whole period: the stop rule ends them there if a total
// of the cycle repeats the one before it, and otherwise nothing ever would,
// so the outcome is that of the first repeated state.
Outcome literal_cloud(const std::vector<double>& x, int k) {
  const long n = static_cast<long>(x.size());
  std::vector<double> s(x);
  auto numbers_end = std::partition(s.begin(), s.end(), [](double v) { return !std::isnan(v); });
  std::sort(s.begin(), numbers_end);
  std::vector<long> lo(k), hi(k);
  std::vector<double> centre(k);
  std::vector<bool> has_centre(k);
  lo[0] = 0;
  hi[k - 1] = n - 1;
  for (int i = 0; i + 1 < k; ++i) {
    const long b = static_cast<long>(static_cast<long long>(i + 1) * n / k);
    lo[i + 1] = b;
    hi[i] = b - 1;
  }
  const auto state = [&] {
    std::vector<long> both(lo);
    both.insert(both.end(), hi.begin(), hi.end());
    return both;
  };
  std::map<std::vector<long>, long long> seen{{state(), 0}};
  Outcome out;
  double previous = 0;
  long long repeated_at = -1, period = 0;
  std::vector<long> repeated_lo, repeated_hi;
  for (;;) {
    for (int j = 0; j < k; ++j) {
      has_centre[j] = hi[j] >= lo[j];
      if (!has_centre[j]) continue;
      double sum = 0;
      for (long i = lo[j]; i <= hi[j]; ++i) sum += s[i];
      centre[j] = sum / static_cast<double>(hi[j] - lo[j] + 1);
    }
    double total = 0;
    int current = 0;
    for (long i = 0; i < n; ++i) {
      double best = 1e300;
      int b = -1;
      for (int j = 0; j < k; ++j) {
        if (!has_centre[j]) continue;
        const double d = (centre[j] - s[i]) * (centre[j] - s[i]);
        if (d < best) {
          best = d;
          b = j;
        }
      }
      if (b < 0) continue;
      total += best;
      if (b != current) {
        hi[current] = i - 1;
        lo[b] = i;
        current = b;
      }
    }
    ++out.passes;
    if (total == previous) break;
    previous = total;
    if (repeated_at < 0) {
      auto earlier = seen.find(state());
      if (earlier != seen.end() && earlier->second < out.passes - 1) {
        repeated_at = out.passes;
        period = out.passes - earlier->second;
        repeated_lo = lo;
        repeated_hi = hi;
      }
      seen[state()] = out.passes;
    } else if (out.passes == repeated_at + period) {
      out.passes = repeated_at;
      lo = repeated_lo;
      hi = repeated_hi;
      break;
    }
    if (out.passes > 100000) {
      ADD_FAILURE() << "literal iteration does not end";
      break;
    }
  }
  std::ostringstream report;
  report << k << "\n" << n << "\n\nOptimal Parameters\n";
  for (int j = 0; j < k; ++j) {
    const bool empty = hi[j] < lo[j];
    out.from.push_back(empty ? kNaN : s[lo[j]]);
    out.to.push_back(empty ? kNaN : s[hi[j]]);
    report << "From " << out.from[j] << " To " << out.to[j] << "\n";
  }
  out.report = report.str();
  out.interval.assign(n, 0);
  for (long i = 0; i < n; ++i)
    for (int j = 0; j < k; ++j)
      if (out.from[j] <= x[i] && x[i] <= out.to[j]) out.interval[i] = j + 1;
  return out;
}

Outcome fast_cloud(const std::vector<double>& x, int k,
                   tavex::CloudPass how = tavex::CloudPass::kByRuns) {
  std::ostringstream report;
  tavex::CloudPartition p = tavex::dynamic_cloud(x, k, report, how);
  return {report.str(), p.from, p.to, p.interval, p.passes};
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
  }
  return true;
}

std::string show(const std::vector<double>& x, int k) {
  std::ostringstream out;
  out.precision(17);
  out << "k = " << k << ", x =";
  for (double v : x) out << " " << v;
  return out.str();
}

void expect_equal_outcomes(const Outcome& got, const Outcome& want, const std::vector<double>& x,
                           int k) {
  EXPECT_EQ(got.report, want.report) << show(x, k);
  EXPECT_TRUE(same_bits(got.from, want.from) && same_bits(got.to, want.to)) << show(x, k);
  EXPECT_EQ(got.interval, want.interval) << show(x, k);
  EXPECT_EQ(got.passes, want.passes) << show(x, k);
}

// Both ways of running a pass against the literal rules.
void expect_same(const std::vector<double>& x, int k) {
  const Outcome want = literal_cloud(x, k);
  expect_equal_outcomes(fast_cloud(x, k, tavex::CloudPass::kByRuns), want, x, k);
  expect_equal_outcomes(fast_cloud(x, k, tavex::CloudPass::kByValue), want, x, k);
}

// Values drawn so that ties, rounded means and absorbed differences are
// frequent: small integers, multiples of 0.1, dyadic fractions, values near
// 1e15 beside values near 0, multiples of 1e17 beside values near 0 (from
// 1e17, the centres 0.1, 0.2 and 2e17 are all exactly 1e34 away), values
// near 1e152 beside small ones (too far from each other's centres to count),
// and now and then an infinite or NaN value; and plain continuous values in a few
// clumps, where the passes cut runs of positions rather than go value by
// value.
std::vector<double> random_values(std::mt19937& draw, std::size_t n) {
  std::vector<double> x(n);
  const unsigned kind = draw() % 8;
  std::normal_distribution<double> noise(0.0, 1.0);
  for (double& v : x) {
    switch (kind) {
      case 0:
        v = static_cast<double>(draw() % 5);
        break;
      case 1:
        v = (draw() % 8) * 0.1;
        break;
      case 2:
        v = std::ldexp(static_cast<double>(draw() % 64), -static_cast<int>(draw() % 5));
        break;
      case 3:
        v = (draw() % 2 ? 1e15 : 0.0) + (draw() % 9) * 0.1;
        break;
      case 4:
        v = draw() % 2 ? (draw() % 4) * 0.1 : (1 + draw() % 3) * 1e17;
        break;
      case 5:
        v = draw() % 3 ? static_cast<double>(draw() % 5) : (1.0 + draw() % 3) * 1e152;
        break;
      default:
        v = 10.0 * (draw() % 4) + noise(draw);
        break;
    }
    if (kind == 7) continue;  // no NaN or infinite values in these
    const unsigned rare = draw() % 40;
    if (rare == 0) v = kNaN;
    if (rare == 1) v = (draw() % 2 ? kInf : -kInf);
  }
  return x;
}

TEST(DynamicCloud, FastPassesMatchTheLiteralRulesOnRandomInputs) {
  const unsigned seed = test_seed();
  std::mt19937 draw(seed);
  for (int trial = 0; trial < 600; ++trial) {
    const std::size_t n = draw() % 15;
    const int k = 1 + static_cast<int>(draw() % (n + 3));
    expect_same(random_values(draw, n), k);
  }
  for (int trial = 0; trial < 6; ++trial) {
    const std::size_t n = 500 + draw() % 1500;
    const int k = 1 + static_cast<int>(draw() % 30);
    expect_same(random_values(draw, n), k);
  }
}

// Long inputs with many classes, where centres move for hundreds of passes:
// the passes by runs against the passes value by value.
TEST(DynamicCloud, PassesByRunsMatchPassesByValueOnLongInputs) {
  std::mt19937 draw(test_seed());
  for (int trial = 0; trial < 20; ++trial) {
    const std::size_t n = 5000 + draw() % 15000;
    const int k = 2 + static_cast<int>(draw() % 60);
    const std::vector<double> x = random_values(draw, n);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", n = " + std::to_string(n) +
                 ", k = " + std::to_string(k));
    const Outcome by_value = fast_cloud(x, k, tavex::CloudPass::kByValue);
    const Outcome by_runs = fast_cloud(x, k, tavex::CloudPass::kByRuns);
    EXPECT_EQ(by_runs.report, by_value.report);
    EXPECT_TRUE(same_bits(by_runs.from, by_value.from) && same_bits(by_runs.to, by_value.to));
    EXPECT_EQ(by_runs.interval, by_value.interval);
    EXPECT_EQ(by_runs.passes, by_value.passes);
  }
}

// Cases whose outcome follows from stale bounds, empty classes or the stop
// rule; each expected report was worked out by hand from the rules.
TEST(DynamicCloud, StaleBoundsEmptyClassesAndStops) {
  struct Case {
    const char* what;
    std::vector<double> x;
    int k;
    std::string classes;  // the report after "Optimal Parameters"
    std::vector<int> interval;
    long long passes;
  };
  const std::vector<Case> cases = {
      {"k = 1: the minimum and the maximum", {3, -1, 2.5}, 1, "From -1 To 3\n", {1, 1, 1}, 2},
      {"k = n distinct values: the first pass totals 0 and stops",
       {30, 10, 20},
       3,
       "From 10 To 10\nFrom 20 To 20\nFrom 30 To 30\n",
       {3, 1, 2},
       1},
      // The mean of three 0.1 is 0.10000000000000002, so the class whose
      // centre is 0.1 exactly takes the 0.1 values from class 1, which
      // becomes empty.
      {"a class emptied during the iteration",
       {0.1, 0.1, 0.2, 0.1},
       3,
       "From nan To nan\nFrom 0.1 To 0.1\nFrom 0.2 To 0.2\n",
       {2, 2, 3, 2},
       4},
      // Classes 1 and 3 start empty (positions 0..-1 and 1..0).
      {"k > n",
       {5, 2},
       4,
       "From nan To nan\nFrom 2 To 2\nFrom nan To nan\nFrom 5 To 5\n",
       {4, 2},
       1},
      {"no values", {}, 2, "From nan To nan\nFrom nan To nan\n", {}, 1},
      // Equal centres: the lower class takes both values, class 3 is never
      // visited and keeps its bounds, and the last matching interval wins.
      {"equal centres leave a stale class",
       {4, 4},
       3,
       "From nan To nan\nFrom 4 To 4\nFrom 4 To 4\n",
       {3, 3},
       1},
      // Near 1e15 doubles are 0.125 apart, so a = 1e15 + 0.625 and
      // b = 1e15 + 0.75 average to b in class 1 while three b average to a in
      // class 2. The pass gives a to class 2 and the b to class 1, which is
      // current when the pass ends and keeps its stale upper bound -1: the b
      // lie in no interval. The first total is 0, which ends the iteration.
      {"values outside every interval",
       {1e15 + 0.75, 1e15 + 0.75, 1e15 + 0.75, 1e15 + 0.75, 1e15 + 0.625},
       2,
       "From nan To nan\nFrom 1e+15 To 1e+15\n",
       {0, 0, 0, 0, 2},
       1},
      // The NaN sorts last and makes the centre of class 2 NaN, so no value
      // moves; the upper bound NaN contains nothing.
      {"NaN values", {1, kNaN, 2}, 2, "From 1 To 1\nFrom 2 To nan\n", {1, 0, 0}, 2},
      {"six significant digits",
       {1234567, 1e-7, -2},
       3,
       "From -2 To -2\nFrom 1e-07 To 1e-07\nFrom 1.23457e+06 To 1.23457e+06\n",
       {3, 2, 1},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome got = fast_cloud(c.x, c.k);
    EXPECT_EQ(got.report, std::to_string(c.k) + "\n" + std::to_string(c.x.size()) +
                              "\n\nOptimal Parameters\n" + c.classes);
    EXPECT_EQ(got.interval, c.interval);
    EXPECT_EQ(got.passes, c.passes);
    expect_same(c.x, c.k);
  }
}

// Near 1e15 the rounded means make the bounds alternate between {a}{b, c, c, c}
// and {a, b}{c, c, c} (a < b < c 1/8 apart), with totals 0.046875 and
// 0.015625: the total never repeats, and the second pass is back at the
// initial bounds.
TEST(DynamicCloud, ACycleEndsAtItsFirstRepeatedState) {
  const std::vector<double> x = {1e15 + 0.6, 1e15 + 0.5, 1e15 + 0.8, 1e15 + 0.8, 1e15 + 0.8};
  const Outcome got = fast_cloud(x, 2);
  EXPECT_EQ(got.passes, 2);
  EXPECT_EQ(got.interval, (std::vector<int>{1, 1, 2, 2, 2}));
  expect_same(x, 2);
}

// Near 1e15 the bounds of these values run through a cycle of three states
// from pass 3 on, and pass 6 is back at the bounds of pass 3. The totals of
// passes 6 and 7 are those of the pairs of states that close the cycle, and
// they are equal (0.25): the stop rule ends the iteration after pass 7, with
// the bounds of pass 7, not at the first repeated state.
TEST(DynamicCloud, ACycleWhoseClosingTotalsRepeatEndsByTheStopRule) {
  std::vector<double> x;
  for (double d : {0.0, 0.4, 0.4, 0.6, 0.8, 0.9, 1.1, 1.2, 1.4, 1.9, 1.9}) x.push_back(1e15 + d);
  const Outcome got = fast_cloud(x, 4);
  EXPECT_EQ(got.passes, 7);
  EXPECT_EQ(got.interval, (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4}));
  EXPECT_EQ(got.to[0], x[2]);
  expect_same(x, 4);
}

TEST(DynamicCloud, KeepsTheInputAndRejectsKBelowOne) {
  const std::vector<double> x = {3, 1, 2, 1};
  std::ostringstream report;
  EXPECT_THROW(tavex::dynamic_cloud(x, 0, report), std::invalid_argument);
  EXPECT_THROW(tavex::dynamic_cloud(x, -3, report), std::invalid_argument);
  EXPECT_EQ(report.str(), "");
  const tavex::CloudPartition p = tavex::dynamic_cloud(x, 2, report);
  EXPECT_EQ(x, (std::vector<double>{3, 1, 2, 1}));
  EXPECT_EQ(p.interval, (std::vector<int>{2, 1, 2, 1}));
}

}  // namespace
