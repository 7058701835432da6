// Working structures shared by the two tree builders, the merge step that both
// use, and what the steps after an agglomeration hand back as data. The steps
// themselves (significant levels, then the categories) are chained by
// FinishTree in finish_tree.h, which builds on this file.
//
// Contract with the builders and the module:
//   - the module fills index, weights and data_rows, then calls InitialiseTree
//     with the variable names, which sets up n singleton classes and every
//     per-level vector with its initial value;
//   - a builder merges through MergeClasses, then records the level with
//     RecordLevel, WrapLabels and CloseLevel (in that order, printing between
//     them where its own trace needs it);
//   - nothing here allocates after InitialiseTree: member lists hold n + 1
//     entries and the per-level vectors n entries from the start.
// Numbering: variables, classes and levels are 0-based; a class keeps the index
// of the variable that founded it, which is always its first member. A part
// joined at a level is coded -(v + 1) for the single variable v, or as the
// number of the earlier level whose class it is.
#ifndef TAVEX_TREES_TREE_STRUCTURES_H
#define TAVEX_TREES_TREE_STRUCTURES_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/host_hooks.h"

namespace tavex_trees {

// Which tree a finishing step works on: the similarity tree, or the
// cohesive hierarchy, whose classes are oriented and whose subjects' scores
// use the implication form.
enum class TreeKind { similarity, cohesive };

// The two ways a category is related to the class of a level: by the
// contribution of its subjects, or by their typicality.
enum class CategoryMode { contribution = 0, typicality = 1 };

// A numeric matrix as R holds it: values[r + c * rows]; column_names is empty
// when the matrix has none. The categories of the subjects come in this form.
struct SupplementaryMatrix {
  int rows = 0;
  int cols = 0;
  std::vector<double> values;
  std::vector<std::string> column_names;
};

// class_node of a class that has never taken part in a merge.
constexpr int kNeverMerged = -999999;

struct TreeState {
  int n = 0;
  std::vector<std::vector<double>> index;  // index[i][j]: row i, column j
  // The same table column by column (index_by_column[i + j * n] ==
  // index[i][j]) when the caller has it, as R holds a matrix, and keeps it
  // alive while the tree is built; null otherwise. The cohesive hierarchy reads
  // the columns of the table as much as its rows, and builds this copy itself
  // when none is given.
  const double* index_by_column = nullptr;
  std::vector<double> weights;                 // only breaks ties of the pair order
  std::vector<std::vector<double>> data_rows;  // one vector per subject

  // Per class, by class index.
  std::vector<int> class_size;                  // 0 once absorbed
  std::vector<std::vector<int>> class_members;  // positions 1..class_size used
  std::vector<int> class_node;                  // last level formed or joined
  std::vector<std::string> index_label;         // class written with numbers
  std::vector<std::string> name_label;          // class written with names

  // Per level, n entries each; entries from `levels` on keep their initial value.
  std::vector<int> variable_left;
  std::vector<int> variable_right;
  std::vector<int> level_size;
  std::vector<double> level_value;
  std::vector<int> generic_pair_left;
  std::vector<int> generic_pair_right;
  std::vector<int> child_left;
  std::vector<int> child_right;
  std::vector<std::string> level_class_name;
  std::vector<int> level_significance;
  int levels = 0;

  // The final tree, with numbers and with names; a non-empty string ends with
  // a blank.
  std::string tree_numbers;
  std::string tree_names;
};

// Where the builders print. `out` takes the reports and is flushed at every
// line end; `trace` takes the two per-level trace lines ("Level ..." and
// "Nb col ..."), whole lines including their line end.
// hooks (may be null) is told the levels formed and asked after each level
// whether to stop.
struct TreeConsole {
  std::ostream& out;
  std::function<void(const std::string&)> trace;
  const tavex::HostHooks* hooks = nullptr;
};

// Sets up n = variable_names.size() singleton classes: sizes 1, member lists
// of n + 1 entries holding the class's own index at position 1, labels i + 1
// and the name, class_node kNeverMerged, and every per-level vector at its
// initial value (child codes -1, the rest 0 or empty). index, weights and
// data_rows are left as the caller filled them. Cost O(n^2) for the member
// lists.
void InitialiseTree(TreeState& tree, const std::vector<std::string>& variable_names);

// Merges class B into class A at level tree.levels: child codes and class_node,
// the generic pair (the first member pair x of A, y of B, in list order, with
// the largest index[x][y] above -1; the two first members when no value
// qualifies, as with NaN everywhere), the size, the labels (A's become
// "A B", B's empty; the parentheses come with WrapLabels) and B's members,
// appended behind A's. Cost O(size(A) size(B)) for the generic pair plus the
// label lengths. A and B must be distinct non-empty classes.
void MergeClasses(TreeState& tree, int A, int B);

// variable_left, variable_right and level_size of the current level from the
// member list of A, the class just formed.
void RecordLevel(TreeState& tree, int A);

// Wraps both labels of class A in parentheses.
void WrapLabels(TreeState& tree, int A);

// level_class_name and level_value of the current level; the level is counted.
void CloseLevel(TreeState& tree, int A, double value);

// Per-level figures behind the marks. G and r (the number of joined pairs) are
// counts, held in 64 bits; S and V are doubles.
struct LevelStatistics {
  std::int64_t pair_count = 0;  // N = n(n-1)
  std::vector<std::int64_t> G;
  std::vector<std::int64_t> r;
  std::vector<double> S;
  std::vector<double> V;
};

// One category line of the category report, as data: the category (its
// column in the supplementary matrix) and its risk for the class of a level in
// one mode, the size of that level's optimal group, and whether the report
// names it as the level's most contributive or most typical category.
// t is the category's count inside the optimal group, N its count among all
// subjects and expected = N p, p the group's share of the subjects.
struct CategoryRecord {
  int level = 0;
  CategoryMode mode = CategoryMode::contribution;
  int category = 0;
  double risk = 0.0;
  int group_size = 0;
  bool best = false;
  double t = 0.0;         // the category's count in the optimal group
  double N = 0.0;         // its count among all subjects
  double expected = 0.0;  // N p
  double p = 0.0;         // the optimal group's share of the subjects
};

// The scores of every subject for the class of every level in one mode, and
// the members of each level's optimal group: entry l * subjects + s is
// subject s at level l. Empty when the mode was not scored.
struct SubjectScores {
  int subjects = 0;
  int levels = 0;
  std::vector<double> score;
  std::vector<unsigned char> in_group;
};

// What the steps after the agglomeration compute beside their report: the
// statistics of every level, the levels whose V is a local maximum (in
// increasing order) and the most significant level, then the category lines
// of the modes asked for, contribution first.
struct TreeFindings {
  LevelStatistics statistics;
  std::vector<int> significant_levels;
  int most_significant_level = 0;
  std::vector<CategoryRecord> categories;
  SubjectScores contribution_scores;  // filled when TreeFinish::subjects
  SubjectScores typicality_scores;
};

}  // namespace tavex_trees

#endif
