// What FinishTree hands back as data must be what its report prints: every
// statistic of the significant-level report and every category line, read back
// from the verbose text of whole trees.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "trees/categories.h"
#include "trees/cohesive_hierarchy.h"
#include "trees/finish_tree.h"
#include "trees/similarity_tree.h"
#include "trees/tree_structures.h"
#include "test_support.h"

using namespace tavex_trees;

namespace {

using Matrix = std::vector<std::vector<double>>;

// A data table (subjects by variables) with its categories, and the tree kind.
struct Case {
  const char* what;
  bool hierarchy;
  Matrix data;
  Matrix categories;  // subjects by categories
};

// How the report writes a number.
std::string Printed(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Cohesive hierarchy or similarity tree of the table, then FinishTree with
// both category modes; the verbose report goes to text. Findings are asked for
// only when ask is set.
TreeFindings BuildAndFinish(const Case& c, std::string& text, bool ask = true) {
  const int subjects = static_cast<int>(c.data.size());
  const int n = static_cast<int>(c.data[0].size());
  TreeState tree;
  std::vector<std::string> names;
  for (int v = 0; v < n; ++v) names.push_back("v" + std::to_string(v + 1));
  // A plain index from the table: the share of the subjects of a that also
  // hold b, which gives unequal oriented values and so a full tree.
  tree.index.assign(n, std::vector<double>(n, 0.0));
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      double both = 0, of_a = 0;
      for (const auto& row : c.data) {
        of_a += row[a];
        both += row[a] * row[b];
      }
      tree.index[a][b] = a == b ? 1.0 : (of_a > 0 ? both / of_a : 0.0);
    }
  tree.weights.assign(n, 1.0);
  tree.data_rows = c.data;
  InitialiseTree(tree, names);

  std::vector<std::string> subject_names;
  for (int s = 0; s < subjects; ++s) subject_names.push_back("s" + std::to_string(s + 1));
  SupplementaryMatrix supplementary;
  supplementary.rows = subjects;
  supplementary.cols = static_cast<int>(c.categories[0].size());
  for (int j = 0; j < supplementary.cols; ++j) {
    for (int s = 0; s < subjects; ++s) supplementary.values.push_back(c.categories[s][j]);
    supplementary.column_names.push_back("k" + std::to_string(j + 1) + "  ");
  }

  std::ostringstream silent;
  TreeConsole console{silent, nullptr};
  if (c.hierarchy)
    CohesiveHierarchy(tree, false, console);
  else
    SimilarityTree(tree, subject_names, false, console);
  TreeFinish finish;
  finish.verbose = true;
  finish.contribution = true;
  finish.typicality = true;
  finish.tree_kind = c.hierarchy ? TreeKind::cohesive : TreeKind::similarity;
  finish.supplementary = &supplementary;
  finish.subject_names = &subject_names;
  std::ostringstream out;
  TreeFindings findings;
  FinishTree(tree, finish, out, ask ? &findings : nullptr);
  text = out.str();
  EXPECT_GT(tree.levels, 1) << c.what;
  if (ask) {
    EXPECT_EQ(findings.statistics.S.size(), static_cast<std::size_t>(tree.levels)) << c.what;
  }
  return findings;
}

std::vector<std::smatch> AllMatches(const std::string& text, const std::regex& pattern) {
  std::vector<std::smatch> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it)
    found.push_back(*it);
  return found;
}

void ExpectSignificanceAsPrinted(const TreeFindings& f, const std::string& text, const char* what) {
  const LevelStatistics& s = f.statistics;
  const auto levels = AllMatches(text, std::regex(" Level (\\d+) : size list pairs (\\d+)"));
  const auto figures = AllMatches(text, std::regex("G-SR=(-?\\d+)  S=(\\S+)  V=(\\S+?)(Most|\\n)"));
  ASSERT_EQ(levels.size(), s.S.size()) << what;
  ASSERT_EQ(figures.size(), s.S.size()) << what;
  for (std::size_t l = 0; l < s.S.size(); ++l) {
    EXPECT_EQ(levels[l][1], std::to_string(l + 1)) << what;
    EXPECT_EQ(levels[l][2], std::to_string(s.pair_count)) << what;
    EXPECT_EQ(figures[l][1], std::to_string(s.G[l])) << what << " level " << l + 1;
    EXPECT_EQ(figures[l][2], Printed(s.S[l])) << what << " level " << l + 1;
    EXPECT_EQ(figures[l][3], Printed(s.V[l])) << what << " level " << l + 1;
  }
  std::smatch most;
  ASSERT_TRUE(std::regex_search(text, most, std::regex("Most significant level (\\d+)"))) << what;
  EXPECT_EQ(most[1], std::to_string(f.most_significant_level + 1)) << what;
  std::vector<int> significant;
  for (const auto& m : AllMatches(text, std::regex("\\nSignificant level (\\d+)")))
    significant.push_back(std::stoi(m[1]) - 1);
  EXPECT_EQ(significant, f.significant_levels) << what;
}

