// Significant levels of a classification tree.
//
// Every level of a tree (one merge) is judged by how well the partition reached
// at that level agrees with the ranking of all n(n-1) ordered variable pairs by
// their index value: G counts the couples (joined pair x, outside pair y) where
// y strictly precedes x in the pair order, S is G centred and reduced as a
// rank-sum count, and V is the increment of S from one level to the next. A
// level whose V is a local maximum is significant.
//
// Pair order: ascending by index value; among equal values the pair whose first
// variable weighs more comes first, then the pair whose second variable weighs
// more. A comparison that involves NaN (a value or a weight) never makes one
// pair precede another.
//
// Contract with the tree builders (all containers are read only except
// level_significance):
//   index            n x n table, index[i][k] the value of the ordered pair (i, k);
//                    only entries off the diagonal are read.
//   weights          at least n entries; they only break ties of equal values.
//   variable_left    per level, the class index (first member) of the class formed.
//   variable_right   per level, its last member; not needed here.
//   level_size       per level, the size of the class formed.
//   class_members    per class index, positions 1..size hold the members in class
//                    order (position 0 unused); the class formed at level l is the
//                    first level_size[l] members of class_members[variable_left[l]].
//   level_significance  per level, the incoming mark (0, or 10 where the two
//                    orientations of the merge tied); 1 is added for each
//                    significant level, nothing else is changed.
// A level whose incoming mark is at least 10 joins every pair of its class in
// both orientations; below 10 only the orientation of class order is joined.
// Sizes are checked: a container too short for n or L, or a member outside
// 0..n-1, throws std::invalid_argument before anything is printed or changed.
#ifndef TAVEX_TREES_SIGNIFICANT_LEVELS_H
#define TAVEX_TREES_SIGNIFICANT_LEVELS_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "trees/tree_structures.h"

namespace tavex_trees {

// G, r, S and V of levels 0..L-1 (parameters as for SignificantLevel; the marks
// are only read). Cost: one read of the n(n-1) pairs (of one triangle when
// every pair has the value of its mirror), each placed among the R pairs the
// tree joins, which alone are sorted (O(R log R)), then O(log R) per pair
// joined; a level marked 10 also looks at every pair of its earlier parts.
LevelStatistics LevelStatisticsOf(const std::vector<std::vector<double>>& index, int n,
                                  const std::vector<double>& weights, int L,
                                  const std::vector<int>& variable_left,
                                  const std::vector<int>& level_size,
                                  const std::vector<std::vector<int>>& class_members,
                                  const std::vector<int>& level_significance);

// The levels whose increment V is a local maximum, in increasing order: the
// first level needs V_0 > V_1, a middle level V_l >= both neighbours, the last
// V_{L-1} > V_{L-2}. A tree of a single level has no neighbour to compare
// with: its level counts as significant when V_0 > 0, that is when it agrees
// with the pair ranking better than chance. NaN never makes a level significant.
std::vector<int> SignificantLevelsOf(const std::vector<double>& V);

// The first level with the largest positive V, or 0 when no V is positive.
int MostSignificantLevelOf(const std::vector<double>& V);

// Marks the significant levels in level_significance (adds 1 to each) and, when
// verbose, prints the report on out: per level the joined pairs in pair order
// (10 records on the first line, 11 on each further line) with G-SR, S and V,
// then the most significant level and one line per significant level. With
// verbose false nothing is printed. Integers print in decimal, doubles with six
// significant digits; every line end is flushed.
void SignificantLevel(const std::vector<std::vector<double>>& index, int n,
                      const std::vector<double>& weights, int L,
                      const std::vector<int>& variable_left, const std::vector<int>& variable_right,
                      const std::vector<int>& level_size,
                      const std::vector<std::vector<int>>& class_members,
                      std::vector<int>& level_significance, bool verbose, std::ostream& out);

// The same on the state a tree builder leaves: its levels, class members and
// marks. When findings is given, its statistics, significant levels and most
// significant level are set; its categories are left alone. hooks (may be
// null) is told the levels done and asked after each level whether to stop
// (then tavex::Interrupted is thrown and no mark is set).
void SignificantLevel(TreeState& tree, bool verbose, std::ostream& out,
                      TreeFindings* findings = nullptr, const tavex::HostHooks* hooks = nullptr);

}  // namespace tavex_trees

#endif
