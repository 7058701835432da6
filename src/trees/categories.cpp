#include "trees/categories.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <ios>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/probability.h"
#include "trees/report_format.h"

namespace tavex_trees {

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
                 const std::vector<std::vector<double>>& data_rows, CategoryMode mode, int n_subjects,
                 const std::vector<std::string>& subject_names,
                 const std::vector<std::string>& level_class_name) {
  if (mode != CategoryMode::contribution && mode != CategoryMode::typicality)
    Fail("mode must be contribution or typicality");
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
    if (mode == CategoryMode::typicality && (static_cast<std::size_t>(u) >= index.size() ||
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

std::string PrintedCategoryName(const std::string& column_name) {
  if (column_name.size() < kCategoryNameSuffix) return column_name;
  return column_name.substr(0, column_name.size() - kCategoryNameSuffix);
}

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

namespace {

// What the report reads of a finished tree: the tree builders hand in their
// whole state, the plain entry point its fifteen parameters.
struct CategoryTree {
  const std::vector<std::vector<double>>& index;
  int levels;
  const std::vector<int>& generic_pair_left;
  const std::vector<int>& generic_pair_right;
  const std::vector<int>& child_left;
  const std::vector<int>& child_right;
  const std::vector<std::vector<double>>& data_rows;
  int n_variables;
  int n_subjects;
  const std::vector<std::string>& level_class_name;
};

CategoryTree TreeOf(const TreeState& state) {
  return CategoryTree{state.index,
                      state.levels,
                      state.generic_pair_left,
                      state.generic_pair_right,
                      state.child_left,
                      state.child_right,
                      state.data_rows,
                      state.n,
                      static_cast<int>(state.data_rows.size()),
                      state.level_class_name};
}

// Scratch of one report, sized once for all its levels.
struct LevelWork {
  std::vector<int> sublevels;
  int S = 0;                                    // entries of sublevels in use
  std::vector<double> reference;                // typicality: theta of every sublevel
  std::vector<double> score;                    // by subject
  std::vector<std::pair<double, int>> ranking;  // (score, subject), ascending
  std::vector<double> sorted_scores;
  int g = 0;  // size of the optimal group: the last g entries of ranking
  double p = 0.0;
  bool grouped = false;
  std::vector<double> risk;    // by category
  std::vector<double> inside;  // by category: its count in the optimal group
  std::vector<double> total;   // by category: its count among all subjects
  int best_category = 0;       // -1 when no category has a subject
};

// Scores every subject on the class of the level whose sublevels are in work.
// Contribution: 1 - sqrt(mean of (1 - phi)^2); typicality: the distance
// sqrt(mean of (theta - phi)^2 / (1 - theta)) rescaled to (d_max - d) / d_max.
// Returns the sum of the scores.
double ScoreSubjects(const CategoryTree& tree, bool contribution, TreeKind tree_kind, LevelWork& work) {
  const int S = work.S;
  assert(S >= 1);
  if (!contribution)
    for (int i = 0; i < S; ++i) {
      const int k = work.sublevels[i];
      double theta = tree.index[tree.generic_pair_left[k]][tree.generic_pair_right[k]];
      if (theta == 1) theta = 0.999999999999;  // keeps 1 - theta away from 0
      work.reference[i] = theta;
    }

  double largest = 0.0;
  for (int s = 0; s < tree.n_subjects; ++s) {
    const std::vector<double>& x = tree.data_rows[s];
    double sum = 0;
    for (int i = 0; i < S; ++i) {
      const int k = work.sublevels[i];
      const double a = x[tree.generic_pair_left[k]], b = x[tree.generic_pair_right[k]];
      const double phi = tree_kind == TreeKind::cohesive ? FormImpli(a, b) : a * b;
      if (contribution) {
        sum += (1 - phi) * (1 - phi);
      } else {
        const double gap = work.reference[i] - phi;
        sum += gap * gap / (1 - work.reference[i]);
      }
    }
    const double spread = std::sqrt((1.0 / S) * sum);
    if (contribution) {
      work.score[s] = 1 - spread;
    } else {
      work.score[s] = spread;  // the distance d(s) until the largest one is known
      if (spread > largest) largest = spread;
    }
  }
  double total = 0;
  for (int s = 0; s < tree.n_subjects; ++s) {
    if (!contribution) work.score[s] = (largest - work.score[s]) / largest;
    total += work.score[s];
  }
  return total;
}

// The subjects in ascending order of score.
void RankSubjects(int n_subjects, LevelWork& work) {
  for (int s = 0; s < n_subjects; ++s) work.ranking[s] = {work.score[s], s};
  std::sort(work.ranking.begin(), work.ranking.end(), RanksBelow);
  for (int s = 0; s < n_subjects; ++s) work.sorted_scores[s] = work.ranking[s].first;
}

// The optimal group: the g subjects of the highest scores, and its share p.
// With fewer than two subjects there is no group size to choose: the group
// stays empty and no category can be shown to stand out.
void ChooseGroup(int n_subjects, double total, LevelWork& work) {
  work.grouped = n_subjects >= 2;
  work.g = work.grouped ? OptimalGroupSize(work.sorted_scores, total / n_subjects) : 0;
  work.p = work.grouped ? static_cast<double>(work.g) / n_subjects : 0.0;
  assert(work.g >= 0 && work.g < std::max(n_subjects, 1));
}

// Every category's count inside the optimal group and in all, its risk, and
// the first category of the smallest risk (the first one with subjects when no
// risk is below 999, as with NaN everywhere). Categories without subjects get
// no risk and are passed over.
void CategoryRisks(const SupplementaryMatrix& supplementary, int n_subjects, LevelWork& work) {
  const int P = static_cast<int>(work.risk.size());
  const std::size_t rows = static_cast<std::size_t>(supplementary.rows);
  auto X = [&](int s, int j) {
    return supplementary.values[static_cast<std::size_t>(s) + static_cast<std::size_t>(j) * rows];
  };
  double best = 999;
  int first_with_subjects = -1;
  work.best_category = -1;
  for (int j = 0; j < P; ++j) {
    double t = 0, N = 0;
    for (int i = n_subjects - work.g; i < n_subjects; ++i) t += X(work.ranking[i].second, j);
    for (int s = 0; s < n_subjects; ++s) N += X(s, j);
    work.inside[j] = t;
    work.total[j] = N;
    if (!(N > 0)) {
      work.risk[j] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    if (first_with_subjects < 0) first_with_subjects = j;
    work.risk[j] = work.grouped ? CategoryRisk(t, N, work.p) : 1.0;
    if (work.risk[j] < best) {
      best = work.risk[j];
      work.best_category = j;
    }
  }
  if (work.best_category < 0) work.best_category = first_with_subjects;
}

// The report of one level. The sublevel line and the category lines are
// printed whatever verbose says; the optimal group and the intersections only
// when verbose.
void PrintLevel(std::ostream& out, const CategoryTree& tree, int level, bool contribution,
                bool verbose, const std::vector<std::string>& subject_names,
                const std::vector<std::string>& category_names, const LevelWork& work) {
  out << (contribution ? "Contribution to the sublevels: " : "Typicality to the sublevels: ")
      << tree.level_class_name[level] << " with classes at levels ";
  for (int i = 0; i < work.S; ++i) out << work.sublevels[i] + 1 << " ";
  out << std::endl;

  const int n_subjects = tree.n_subjects;
  const int g = work.g;
  if (verbose) {
    out << "Optimal group" << std::endl;
    for (int i = 0; i < g; ++i) {
      if (i > 0 && i % 11 == 0) out << std::endl;
      out << subject_names[work.ranking[n_subjects - g + i].second] << " ";
    }
    out << std::endl;
    out << "card GO " << g << "\t p " << work.p << "\t 1-p " << 1 - work.p << std::endl;
  }

  const int P = static_cast<int>(category_names.size());
  for (int j = 0; j < P; ++j) {
    out << "The variable " << category_names[j]
        << (contribution ? " contributes to this class with a risk of "
                         : " is typical to this class with a risk of ")
        << work.risk[j] << std::endl;
    if (verbose) out << "intersection with the optimal group " << work.inside[j] << std::endl;
  }
  // Without categories, or without a category that any subject has, there is
  // nothing to name.
  if (P > 0 && work.best_category >= 0)
    out << std::endl
        << (contribution ? "The most contributive variable is " : "The most typical variable is ")
        << category_names[work.best_category] << " with a risk of " << work.risk[work.best_category]
        << std::endl
        << std::endl;
}

// The scores of level l and its optimal group, into scores (sized by the caller).
void KeepScores(const LevelWork& work, int l, int n_subjects, SubjectScores& scores) {
  const std::size_t at = static_cast<std::size_t>(l) * static_cast<std::size_t>(n_subjects);
  std::copy(work.score.begin(), work.score.begin() + n_subjects, scores.score.begin() + at);
  for (int i = n_subjects - work.g; i < n_subjects; ++i)
    scores.in_group[at + static_cast<std::size_t>(work.ranking[i].second)] = 1;
}

// out null: only the scores, nothing printed and no category weighed.
void Report(const SupplementaryMatrix& supplementary, const CategoryTree& tree, CategoryMode mode,
            const std::vector<std::string>& subject_names, TreeKind tree_kind, bool verbose,
            std::ostream* out, std::vector<CategoryRecord>* records,
            const tavex::HostHooks* hooks = nullptr, SubjectScores* scores = nullptr) {
  CheckInputs(supplementary, tree.index, tree.levels, tree.generic_pair_left,
              tree.generic_pair_right, tree.child_left, tree.child_right, tree.data_rows, mode,
              tree.n_subjects, subject_names, tree.level_class_name);
  std::ostringstream unused;
  DefaultFormat format(out != nullptr ? *out : unused);
  const bool contribution = mode == CategoryMode::contribution;
  const int L = tree.levels;
  const int n_subjects = tree.n_subjects;

  std::vector<std::string> names;
  for (const std::string& name : supplementary.column_names)
    names.push_back(PrintedCategoryName(name));
  const std::size_t P = out != nullptr ? names.size() : 0;

  LevelWork work;
  // A class of the tree holds at most L levels; n_variables bounds it as well.
  work.sublevels.resize(static_cast<std::size_t>(std::max(L, std::max(tree.n_variables, 1))));
  work.reference.resize(static_cast<std::size_t>(std::max(L, 1)));
  work.score.resize(static_cast<std::size_t>(n_subjects));
  work.ranking.resize(static_cast<std::size_t>(n_subjects));
  work.sorted_scores.resize(static_cast<std::size_t>(n_subjects));
  work.risk.resize(P);
  work.inside.resize(P);
  work.total.resize(P);
  if (scores != nullptr) {
    const std::size_t cells = static_cast<std::size_t>(L) * static_cast<std::size_t>(n_subjects);
    scores->subjects = n_subjects;
    scores->levels = L;
    scores->score.assign(cells, 0.0);
    scores->in_group.assign(cells, 0);
  }

  for (int l = 0; l < L; ++l) {
    work.S = 0;
    ItemInConstitution(work.sublevels, work.S, l, tree.child_left, tree.child_right);
    // The class of level l holds l itself and only earlier levels.
    assert(work.S >= 1 && work.S <= l + 1 && work.sublevels[0] == l);
    const double total = ScoreSubjects(tree, contribution, tree_kind, work);
    RankSubjects(n_subjects, work);
    ChooseGroup(n_subjects, total, work);
    if (scores != nullptr) KeepScores(work, l, n_subjects, *scores);
    if (out != nullptr) {
      CategoryRisks(supplementary, n_subjects, work);
      PrintLevel(*out, tree, l, contribution, verbose, subject_names, names, work);
    }
    if (records != nullptr)
      for (std::size_t j = 0; j < P; ++j)
        records->push_back(CategoryRecord{l, mode, static_cast<int>(j), work.risk[j], work.g,
                                          static_cast<int>(j) == work.best_category,
                                          work.inside[j], work.total[j],
                                          work.total[j] * work.p, work.p});
    tavex::ReportProgress(hooks, contribution ? "contributive categories" : "typical categories",
                          l + 1, L);
  }
}

}  // namespace

void contributiveCategories(
    const SupplementaryMatrix& supplementary, const std::vector<std::vector<double>>& index, int L,
    const std::vector<int>& generic_pair_left, const std::vector<int>& generic_pair_right,
    const std::vector<int>& child_left, const std::vector<int>& child_right,
    const std::vector<std::vector<double>>& data_rows, CategoryMode mode, int n_variables, int n_subjects,
    const std::vector<std::string>& subject_names, const std::vector<std::string>& level_class_name,
    TreeKind tree_kind, bool verbose, std::ostream& out) {
  const CategoryTree tree{
      index,       L,         generic_pair_left, generic_pair_right, child_left,
      child_right, data_rows, n_variables,       n_subjects,         level_class_name};
  Report(supplementary, tree, mode, subject_names, tree_kind, verbose, &out, nullptr);
}

void contributiveCategories(const SupplementaryMatrix& supplementary, const TreeState& state,
                            CategoryMode mode, const std::vector<std::string>& subject_names, TreeKind tree_kind,
                            bool verbose, std::ostream& out, std::vector<CategoryRecord>* records,
                            const tavex::HostHooks* hooks, SubjectScores* scores) {
  const CategoryTree tree = TreeOf(state);
  Report(supplementary, tree, mode, subject_names, tree_kind, verbose, &out, records, hooks,
         scores);
}

void ScoreSubjectsOnly(const TreeState& state, CategoryMode mode, TreeKind tree_kind, SubjectScores& scores,
                       const tavex::HostHooks* hooks) {
  static const SupplementaryMatrix no_categories;
  const std::vector<std::string> names(state.data_rows.size());
  Report(no_categories, TreeOf(state), mode, names, tree_kind, false, nullptr, nullptr, hooks,
         &scores);
}

}  // namespace tavex_trees