// Risks are also compared to the bit with CategoryRisk of the printed
// intersection t, the column total N and the printed share p = g / n_s.
void ExpectCategoriesAsPrinted(const TreeFindings& f, const std::string& text, const Matrix& table,
                               const char* what) {
  const int categories = static_cast<int>(table[0].size());
  const double subjects = static_cast<double>(table.size());
  // Every level block in report order: its mode, group size, category lines
  // and the category it names.
  const std::regex block(
      "(Contribution|Typicality) to the sublevels: [^\\n]* with classes at levels [^\\n]*\\n"
      "Optimal group\\n[^]*?card GO (\\d+)\\t[^\\n]*\\n"
      "((?:The variable [^\\n]*\\nintersection[^\\n]*\\n)*)"
      "\\nThe most (?:contributive|typical) variable is (\\S+) with a risk of (\\S+)\\n");
  const std::regex line(
      "The variable (\\S+) (?:contributes to|is typical to) this class "
      "with a risk of (\\S+)\\nintersection with the optimal group (\\S+)\\n");
  const auto blocks = AllMatches(text, block);
  ASSERT_EQ(f.categories.size(), blocks.size() * categories) << what;
  std::size_t row = 0;
  int level = 0;
  CategoryMode last_mode = CategoryMode::contribution;
  for (const auto& b : blocks) {
    const CategoryMode mode =
        b[1] == "Contribution" ? CategoryMode::contribution : CategoryMode::typicality;
    if (mode != last_mode) level = 0;
    last_mode = mode;
    const std::string lines = b[3];
    const auto printed = AllMatches(lines, line);
    ASSERT_EQ(printed.size(), static_cast<std::size_t>(categories)) << what;
    int named = 0;
    for (int j = 0; j < categories; ++j, ++row) {
      const CategoryRecord& r = f.categories[row];
      EXPECT_EQ(r.level, level) << what << " row " << row;
      EXPECT_EQ(r.mode, mode) << what << " row " << row;
      EXPECT_EQ(r.category, j) << what << " row " << row;
      EXPECT_EQ(printed[j][1], "k" + std::to_string(j + 1)) << what;
      EXPECT_EQ(printed[j][2], Printed(r.risk)) << what << " row " << row;
      EXPECT_EQ(b[2], std::to_string(r.group_size)) << what << " row " << row;
      double N = 0;
      for (const auto& subject : table) N += subject[j];
      EXPECT_EQ(r.risk, CategoryRisk(std::stod(printed[j][3]), N, r.group_size / subjects))
          << what << " row " << row;
      // The figures behind the risk, unrounded.
      EXPECT_EQ(Printed(r.t), printed[j][3]) << what << " row " << row;
      EXPECT_EQ(r.N, N) << what << " row " << row;
      EXPECT_EQ(r.p, r.group_size / subjects) << what << " row " << row;
      EXPECT_EQ(r.expected, N * r.p) << what << " row " << row;
      if (r.best) {
        ++named;
        EXPECT_EQ(b[4], "k" + std::to_string(j + 1)) << what << " row " << row;
        EXPECT_EQ(b[5], Printed(r.risk)) << what << " row " << row;
      }
    }
    EXPECT_EQ(named, 1) << what << " level " << level + 1;
    ++level;
  }
}

Matrix RandomTable(std::mt19937& rng, int rows, int cols, double share) {
  std::bernoulli_distribution bit(share);
  Matrix m(rows, std::vector<double>(cols));
  for (auto& row : m)
    for (double& x : row) x = bit(rng) ? 1.0 : 0.0;
  return m;
}

}  // namespace

TEST(TreeFindings, DataEqualTheReport) {
  // Subjects 1-3 and 4-6 are copies of each other, so the scores tie in runs of
  // three and the edge of an optimal group falls inside a run; categories 2
  // and 3 are the same column, so their risks tie and only the first is named.
  const Matrix copies = {{1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0},
                         {1, 0, 1, 0}, {1, 0, 1, 0}, {0, 0, 1, 1}, {0, 1, 1, 1}};
  const Matrix copy_categories = {{1, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 1, 1},
                                  {1, 1, 1}, {0, 0, 0}, {0, 1, 1}, {1, 0, 0}};
  std::mt19937 rng(test_seed());
  const Matrix random_data = RandomTable(rng, 40, 6, 0.5);
  const Matrix random_categories = RandomTable(rng, 40, 4, 0.3);
  const std::vector<Case> cases = {
      {"similarity tree, tied subjects and categories", false, copies, copy_categories},
      {"cohesive hierarchy, tied subjects and categories", true, copies, copy_categories},
      {"similarity tree, random table", false, random_data, random_categories},
      {"cohesive hierarchy, random table", true, random_data, random_categories},
  };
  for (const Case& c : cases) {
    std::string text;
    const TreeFindings f = BuildAndFinish(c, text);
    ExpectSignificanceAsPrinted(f, text, c.what);
    ExpectCategoriesAsPrinted(f, text, c.categories, c.what);
    // Collecting the findings leaves the report as it is without them.
    std::string plain;
    BuildAndFinish(c, plain, false);
    EXPECT_EQ(plain, text) << c.what;
  }
}
