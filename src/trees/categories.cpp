#include "trees/categories.h"

#include <algorithm>
#include <cmath>
#include <ios>
#include <stdexcept>
#include <string>
#include <utility>

#include "miner/probability.h"
#include "trees/report_format.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::invalid_argument("categories: " + what);
}

// Every read the report makes, checked once so that a malformed tree or table
// is rejected before the first line is printed.
void CheckInputs(const SupplementaryMatrix& supplementary,
                 const std::vector<std::vector<double>>& index, int L,
                 const std::vector<int>& generic_pair_left,
                 const std::vector<int>& generic_pair_right, const std::vector<int>& child_left,
                 const std::vector<int>& child_right,
                 const std::vector<std::vector<double>>& data_rows, int mode, int n_subjects,
                 const std::vector<std::string>& subject_names,
                 const std::vector<std::string>& level_class_name) {
  if (mode != 0 && mode != 1) Fail("mode must be 0 (contribution) or 1 (typicality)");
  if (L < 0 || n_subjects < 0) Fail("negative number of levels or subjects");
  if (supplementary.rows < 0 || supplementary.cols < 0 ||
      supplementary.values.size() < static_cast<std::size_t>(supplementary.rows) *
                                        static_cast<std::size_t>(supplementary.cols))
    Fail("the supplementary matrix holds fewer values than its dimensions");
  if (supplementary.column_names.size() > static_cast<std::size_t>(supplementary.cols))
    Fail("the supplementary matrix has more column names than columns");
  if (!supplementary.column_names.empty() && supplementary.rows < n_subjects)
    Fail("the supplementary matrix has fewer rows than there are subjects");
  if (subject_names.size() < static_cast<std::size_t>(n_subjects))
    Fail("fewer subject names than subjects");
  if (data_rows.size() < static_cast<std::size_t>(n_subjects))
    Fail("fewer data rows than subjects");
  const std::size_t levels = static_cast<std::size_t>(L);
  if (generic_pair_left.size() < levels || generic_pair_right.size() < levels ||
      child_left.size() < levels || child_right.size() < levels || level_class_name.size() < levels)
    Fail("a per-level vector is shorter than the number of levels");
  int widest = -1;
  for (int l = 0; l < L; ++l) {
    const int u = generic_pair_left[l], v = generic_pair_right[l];
    if (u < 0 || v < 0) Fail("level " + std::to_string(l + 1) + " has no generic pair");
    widest = std::max(widest, std::max(u, v));
    if (mode == 1 && (static_cast<std::size_t>(u) >= index.size() ||
                      static_cast<std::size_t>(v) >= index[u].size()))
      Fail("the generic pair of level " + std::to_string(l + 1) + " lies outside the index");
    if (child_left[l] >= l || child_right[l] >= l)
      Fail("level " + std::to_string(l + 1) + " joins a level that is not earlier");
  }
  for (int s = 0; s < n_subjects; ++s)
    if (static_cast<int>(data_rows[s].size()) <= widest)
      Fail("data row " + std::to_string(s + 1) + " is shorter than the generic pairs need");
}

// Subjects in ascending order of score; NaN scores rank below every number,
// and equal scores keep subject order, so the optimal group is reproducible.
bool RanksBelow(const std::pair<double, int>& a, const std::pair<double, int>& b) {
  const bool a_nan = std::isnan(a.first), b_nan = std::isnan(b.first);
  if (a_nan != b_nan) return a_nan;
  if (!a_nan && a.first != b.first) return a.first < b.first;
  return a.second < b.second;
}

}  // namespace

