#include "trees/categories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/probability.h"
#include "test_support.h"

using namespace tavex_trees;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A finished tree with its subjects and categories, as the builders pass them.
struct Fixture {
  SupplementaryMatrix supplementary;
  std::vector<std::vector<double>> index;
  int L = 0;
  std::vector<int> generic_left, generic_right, child_left, child_right;
  std::vector<std::vector<double>> data;
  int n_variables = 0;
  int n_subjects = 0;
  std::vector<std::string> subjects;
  std::vector<std::string> class_names;
  TreeKind tree_kind = TreeKind::similarity;

  std::string Report(CategoryMode mode, bool verbose) const {
    std::ostringstream out;
    contributiveCategories(supplementary, index, L, generic_left, generic_right, child_left,
                           child_right, data, mode, n_variables, n_subjects, subjects, class_names,
                           tree_kind, verbose, out);
    return out.str();
  }
};

SupplementaryMatrix Columns(int rows, const std::vector<std::vector<double>>& columns,
                            const std::vector<std::string>& names) {
  SupplementaryMatrix m;
  m.rows = rows;
  m.cols = static_cast<int>(columns.size());
  for (const auto& column : columns) m.values.insert(m.values.end(), column.begin(), column.end());
  m.column_names = names;
  return m;
}

// Variables a, b, c; level 1 joins a and b, level 2 joins (a b) and c. Four
// subjects; the categories yes (s0, s1), no (s2, s3) and a copy of yes.
Fixture SmallTree() {
  Fixture f;
  f.index = {{0, 1, 0.5}, {0.9, 0, 0.4}, {0.3, 0.2, 0}};
  f.L = 2;
  f.generic_left = {0, 0, 0};
  f.generic_right = {1, 2, 0};
  f.child_left = {-1, 0, -1};
  f.child_right = {-2, -3, -1};
  f.data = {{1, 1, 1}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
  f.n_variables = 3;
  f.n_subjects = 4;
  f.subjects = {"s0", "s1", "s2", "s3"};
  f.class_names = {"(a b)", "((a b) c)", ""};
  f.supplementary =
      Columns(4, {{1, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 0, 0}}, {"yes.1", "no.1", "also.1"});
  return f;
}

}  // namespace

// Level 1: scores 1, 1, 0, 0, so the optimal group is {s0, s1} (p = 1/2); yes
// is met twice in it out of twice (risk 0), no never (risk 1 - (1/2)^2).
// Level 2: scores 1, 1 - sqrt(1/2), 0, 0 give the group {s0} (p = 1/4): yes
// has the tail P(X >= 2) = 1/16, no 1 - (3/4)^2. The copy of yes ties with it
// and is not named.
TEST(Categories, ContributionReport) {
  const Fixture f = SmallTree();
  EXPECT_EQ(f.Report(CategoryMode::contribution, false),
            "Contribution to the sublevels: (a b) with classes at levels 1 \n"
            "The variable yes contributes to this class with a risk of 0\n"
            "The variable no contributes to this class with a risk of 0.75\n"
            "The variable also contributes to this class with a risk of 0\n"
            "\nThe most contributive variable is yes with a risk of 0\n\n"
            "Contribution to the sublevels: ((a b) c) with classes at levels 2 1 \n"
            "The variable yes contributes to this class with a risk of 0.0625\n"
            "The variable no contributes to this class with a risk of 0.4375\n"
            "The variable also contributes to this class with a risk of 0.0625\n"
            "\nThe most contributive variable is yes with a risk of 0.0625\n\n");
  EXPECT_EQ(f.Report(CategoryMode::contribution, true),
            "Contribution to the sublevels: (a b) with classes at levels 1 \n"
            "Optimal group\ns0 s1 \ncard GO 2\t p 0.5\t 1-p 0.5\n"
            "The variable yes contributes to this class with a risk of 0\n"
            "intersection with the optimal group 2\n"
            "The variable no contributes to this class with a risk of 0.75\n"
            "intersection with the optimal group 0\n"
            "The variable also contributes to this class with a risk of 0\n"
            "intersection with the optimal group 2\n"
            "\nThe most contributive variable is yes with a risk of 0\n\n"
            "Contribution to the sublevels: ((a b) c) with classes at levels 2 1 \n"
            "Optimal group\ns0 \ncard GO 1\t p 0.25\t 1-p 0.75\n"
            "The variable yes contributes to this class with a risk of 0.0625\n"
            "intersection with the optimal group 1\n"
            "The variable no contributes to this class with a risk of 0.4375\n"
            "intersection with the optimal group 0\n"
            "The variable also contributes to this class with a risk of 0.0625\n"
            "intersection with the optimal group 1\n"
            "\nThe most contributive variable is yes with a risk of 0.0625\n\n");
}

