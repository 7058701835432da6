/*
 * Derives the additional quality measures of mined rules from the values stored with them. A
 * rule's row is first turned into counts and fractions, from which the entropy, inclusion and
 * implication index are worked out. Those formulas need the number of subjects, which can be
 * estimated from the rules themselves; that estimate has to be made before the indices. Whole
 * tables are computed in parallel slices, one row of indices per rule in table order, and
 * filtering later compacts table and indices together so that their rows still match.
 */
#include "miner/rule_indices.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "miner/parallel.h"

namespace tavex_miner {

// Entropy of the share of counter-examples, held at 1 from one half upwards so that more
// counter-examples never lower it. For counter 1 and base 4, u is 0.25 and the result about 0.811;
// a base of 0 or less counts as no counter-examples.
double counter_example_entropy(double counter, double base, double unknown) {
  if (std::isnan(base)) return unknown;
  double u = base > 0 ? counter / base : 0;
  if (std::isnan(u)) return unknown;
  // Counts rebuilt from rounded percentages can leave u slightly outside 0..1, where the
  // logarithms would fail.
  if (0 > u) u = 0;
  if (1 < u) u = 1;
  if (u >= 0.5) return 1;
  // Below 1/2, 1 - u exceeds 1/2: only u itself can be 0.
  const double a = 1 - u;
  // 0 * log2(0) would be NaN, so the term is set to its limit, 0.
  const double second = u == 0 ? 0 : u * std::log2(u);
  return -(a * std::log2(a)) - second;
}

double r_power(double x, double y) {
  if (y == 2.0) return x * x;
  // Tested before NaN: 1 to any power and anything to the power 0 give 1, even when the other
  // operand is NaN.
  if (x == 1. || y == 0.) return 1.;
  if (x == 0.) {
    if (y > 0.) return 0.;
    if (y < 0.) return std::numeric_limits<double>::infinity();
    return y;  // NaN
  }
  if (std::isfinite(x) && std::isfinite(y)) return std::pow(x, y);
  if (std::isnan(x) || std::isnan(y)) return x + y;
  // An infinite x or y: the limits.
  return std::pow(x, y);
}

// With n = 100, n_a = 20, n_b = 60 and n_ab = 15 there are 5 counter-examples against 20 * 40 /
// 100 = 8 expected: the implication index is (5 - 8) / sqrt(8), about -1.06, and the inclusion
// about 0.70.
void literature_indices(double n, double n_a, double n_b, double n_ab, double classical,
                        double unknown, double* out) {
  if (std::isnan(n)) {
    for (std::size_t i = 0; i < RULE_INDICES; ++i) out[i] = unknown;
    return;
  }
  const double counter = n_a - n_ab;
  const double not_head = n - n_b;
  const double h1 = counter_example_entropy(counter, n_a, unknown);
  const double h2 = counter_example_entropy(counter, not_head, unknown);
  const double inclusion = r_power((1 - h1 * h1) * (1 - h2 * h2), 1.0 / 4);
  const double expected = n_a * not_head / n;
  out[INDEX_INCLUSION] = inclusion;
  out[INDEX_IMPLICATION_INCLUSION] = std::sqrt(inclusion * classical);
  out[INDEX_IMPLICATION_INDEX] = (counter - expected) / std::sqrt(expected);
}

RuleSums rule_sums(const double* v) {
  return RuleSums{v[RULE_OCC_BODY], v[RULE_OCC_HEAD], v[RULE_SUPPORT] / 100,
                  v[RULE_CONFIDENCE] / 100, v[RULE_CLASSICAL] / 100};
}

RuleSums rule_sums(const RuleTable& table, std::size_t r) {
  return rule_sums(&table.values[r * RULE_VALUES]);
}

// The table holds no joint count, so it is recovered as body occurrences times confidence: 20 *
// 0.75 = 15.
void value_indices(const double* values, double n, double unknown, double* out) {
  const RuleSums s = rule_sums(values);
  literature_indices(n, s.occurrence_body, s.occurrence_head, s.occurrence_body * s.confidence,
                     s.classical, unknown, out);
}

namespace {

// The mean of a and b as R's mean() takes it: the sum in extended precision
// divided by the count, then corrected by the mean of the deviations. (The
// quotients are numbers of subjects: their sum never overflows.)
double r_mean_of_two(double a, double b) {
  long double s = 0.0;
  s += a;
  s += b;
  s /= 2;
  long double t = 0.0;
  t += a - s;
  t += b - s;
  s += t / 2;
  return static_cast<double>(s);
}

}  // namespace

// Each rule implies a total, its count divided by its support: 15 / 0.15 = 100. The median keeps
// rounding in single rules from shifting the result. Without a usable rule the result is NaN,
// which makes every index unknown.
double rule_subjects(const RuleTable& table, bool rule_support) {
  std::vector<double> quotients;
  quotients.reserve(table.size());
  for (std::size_t r = 0; r < table.size(); ++r) {
    const RuleSums s = rule_sums(table, r);
    const double counted = rule_support ? s.occurrence_body * s.confidence : s.occurrence_body;
    const double q = counted / s.support;
    if (std::isfinite(q) && s.support > 0) quotients.push_back(q);
  }
  if (quotients.empty()) return std::numeric_limits<double>::quiet_NaN();
  const std::size_t count = quotients.size();
  const std::size_t half = (count + 1) / 2;  // 1-based position of the (lower) middle
  std::nth_element(quotients.begin(), quotients.begin() + (half - 1), quotients.end());
  double median = quotients[half - 1];
  if (count % 2 == 0) {
    // The upper middle: the smallest of the values after the lower one.
    const double upper = *std::min_element(quotients.begin() + half, quotients.end());
    median = r_mean_of_two(median, upper);
  }
  // Halves to even, as R's round().
  return std::nearbyint(median);
}

// out points at the slot of rule from, not at the start of the whole result.
void table_indices(const RuleTable& table, double n, double unknown, std::size_t from,
                   std::size_t to, double* out) {
  for (std::size_t r = from; r < to; ++r, out += RULE_INDICES)
    value_indices(&table.values[r * RULE_VALUES], n, unknown, out);
}

std::vector<double> all_table_indices(const RuleTable& table, double n, double unknown,
                                      int threads, const tavex::HostHooks* hooks) {
  // A slice takes a few milliseconds on one thread.
  constexpr std::size_t SLICE = 1 << 18;
  const std::size_t count = table.size();
  std::vector<double> out(count * RULE_INDICES);
  for (std::size_t from = 0; from < count; from += SLICE) {
    tavex::ReportProgress(hooks, "computing rule indices", static_cast<double>(from),
                          static_cast<double>(count));
    const std::size_t to = std::min(count, from + SLICE);
    const int slice = static_cast<int>(to - from);
    // a and b count within the slice, hence the added from. The ranges write to disjoint parts of
    // out, so no locking is needed.
    parallel_for(slice >= 8192 ? threads : 1, slice, [&](int a, int b) {
      table_indices(table, n, unknown, from + a, from + b, &out[(from + a) * RULE_INDICES]);
    });
  }
  tavex::ReportProgress(hooks, "computing rule indices", static_cast<double>(count),
                        static_cast<double>(count));
  return out;
}

// Compacts in place; keep needs one entry per rule. Bodies of 2, 1 and 3 items with the middle
// rule dropped turn body_start 0, 2, 3, 6 into 0, 2, 5.
std::size_t keep_table_rules(RuleTable& table, std::vector<double>& indices,
                             const std::vector<char>& keep) {
  const std::size_t n = table.size();
  const bool with_indices = !indices.empty();
  std::size_t kept = 0, items = 0;
  for (std::size_t r = 0; r < n; ++r) {
    if (!keep[r]) continue;
    // Both bounds are read before body_start[kept + 1] is written, which may be the same element
    // as body_start[r + 1].
    const std::size_t from = table.body_start[r], to = table.body_start[r + 1];
    // Everything moves towards the front: the targets never pass the sources.
    std::copy(table.body_items.begin() + from, table.body_items.begin() + to,
              table.body_items.begin() + items);
    items += to - from;
    table.body_start[kept + 1] = items;
    table.heads[kept] = table.heads[r];
    std::copy(table.values.begin() + r * RULE_VALUES, table.values.begin() + (r + 1) * RULE_VALUES,
              table.values.begin() + kept * RULE_VALUES);
    if (with_indices)
      std::copy(indices.begin() + r * RULE_INDICES, indices.begin() + (r + 1) * RULE_INDICES,
                indices.begin() + kept * RULE_INDICES);
    ++kept;
  }
  table.body_items.resize(items);
  table.body_start.resize(kept + 1);
  table.heads.resize(kept);
  table.values.resize(kept * RULE_VALUES);
  if (with_indices) indices.resize(kept * RULE_INDICES);
  return kept;
}

}  // namespace tavex_miner