void ItemInConstitution(std::vector<int>& list, int& count, int level,
                        const std::vector<int>& child_left, const std::vector<int>& child_right) {
  // Preorder with an explicit stack: the right part waits below the left one.
  std::vector<int> pending{level};
  while (!pending.empty()) {
    const int x = pending.back();
    pending.pop_back();
    if (x < 0 || static_cast<std::size_t>(x) >= child_left.size() ||
        static_cast<std::size_t>(x) >= child_right.size())
      Fail("level " + std::to_string(x + 1) + " is not in the tree");
    if (count < 0 || static_cast<std::size_t>(count) >= list.size())
      Fail("the sublevel list is too short for the tree");
    list[count++] = x;
    // Parts are earlier levels; anything else would make the walk loop.
    if (child_left[x] >= x || child_right[x] >= x)
      Fail("level " + std::to_string(x + 1) + " joins a level that is not earlier");
    if (child_right[x] >= 0) pending.push_back(child_right[x]);
    if (child_left[x] >= 0) pending.push_back(child_left[x]);
  }
}

double FormImpli(double a, double b) {
  if (a <= b) return std::log(1 + (b - a) / 5) + (a * 0.5 + 0.5);
  return b * std::exp(b - a) + (0.5 - a * 0.5);
}

int OptimalGroupSize(const std::vector<double>& sorted_scores, double mean) {
  const int n = static_cast<int>(sorted_scores.size());
  if (n < 2) return 0;
  auto criterion = [&](int k, double top_mean) {
    const double gap = top_mean - mean;
    return static_cast<double>(k) / static_cast<double>(n - k) * (gap * gap);
  };
  double top_mean = sorted_scores[n - 1];
  double current = criterion(1, top_mean);
  int g = 1;
  while (g + 1 <= n - 1) {
    const double next_mean = top_mean + (sorted_scores[n - (g + 1)] - top_mean) / (g + 1);
    const double next = criterion(g + 1, next_mean);
    if (!(next >= current)) break;
    ++g;
    top_mean = next_mean;
    current = next;
  }
  return g;
}

double CategoryRisk(double t, double N, double p) {
  const double q = 1 - p;
  const double expected = N * p;
  const double variance = expected * q;
  // The integer casts of the exact tail need N and t well inside int range;
  // outside it the variance bound cannot hold for any real table anyway.
  const bool castable = std::fabs(N) < 2e9 && std::fabs(t) < 2e9;
  if (variance <= 10 && N - t < 50 && castable) {
    const int whole = static_cast<int>(std::trunc(N));
    double risk = 0;
    for (long long k = static_cast<long long>(std::trunc(t + 1)); k <= N; ++k)
      risk += static_cast<double>(Cnp(whole, static_cast<int>(k)) *
                                  std::pow(p, static_cast<double>(k)) *
                                  std::pow(q, N - static_cast<double>(k)));
    return risk;
  }
  return 1.0 - static_cast<double>(Normal((t - expected) / std::sqrt(variance)));
}