// The generic pair of level 1 has the index 1: its divisor is 1 - 0.999999999999,
// not 0, and the subjects holding both variables stay the most typical.
TEST(Categories, TypicalityReportWithAReferenceOfOne) {
  const Fixture f = SmallTree();
  EXPECT_EQ(f.Report(CategoryMode::typicality, true),
            "Typicality to the sublevels: (a b) with classes at levels 1 \n"
            "Optimal group\ns0 s1 \ncard GO 2\t p 0.5\t 1-p 0.5\n"
            "The variable yes is typical to this class with a risk of 0\n"
            "intersection with the optimal group 2\n"
            "The variable no is typical to this class with a risk of 0.75\n"
            "intersection with the optimal group 0\n"
            "The variable also is typical to this class with a risk of 0\n"
            "intersection with the optimal group 2\n"
            "\nThe most typical variable is yes with a risk of 0\n\n"
            "Typicality to the sublevels: ((a b) c) with classes at levels 2 1 \n"
            "Optimal group\ns0 s1 \ncard GO 2\t p 0.5\t 1-p 0.5\n"
            "The variable yes is typical to this class with a risk of 0\n"
            "intersection with the optimal group 2\n"
            "The variable no is typical to this class with a risk of 0.75\n"
            "intersection with the optimal group 0\n"
            "The variable also is typical to this class with a risk of 0\n"
            "intersection with the optimal group 2\n"
            "\nThe most typical variable is yes with a risk of 0\n\n");
}

// In a cohesive hierarchy the value of a subject is the implication of its
// first generic variable on the second, which is not symmetric: s0 (0, 1)
// scores ln(1.2) + 0.5 and s1 (1, 0) scores 0, so s0 joins the group and s1
// does not.
TEST(Categories, HierarchyCombinesTheGenericPairByImplication) {
  Fixture f;
  f.index = {{0, 0.8}, {0.6, 0}};
  f.L = 1;
  f.generic_left = {0};
  f.generic_right = {1};
  f.child_left = {-1};
  f.child_right = {-2};
  f.data = {{0, 1}, {1, 0}, {1, 1}, {0, 0}};
  f.n_variables = 2;
  f.n_subjects = 4;
  f.subjects = {"s0", "s1", "s2", "s3"};
  f.class_names = {"(a b)"};
  f.supplementary = Columns(4, {{1, 0, 0, 0}}, {"x.1"});
  f.tree_kind = TreeKind::cohesive;
  const std::string report = f.Report(CategoryMode::contribution, true);
  EXPECT_NE(report.find("Optimal group\ns3 s0 s2 \ncard GO 3\t p 0.75\t 1-p 0.25\n"),
            std::string::npos)
      << report;
}

TEST(Categories, GroupNamesElevenPerLine) {
  // One subject scores 0 and 24 score 1: the criterion never falls, so all
  // but the lowest form the optimal group.
  Fixture f;
  f.index = {{0, 0.5}, {0.5, 0}};
  f.L = 1;
  f.generic_left = {0};
  f.generic_right = {1};
  f.child_left = {-1};
  f.child_right = {-2};
  f.n_variables = 2;
  f.n_subjects = 25;
  std::vector<double> category;
  for (int s = 0; s < 25; ++s) {
    f.data.push_back({s == 0 ? 0.0 : 1.0, 1});
    f.subjects.push_back("s" + std::to_string(s));
    category.push_back(s % 2);
  }
  f.class_names = {"(a b)"};
  f.supplementary = Columns(25, {category}, {"odd.1"});
  const std::string report = f.Report(CategoryMode::contribution, true);
  std::string expected = "Optimal group\n";
  for (int s = 1; s <= 24; ++s) {
    if (s == 12 || s == 23) expected += "\n";
    expected += "s" + std::to_string(s) + " ";
  }
  expected += "\ncard GO 24\t p 0.96\t 1-p 0.04\n";
  EXPECT_NE(report.find(expected), std::string::npos) << report;
}

