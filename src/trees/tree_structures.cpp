#include "trees/tree_structures.h"

#include <cassert>

namespace tavex_trees {

void InitialiseTree(TreeState& tree, const std::vector<std::string>& variable_names) {
  const int n = static_cast<int>(variable_names.size());
  tree.n = n;
  tree.class_size.assign(n, 1);
  tree.class_members.assign(n, std::vector<int>(n + 1, 0));
  tree.class_node.assign(n, kNeverMerged);
  tree.index_label.resize(n);
  tree.name_label.resize(n);
  for (int i = 0; i < n; ++i) {
    tree.class_members[i][1] = i;
    tree.index_label[i] = std::to_string(i + 1);
    tree.name_label[i] = variable_names[i];
  }
  tree.variable_left.assign(n, 0);
  tree.variable_right.assign(n, 0);
  tree.level_size.assign(n, 0);
  tree.level_value.assign(n, 0.0);
  tree.generic_pair_left.assign(n, 0);
  tree.generic_pair_right.assign(n, 0);
  tree.child_left.assign(n, -1);
  tree.child_right.assign(n, -1);
  tree.level_class_name.assign(n, std::string());
  tree.level_significance.assign(n, 0);
  tree.levels = 0;
  tree.tree_numbers.clear();
  tree.tree_names.clear();
}

// Part code of a class at the level being formed: the level it was last formed
// or joined at, or the single variable that founded it.
static int PartCode(const TreeState& tree, int c) {
  return tree.class_node[c] != kNeverMerged ? tree.class_node[c] : -(c + 1);
}

void MergeClasses(TreeState& tree, int A, int B) {
  assert(A != B && tree.class_size[A] > 0 && tree.class_size[B] > 0);
  assert(tree.levels < tree.n);
  // A class keeps the index of its founder, which stays its first member.
  assert(tree.class_members[A][1] == A && tree.class_members[B][1] == B);
  // Both member lists fit in the n + 1 entries allocated up front.
  assert(tree.class_size[A] + tree.class_size[B] <= tree.n);
  const int level = tree.levels;
  tree.child_left[level] = PartCode(tree, A);
  tree.child_right[level] = PartCode(tree, B);
  // Parts are single variables or earlier levels.
  assert(tree.child_left[level] < level && tree.child_right[level] < level);
  tree.class_node[A] = level;
  tree.class_node[B] = level;

  std::vector<int>& a = tree.class_members[A];
  const std::vector<int>& b = tree.class_members[B];
  const int size_a = tree.class_size[A];
  const int size_b = tree.class_size[B];
  // A running best of -1 that only a strictly greater value replaces: the
  // first pair met among those with the largest link.
  double best = -1.0;
  int gx = a[1];
  int gy = b[1];
  for (int p = 1; p <= size_a; ++p) {
    const std::vector<double>& row = tree.index[a[p]];
    for (int q = 1; q <= size_b; ++q) {
      if (row[b[q]] > best) {
        best = row[b[q]];
        gx = a[p];
        gy = b[q];
      }
    }
  }
  tree.generic_pair_left[level] = gx;
  tree.generic_pair_right[level] = gy;

  tree.class_size[A] = size_a + size_b;
  tree.index_label[A] += " ";
  tree.index_label[A] += tree.index_label[B];
  tree.index_label[B].clear();
  tree.name_label[A] += " ";
  tree.name_label[A] += tree.name_label[B];
  tree.name_label[B].clear();
  for (int q = 1; q <= size_b; ++q) a[size_a + q] = b[q];
  tree.class_size[B] = 0;
}

void RecordLevel(TreeState& tree, int A) {
  const int level = tree.levels;
  const std::vector<int>& members = tree.class_members[A];
  assert(level < tree.n && tree.class_size[A] >= 2 && members[1] == A);
  tree.variable_left[level] = members[1];
  tree.variable_right[level] = members[tree.class_size[A]];
  tree.level_size[level] = tree.class_size[A];
}

void WrapLabels(TreeState& tree, int A) {
  tree.index_label[A] = "(" + tree.index_label[A] + ")";
  tree.name_label[A] = "(" + tree.name_label[A] + ")";
}

void CloseLevel(TreeState& tree, int A, double value) {
  assert(tree.levels < tree.n && tree.class_size[A] >= 2);
  tree.level_class_name[tree.levels] = tree.name_label[A];
  tree.level_value[tree.levels] = value;
  ++tree.levels;
}

}  // namespace tavex_trees