void contributiveCategories(
    const SupplementaryMatrix& supplementary, const std::vector<std::vector<double>>& index, int L,
    const std::vector<int>& generic_pair_left, const std::vector<int>& generic_pair_right,
    const std::vector<int>& child_left, const std::vector<int>& child_right,
    const std::vector<std::vector<double>>& data_rows, int mode, int n_variables, int n_subjects,
    const std::vector<std::string>& subject_names, const std::vector<std::string>& level_class_name,
    bool tree_kind, bool verbose, std::ostream& out) {
  CheckInputs(supplementary, index, L, generic_pair_left, generic_pair_right, child_left,
              child_right, data_rows, mode, n_subjects, subject_names, level_class_name);
  DefaultFormat format(out);
  const bool contribution = mode == 0;

  // Category names lose their last two bytes.
  std::vector<std::string> names;
  for (const std::string& name : supplementary.column_names)
    names.push_back(name.size() < 2 ? name : name.substr(0, name.size() - 2));
  const int P = static_cast<int>(names.size());
  const int rows = supplementary.rows;
  auto X = [&](int s, int j) {
    return supplementary.values[static_cast<std::size_t>(s) +
                                static_cast<std::size_t>(j) * static_cast<std::size_t>(rows)];
  };

  // A class of the tree holds at most L levels; n_variables bounds it as well.
  std::vector<int> sublevels(static_cast<std::size_t>(std::max(L, std::max(n_variables, 1))));
  std::vector<double> reference(static_cast<std::size_t>(std::max(L, 1)));
  std::vector<double> score(static_cast<std::size_t>(n_subjects));
  std::vector<std::pair<double, int>> ranking(static_cast<std::size_t>(n_subjects));
  std::vector<double> sorted_scores(static_cast<std::size_t>(n_subjects));
  std::vector<double> risk(static_cast<std::size_t>(P));

  for (int l = 0; l < L; ++l) {
    int S = 0;
    ItemInConstitution(sublevels, S, l, child_left, child_right);
    out << (contribution ? "Contribution to the sublevels: " : "Typicality to the sublevels: ")
        << level_class_name[l] << " with classes at levels ";
    for (int i = 0; i < S; ++i) out << sublevels[i] + 1 << " ";
    out << std::endl;

    if (!contribution)
      for (int i = 0; i < S; ++i) {
        const int k = sublevels[i];
        double theta = index[generic_pair_left[k]][generic_pair_right[k]];
        if (theta == 1) theta = 0.999999999999;  // keeps 1 - theta away from 0
        reference[i] = theta;
      }

    double largest = 0.0;
    for (int s = 0; s < n_subjects; ++s) {
      const std::vector<double>& x = data_rows[s];
      double sum = 0;
      for (int i = 0; i < S; ++i) {
        const int k = sublevels[i];
        const double a = x[generic_pair_left[k]], b = x[generic_pair_right[k]];
        const double phi = tree_kind ? FormImpli(a, b) : a * b;
        if (contribution) {
          sum += (1 - phi) * (1 - phi);
        } else {
          const double gap = reference[i] - phi;
          sum += gap * gap / (1 - reference[i]);
        }
      }
      const double spread = std::sqrt((1.0 / S) * sum);
      if (contribution) {
        score[s] = 1 - spread;
      } else {
        score[s] = spread;  // the distance d(s) until the largest one is known
        if (spread > largest) largest = spread;
      }
    }
    double total = 0;
    for (int s = 0; s < n_subjects; ++s) {
      if (!contribution) score[s] = (largest - score[s]) / largest;
      total += score[s];
      ranking[s] = {score[s], s};
    }
    std::sort(ranking.begin(), ranking.end(), RanksBelow);
    for (int s = 0; s < n_subjects; ++s) sorted_scores[s] = ranking[s].first;

    // With fewer than two subjects there is no group size to choose: the
    // optimal group stays empty and no category can be shown to stand out.
    const bool grouped = n_subjects >= 2;
    const int g = grouped ? OptimalGroupSize(sorted_scores, total / n_subjects) : 0;
    const double p = grouped ? static_cast<double>(g) / n_subjects : 0.0;
    const double q = 1 - p;

    if (verbose) {
      out << "Optimal group" << std::endl;
      for (int i = 0; i < g; ++i) {
        if (i > 0 && i % 11 == 0) out << std::endl;
        out << subject_names[ranking[n_subjects - g + i].second] << " ";
      }
      out << std::endl;
      out << "card GO " << g << "\t p " << p << "\t 1-p " << q << std::endl;
    }

    double best = 999;
    int best_category = 0;
    for (int j = 0; j < P; ++j) {
      double t = 0, N = 0;
      for (int i = n_subjects - g; i < n_subjects; ++i) t += X(ranking[i].second, j);
      for (int s = 0; s < n_subjects; ++s) N += X(s, j);
      risk[j] = grouped ? CategoryRisk(t, N, p) : 1.0;
      out << "The variable " << names[j]
          << (contribution ? " contributes to this class with a risk of "
                           : " is typical to this class with a risk of ")
          << risk[j] << std::endl;
      if (verbose) out << "intersection with the optimal group " << t << std::endl;
      if (risk[j] < best) {
        best = risk[j];
        best_category = j;
      }
    }
    // Without categories there is nothing to name.
    if (P > 0)
      out << std::endl
          << (contribution ? "The most contributive variable is " : "The most typical variable is ")
          << names[best_category] << " with a risk of " << risk[best_category] << std::endl
          << std::endl;
  }
}