TEST(Categories, SublevelsArePreorderOverLevels) {
  struct Case {
    const char* what;
    std::vector<int> child_left, child_right;
    int level;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"two single variables", {-1}, {-2}, 0, {0}},
      {"node, left subtree, right subtree", {-1, -3, 0, 2}, {-2, -4, 1, -5}, 3, {3, 2, 0, 1}},
      {"a right-deep chain", {-1, -3, -4, -5}, {-2, 0, 1, 2}, 3, {3, 2, 1, 0}},
      {"a left-deep chain", {-1, 0, 1, 2}, {-2, -3, -4, -5}, 3, {3, 2, 1, 0}},
      {"a subtree only", {-1, -3, 0, 2}, {-2, -4, 1, -5}, 1, {1}},
  };
  for (const Case& c : cases) {
    std::vector<int> list(5, -7);
    int count = 0;
    ItemInConstitution(list, count, c.level, c.child_left, c.child_right);
    EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + count), c.expected) << c.what;
  }
  // A level that names itself, or a list too short for the tree, would write
  // or walk without end: both are refused.
  std::vector<int> list(5);
  int count = 0;
  EXPECT_THROW(ItemInConstitution(list, count, 0, {0}, {-1}), std::invalid_argument);
  std::vector<int> short_list(1);
  count = 0;
  EXPECT_THROW(ItemInConstitution(short_list, count, 1, {-1, 0}, {-2, -3}), std::invalid_argument);
}

// The walk without recursion against the recursive rule, on random trees of
// up to 40 variables built by random merges (left-deep, right-deep and bushy).
TEST(Categories, SublevelWalkMatchesTheRecursiveRule) {
  std::function<void(std::vector<int>&, int&, int, const std::vector<int>&,
                     const std::vector<int>&)>
      literal = [&](std::vector<int>& list, int& count, int level, const std::vector<int>& left,
                    const std::vector<int>& right) {
        for (int x = level;;) {
          list[count++] = x;
          if (left[x] >= 0) literal(list, count, left[x], left, right);
          if (right[x] < 0) break;
          x = right[x];
        }
      };
  const unsigned seed = test_seed();
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + static_cast<int>(rng() % 39);
    // Parts still alive: a single variable -(v + 1) or an earlier level.
    std::vector<int> parts;
    for (int v = 0; v < n; ++v) parts.push_back(-(v + 1));
    std::vector<int> left, right;
    while (parts.size() > 1) {
      std::shuffle(parts.begin(), parts.end(), rng);
      left.push_back(parts[0]);
      right.push_back(parts[1]);
      parts.erase(parts.begin(), parts.begin() + 2);
      parts.push_back(static_cast<int>(left.size()) - 1);
    }
    for (int level = 0; level < static_cast<int>(left.size()); ++level) {
      std::vector<int> fast(n, -1), slow(n, -1);
      int fast_count = 0, slow_count = 0;
      ItemInConstitution(fast, fast_count, level, left, right);
      literal(slow, slow_count, level, left, right);
      ASSERT_EQ(fast_count, slow_count) << "seed " << seed << " round " << round;
      ASSERT_EQ(fast, slow) << "seed " << seed << " round " << round << " level " << level;
    }
  }
}

