#include "trees/similarity_tree.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>

#include "trees/report_format.h"

namespace tavex_trees {

namespace {

// Both the start of the search and the threshold: a class similarity of 1e-12
// or less is never merged.
constexpr double kThreshold = 1e-12;

// A running maximum that skips NaN, as "keep the larger value" does once the
// kept value is a number.
inline double Larger(double kept, double v) {
  return v > kept ? v : kept;
}

// The class similarities of one agglomeration, kept up to date merge by merge
// instead of being rebuilt at every level. Exactness rests on three facts: the
// largest link between two classes is the largest of the links of their parts
// (a merge updates it in O(n)); a class similarity changes only when one of its
// two classes does; and the first maximum of a row changes only when the row
// gains a value or loses the column that held it.
class SimilaritySearch {
 public:
  explicit SimilaritySearch(const TreeState& tree)
      : tree_(tree),
        n_(tree.n),
        link_(static_cast<size_t>(n_) * n_),
        value_(static_cast<size_t>(n_) * n_, 0.0),
        row_value_(n_, kThreshold),
        row_column_(n_, -1) {
    const double none = -std::numeric_limits<double>::infinity();
    for (int x = 0; x < n_; ++x) {
      const std::vector<double>& row = tree.index[x];
      for (int y = 0; y < n_; ++y) link_[At(x, y)] = std::isnan(row[y]) ? none : row[y];
      for (int y = x + 1; y < n_; ++y) value_[At(x, y)] = row[y];
    }
    for (int i = 0; i < n_; ++i) RecomputeRow(i);
  }

  // The pair of the highest class similarity above the threshold, first in
  // row-major order; false when there is none.
  bool Best(int& i, int& j, double& best) const {
    best = kThreshold;
    i = -1;
    for (int r = 0; r < n_; ++r) {
      if (row_column_[r] >= 0 && row_value_[r] > best) {
        best = row_value_[r];
        i = r;
      }
    }
    if (i < 0) return false;
    j = row_column_[i];
    // Only the upper triangle holds class similarities: the survivor is the
    // class of smaller index.
    assert(i < j && tree_.class_size[i] > 0 && tree_.class_size[j] > 0);
    return true;
  }

  // Brings every table up to date after class j has been merged into class i
  // (i < j; the tree's sizes and member lists already show the merge).
  void Merged(int i, int j) {
    assert(i < j && tree_.class_size[i] >= 2 && tree_.class_size[j] == 0);
    const std::vector<int>& size = tree_.class_size;
    for (int k = 0; k < n_; ++k) {
      if (k == i || size[k] == 0) continue;
      link_[At(i, k)] = Larger(link_[At(i, k)], link_[At(j, k)]);
      link_[At(k, i)] = Larger(link_[At(k, i)], link_[At(k, j)]);
    }
    for (int k = 0; k < n_; ++k) {
      if (k != j) value_[Upper(j, k)] = 0.0;
      if (k != i && size[k] > 0)
        value_[Upper(i, k)] = ClassSimilarity(std::min(i, k), std::max(i, k));
    }
    RecomputeRow(i);
    row_value_[j] = kThreshold;
    row_column_[j] = -1;
    for (int k = 0; k < j; ++k) {
      if (k == i || size[k] == 0) continue;
      if (row_column_[k] == i || row_column_[k] == j) {
        RecomputeRow(k);
      } else if (k < i) {
        const double v = value_[At(k, i)];
        if (v > row_value_[k] ||
            (v == row_value_[k] && row_column_[k] >= 0 && i < row_column_[k])) {
          row_value_[k] = v;
          row_column_[k] = i;
        }
      }
    }
  }

 private:
  size_t At(int x, int y) const { return static_cast<size_t>(x) * n_ + y; }
  size_t Upper(int x, int y) const { return x < y ? At(x, y) : At(y, x); }

  // Similarity of classes i < j from their sizes and largest link.
  double ClassSimilarity(int i, int j) const {
    const int si = tree_.class_size[i];
    const int sj = tree_.class_size[j];
    if (si == 1 && sj == 1) return tree_.index[i][j];
    if (si == 0 || sj == 0) return 0.0;
    // The running maximum starts from the link of the two founders, so a NaN
    // there is never replaced.
    const double M = std::isnan(tree_.index[i][j]) ? tree_.index[i][j] : link_[At(i, j)];
    return std::pow(std::pow(M, si), sj);
  }

  void RecomputeRow(int i) {
    double best = kThreshold;
    int column = -1;
    for (int j = i + 1; j < n_; ++j) {
      if (value_[At(i, j)] > best) {
        best = value_[At(i, j)];
        column = j;
      }
    }
    row_value_[i] = best;
    row_column_[i] = column;
  }

  const TreeState& tree_;
  const int n_;
  std::vector<double> link_;   // largest link from class x to class y, NaN skipped
  std::vector<double> value_;  // class similarity of x < y (upper triangle)
  std::vector<double> row_value_;
  std::vector<int> row_column_;  // first column of the row's best above the threshold, or -1
};

}  // namespace

void SimilarityTree(TreeState& tree, const std::vector<std::string>& subject_names, bool verbose,
                    TreeConsole& console) {
  std::ostream& out = console.out;
  DefaultFormat format(out);
  const int n = tree.n;
  if (verbose) {
    for (int i = 0; i < n; ++i) out << tree.name_label[i] << std::endl;
    for (const std::string& name : subject_names) out << name << std::endl;
  }
  if (n >= 2) {
    SimilaritySearch search(tree);
    int classes = n;
    int i = 0, j = 0;
    double best = kThreshold;
    while (classes > 1 && search.Best(i, j, best)) {
      MergeClasses(tree, i, j);
      --classes;
      RecordLevel(tree, i);
      const int level = tree.levels;
      if (verbose && console.trace) {
        char line[96];
        std::snprintf(line, sizeof line, "Level %d variable_left %d variable_right %d\n", level,
                      tree.variable_left[level], tree.variable_right[level]);
        console.trace(line);
      }
      WrapLabels(tree, i);
      if (verbose) {
        out << "Classification " << level + 1 << " : " << tree.name_label[i] << " Similarity "
            << best << std::endl;
      }
      CloseLevel(tree, i, best);
      search.Merged(i, j);
    }
  }
  // Only classes formed by a merge make up the tree: a variable that never
  // joined anything is left out.
  for (int c = 0; c < n; ++c) {
    if (tree.class_size[c] > 0 && tree.class_node[c] >= 0) {
      tree.tree_numbers += tree.index_label[c] + " ";
      tree.tree_names += tree.name_label[c] + " ";
    }
  }
}

}  // namespace tavex_trees
