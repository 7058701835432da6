// Contributive and typical categories of the classes of a tree.
//
// For every level l (the class formed by the l-th merge) the subjects are scored
// on how much they contribute to the class (mode 0) or how typical they are of
// it (mode 1), from their values on the generic pairs of the levels inside the
// class. The subjects with the highest scores form the optimal group, cut at the
// first local maximum of a between-groups criterion. Every category then gets
// the risk of meeting, under a binomial model whose success probability is the
// share p of the optimal group, more of its subjects inside the group than were
// met; the category with the smallest risk is named. The product is the report
// on out and, when the caller asks for them, its category lines as data; no
// argument is changed.
//
// Contract with the tree builders:
//   supplementary    subjects by categories, column-major, with at least n_s rows;
//                    its column names (one per column, or none) are the categories.
//   index            the n x n index table of the tree.
//   generic_pair_left/right  per level, the pair across the two merged classes
//                    with the largest index.
//   child_left/right per level, the parts joined: an earlier level (>= 0) or
//                    -(v + 1) for the single variable v.
//   data_rows        per subject, its values on the n variables.
//   subject_names    at least n_s names.
//   level_class_name per level, the printed form of the class formed.
// Malformed input (too few rows or names, a child code that is not an earlier
// level, a generic pair outside the data) throws std::invalid_argument before
// anything is printed.
//
// Choices where the rule itself has no answer:
//   - fewer than two subjects: no group size can be chosen; the optimal group is
//     empty (g = 0, p = 0, q = 1) and every category gets risk 1, since nothing
//     can be shown to be over-represented;
//   - no category names (P = 0): the sublevel line (and the optimal group) are
//     printed, but no category lines and no best-category line;
//   - a category that no subject has (N = 0) cannot stand out in any group:
//     its risk is NaN (printed "nan") and it is never named best; when no
//     category has a subject, no best-category line is printed. (The exact
//     tail would be an empty sum, 0, and name it the best of all.)
#ifndef TAVEX_TREES_CATEGORIES_H
#define TAVEX_TREES_CATEGORIES_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "trees/tree_structures.h"

namespace tavex_trees {

// The name a category prints under: the column name less its last two bytes
// (a name shorter than that prints whole). The R side appends two blanks to
// every category name to keep the printed one whole.
constexpr std::size_t kCategoryNameSuffix = 2;
std::string PrintedCategoryName(const std::string& column_name);

// Appends to list, from position count on, the levels of the subtree of level:
// the level itself, then its left part's levels, then its right part's
// (preorder; single variables are not listed). count ends as the number of
// entries filled. Iterative, so deep trees cannot exhaust the stack. Throws
// std::invalid_argument when a child code names a level that is not earlier
// than its parent, or when the list is too short.
void ItemInConstitution(std::vector<int>& list, int& count, int level,
                        const std::vector<int>& child_left, const std::vector<int>& child_right);

// Implication value of a on b for one subject: ln(1 + (b - a)/5) + (a/2 + 1/2)
// when a <= b, otherwise (also with NaN) b e^(b - a) + (1/2 - a/2).
double FormImpli(double a, double b);

// Size g of the optimal group among scores sorted ascending (at least two of
// them): the first k = 1, 2, ... after which the criterion
// (k / (n - k)) (W_k - m)^2 falls, W_k the running mean of the k highest scores
// and m the mean of all; n - 1 when it never falls. A NaN criterion stops.
// Fewer than two scores give 0 (no group can be chosen).
int OptimalGroupSize(const std::vector<double>& sorted_scores, double mean);

// Risk of a category met t times in the optimal group and N times in all, with
// group share p (q = 1 - p): the exact binomial tail above t when the variance
// N p q is at most 10 and N - t < 50, otherwise one minus the normal
// distribution of (t - N p) / sqrt(N p q).
double CategoryRisk(double t, double N, double p);

// The report of one mode (0 contribution, 1 typicality) for levels 0..L-1.
// Cost per level: the subtree walk, O(n_s |K|) for the scores, a sort of the
// n_s scores and O(n_s P) for the categories.
void contributiveCategories(
    const SupplementaryMatrix& supplementary, const std::vector<std::vector<double>>& index, int L,
    const std::vector<int>& generic_pair_left, const std::vector<int>& generic_pair_right,
    const std::vector<int>& child_left, const std::vector<int>& child_right,
    const std::vector<std::vector<double>>& data_rows, CategoryMode mode, int n_variables, int n_subjects,
    const std::vector<std::string>& subject_names, const std::vector<std::string>& level_class_name,
    TreeKind tree_kind, bool verbose, std::ostream& out);

// The same report from the state a tree builder leaves (n_variables = tree.n,
// n_subjects = the number of data rows). When records is given, every
// category line printed is appended to it as data, level by level in column
// order. hooks (may be null) is told the levels done and asked after each
// level whether to stop (then tavex::Interrupted is thrown).
// When scores is given, it receives the score of every subject at every level
// and the members of every optimal group, the figures the report rests on.
void contributiveCategories(const SupplementaryMatrix& supplementary, const TreeState& tree,
                            CategoryMode mode, const std::vector<std::string>& subject_names, TreeKind tree_kind,
                            bool verbose, std::ostream& out,
                            std::vector<CategoryRecord>* records = nullptr,
                            const tavex::HostHooks* hooks = nullptr,
                            SubjectScores* scores = nullptr);

// The subjects' scores and optimal groups of one mode, as the report computes
// them, with no category and nothing printed.
void ScoreSubjectsOnly(const TreeState& tree, CategoryMode mode, TreeKind tree_kind, SubjectScores& scores,
                       const tavex::HostHooks* hooks = nullptr);

}  // namespace tavex_trees

#endif