TEST(Categories, FormImpliOfOneSubject) {
  struct Case {
    double a, b, expected;
  };
  const Case cases[] = {
      {0.2, 0.6, std::log(1.08) + 0.6},       {0.5, 0.5, 0.75}, {0, 1, std::log(1.2) + 0.5},
      {0.6, 0.2, 0.2 * std::exp(-0.4) + 0.2}, {1, 0, 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(FormImpli(c.a, c.b), c.expected) << c.a << c.b;
  EXPECT_TRUE(std::isnan(FormImpli(kNaN, 0.5)));
}

TEST(Categories, OptimalGroupSize) {
  struct Case {
    const char* what;
    std::vector<double> sorted;
    int g;
  };
  const Case cases[] = {
      {"criterion falls after the top score", {0, 0, 0, 1}, 1},
      {"criterion never falls: all but the lowest", {0, 1, 1, 1}, 3},
      {"an equal criterion keeps growing", {0, 1, 2, 3, 4}, 3},
      {"two subjects", {0, 1}, 1},
      {"NaN criterion stops at once", {kNaN, 0, 1}, 1},
      {"a single subject has no group", {1}, 0},
  };
  for (const Case& c : cases) {
    double sum = 0;
    for (double x : c.sorted) sum += x;
    EXPECT_EQ(OptimalGroupSize(c.sorted, sum / c.sorted.size()), c.g) << c.what;
  }
}

TEST(Categories, RiskTakesTheExactTailOrTheNormalApproximation) {
  struct Case {
    const char* what;
    double t, N, p, expected;
  };
  const Case cases[] = {
      {"absent from the group: 1 - q^N", 0, 3, 0.25, 1 - 0.75 * 0.75 * 0.75},
      {"exact tail above t", 1, 3, 0.5, 0.5},
      {"met every time: nothing above", 3, 3, 0.5, 0},
      {"a fractional count starts at floor(t + 1)", 0.5, 2, 0.5, 0.75},
      {"a fractional total keeps its real exponent", 1, 2.5, 0.5,
       std::pow(0.5, 2) * std::pow(0.5, 0.5)},
      {"variance at most 10 but N - t >= 50: normal", 5, 60, 0.1,
       1 - static_cast<double>(Normal((5 - 6) / std::sqrt(5.4)))},
      {"variance above 10: normal", 30, 100, 0.2, 1 - static_cast<double>(Normal(2.5))},
      {"variance exactly 10: exact, P(X >= 21) of Bin(40, 1/2)", 20, 40, 0.5,
       (1 - 137846528820.0 / 1099511627776.0) / 2},
      {"N - t exactly 50: normal", 10, 60, 0.1,
       1 - static_cast<double>(Normal((10 - 6) / std::sqrt(5.4)))},
  };
  for (const Case& c : cases) EXPECT_NEAR(CategoryRisk(c.t, c.N, c.p), c.expected, 1e-13) << c.what;
  EXPECT_TRUE(std::isnan(CategoryRisk(1, kNaN, 0.5)));
  // A huge total cannot be cast to an int for the exact tail; it goes normal.
  EXPECT_TRUE(std::isfinite(CategoryRisk(1e10, 1e10, 1e-12)));
}

TEST(Categories, ChoicesWhereTheRuleHasNoAnswer) {
  // A single subject: no group can be chosen, every category has risk 1.
  Fixture one = SmallTree();
  one.n_subjects = 1;
  const std::string expected =
      "Contribution to the sublevels: (a b) with classes at levels 1 \n"
      "Optimal group\n\ncard GO 0\t p 0\t 1-p 1\n"
      "The variable yes contributes to this class with a risk of 1\n"
      "intersection with the optimal group 0\n";
  EXPECT_EQ(one.Report(CategoryMode::contribution, true).substr(0, expected.size()), expected);
  // No subject at all: no category has a subject, so none has a risk and
  // none is named.
  Fixture none = SmallTree();
  none.n_subjects = 0;
  const std::string nobody = none.Report(CategoryMode::typicality, false);
  EXPECT_NE(nobody.find("The variable yes is typical to this class with a risk of nan\n"),
            std::string::npos)
      << nobody;
  EXPECT_EQ(nobody.find("The most typical variable"), std::string::npos) << nobody;
  // No category names: the sublevel lines only, nothing to name as best.
  Fixture unnamed = SmallTree();
  unnamed.supplementary.column_names.clear();
  EXPECT_EQ(unnamed.Report(CategoryMode::contribution, false),
            "Contribution to the sublevels: (a b) with classes at levels 1 \n"
            "Contribution to the sublevels: ((a b) c) with classes at levels 2 1 \n");
}

TEST(Categories, NaNScoresAndRisksAreNeverChosen) {
  // All typicality distances are 0, so D = 0 and every score is NaN; the
  // report goes on and the first category is named with its own risk.
  Fixture f = SmallTree();
  f.L = 1;
  f.data = {{0.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, 0.5, 0}};
  f.index[0][1] = 0.25;  // theta = phi = 0.25 for every subject
  const std::string report = f.Report(CategoryMode::typicality, false);
  EXPECT_NE(report.find("The variable also is typical to this class with a risk of "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("The most typical variable is "), std::string::npos) << report;
  // A category whose count is NaN has a NaN risk and loses to any number.
  Fixture g = SmallTree();
  g.L = 1;
  g.supplementary.values[0] = kNaN;
  const std::string with_nan = g.Report(CategoryMode::contribution, false);
  EXPECT_NE(with_nan.find("yes contributes to this class with a risk of nan"), std::string::npos);
  EXPECT_NE(with_nan.find("The most contributive variable is also with a risk of 0\n"),
            std::string::npos)
      << with_nan;
}

TEST(Categories, ACategoryWithoutSubjectsHasNoRiskAndIsNeverNamed) {
  // An empty category first: its exact tail is an empty sum, which would
  // make it the best of all with risk 0.
  Fixture f = SmallTree();
  f.L = 1;
  f.supplementary = Columns(4, {{0, 0, 0, 0}, {0, 0, 1, 1}, {1, 1, 0, 0}},
                            {"none.1", "no.1", "yes.1"});
  const std::string report = f.Report(CategoryMode::contribution, false);
  EXPECT_NE(report.find("The variable none contributes to this class with a risk of nan\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("The most contributive variable is yes with a risk of 0\n"),
            std::string::npos)
      << report;
  // No category with a subject: nothing to name.
  Fixture empty = SmallTree();
  empty.L = 1;
  empty.supplementary = Columns(4, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {"none.1", "nil.1"});
  for (CategoryMode mode : {CategoryMode::contribution, CategoryMode::typicality}) {
    const std::string r = empty.Report(mode, true);
    EXPECT_EQ(r.find("The most "), std::string::npos) << r;
    EXPECT_NE(r.find("The variable nil "), std::string::npos) << r;
  }
}

TEST(Categories, MalformedInputIsRejectedBeforeAnyOutput) {
  struct Case {
    const char* what;
    void (*spoil)(Fixture&);
    CategoryMode mode;
  };
  const Case cases[] = {
      {"fewer supplementary rows than subjects", [](Fixture& f) { f.supplementary.rows = 3; }, CategoryMode::contribution},
      {"more names than columns", [](Fixture& f) { f.supplementary.column_names.push_back("x.1"); },
       CategoryMode::contribution},
      {"values shorter than the matrix", [](Fixture& f) { f.supplementary.values.pop_back(); }, CategoryMode::contribution},
      {"fewer subject names", [](Fixture& f) { f.subjects.pop_back(); }, CategoryMode::contribution},
      {"fewer data rows", [](Fixture& f) { f.data.pop_back(); }, CategoryMode::contribution},
      {"data row too short for a generic pair", [](Fixture& f) { f.data[2].resize(2); }, CategoryMode::contribution},
      {"a level joining a later level", [](Fixture& f) { f.child_left[0] = 1; }, CategoryMode::contribution},
      {"a level joining itself", [](Fixture& f) { f.child_right[1] = 1; }, CategoryMode::contribution},
      {"generic pair outside the index", [](Fixture& f) { f.index[0].resize(1); }, CategoryMode::typicality},
      {"unknown mode", [](Fixture&) {}, static_cast<CategoryMode>(2)},
  };
  for (const Case& c : cases) {
    Fixture f = SmallTree();
    c.spoil(f);
    std::ostringstream out;
    EXPECT_THROW(
        contributiveCategories(f.supplementary, f.index, f.L, f.generic_left, f.generic_right,
                               f.child_left, f.child_right, f.data, c.mode, f.n_variables,
                               f.n_subjects, f.subjects, f.class_names, f.tree_kind, false, out),
        std::invalid_argument)
        << c.what;
    EXPECT_EQ(out.str(), "") << c.what;
  }
}
