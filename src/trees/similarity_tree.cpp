#include "trees/similarity_tree.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "trees/report_format.h"

namespace tavex_trees {

namespace {

// Both the start of the search and the threshold: a class similarity of 1e-12
// or less is never merged.
constexpr double kThreshold = 1e-12;

// How many live classes ahead the merge asks for the lines it will read.
constexpr std::size_t kAhead = 16;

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
        symmetric_(Symmetric(tree)),
        link_(symmetric_ ? static_cast<size_t>(n_) * (n_ > 0 ? n_ - 1 : 0) / 2
                         : static_cast<size_t>(n_) * n_),
        value_(static_cast<size_t>(n_) * (n_ > 0 ? n_ - 1 : 0) / 2, 0.0),
        row_value_(n_, kThreshold),
        row_column_(n_, -1) {
    for (int x = 0; x < n_; ++x) {
      const std::vector<double>& row = tree.index[x];
      if (symmetric_) {
        for (int y = x + 1; y < n_; ++y) link_[Pair(x, y)] = Linkable(row[y]);
      } else {
        for (int y = 0; y < n_; ++y) link_[At(x, y)] = Linkable(row[y]);
      }
      for (int y = x + 1; y < n_; ++y) value_[Pair(x, y)] = row[y];
    }
    live_.resize(n_);
    for (int i = 0; i < n_; ++i) live_[i] = i;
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
    // Only live classes take part: the links and values of an absorbed class
    // are never read again, so they are left as they are.
    live_.erase(std::lower_bound(live_.begin(), live_.end(), j));
    if (symmetric_) {
      // The links of classes below i and j lie down columns of the
      // triangle, one cache line each: they are asked for well ahead.
      const std::size_t live = live_.size();
      for (std::size_t a = 0; a < live; ++a) {
        if (a + kAhead < live) {
          const int ahead = live_[a + kAhead];
          if (ahead != i) {
            __builtin_prefetch(&link_[Upper(i, ahead)], 1);
            __builtin_prefetch(&link_[Upper(j, ahead)], 0);
            __builtin_prefetch(&value_[Upper(i, ahead)], 1);
          }
        }
        const int k = live_[a];
        if (k == i) continue;
        double& link = link_[Upper(i, k)];
        link = Larger(link, link_[Upper(j, k)]);
      }
    } else {
      for (int k : live_) {
        if (k == i) continue;
        link_[At(i, k)] = Larger(link_[At(i, k)], link_[At(j, k)]);
        link_[At(k, i)] = Larger(link_[At(k, i)], link_[At(k, j)]);
      }
    }
    for (int k : live_) {
      if (k == i) continue;
      value_[Upper(i, k)] =
          k < i ? ClassSimilarity(k, i, Index(k, i)) : ClassSimilarity(i, k, tree_.index[i][k]);
    }
    RecomputeRow(i);
    row_value_[j] = kThreshold;
    row_column_[j] = -1;
    for (int k : live_) {
      if (k >= j) break;
      if (k == i) continue;
      if (row_column_[k] == i || row_column_[k] == j) {
        RecomputeRow(k);
      } else if (k < i) {
        const double v = value_[Pair(k, i)];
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

  // A link as the running maximum takes it: NaN never counts.
  static double Linkable(double v) {
    return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v;
  }

  // Column x of the table is read from index_by_column when given, so that
  // both sides are read in order.
  static bool Symmetric(const TreeState& tree) {
    const size_t n = static_cast<size_t>(tree.n);
    for (size_t x = 0; x < n; ++x) {
      const double* row = tree.index[x].data();
      const double* column = tree.index_by_column ? tree.index_by_column + x * n : nullptr;
      for (size_t y = x + 1; y < n; ++y) {
        const double a = Linkable(row[y]);
        const double b = Linkable(column ? column[y] : tree.index[y][x]);
        if (std::memcmp(&a, &b, sizeof a) != 0) return false;
      }
    }
    return true;
  }
  // Position of the pair x < y in the upper triangle, row by row.
  size_t Pair(int x, int y) const {
    return static_cast<size_t>(x) * (2 * static_cast<size_t>(n_) - x - 1) / 2 + (y - x - 1);
  }
  size_t Upper(int x, int y) const { return x < y ? Pair(x, y) : Pair(y, x); }
  // index[x][y], from the columns of the table when the caller has them: the
  // faster way when x is the one that varies.
  double Index(int x, int y) const {
    return tree_.index_by_column ? tree_.index_by_column[At(y, x)] : tree_.index[x][y];
  }

  // Similarity of classes i < j from their sizes and largest link; founders
  // is index[i][j].
  double ClassSimilarity(int i, int j, double founders) const {
    const int si = tree_.class_size[i];
    const int sj = tree_.class_size[j];
    if (si == 1 && sj == 1) return founders;
    if (si == 0 || sj == 0) return 0.0;
    // The running maximum starts from the link of the two founders, so a NaN
    // there is never replaced.
    const double M = std::isnan(founders) ? founders : link_[symmetric_ ? Pair(i, j) : At(i, j)];
    // A value of at most 1e-12 is never merged, whatever it is exactly, so
    // the powers are skipped when they surely lie below 2.6e-13: for
    // 0 <= x = |M| < 1, ln x <= 2 (x - 1) / (x + 1), so x^s <= e^-29 when
    // s 2 (1 - x) / (1 + x) > 29, and the rounding of the two powers is far
    // inside that factor of 4.
    const double x = std::fabs(M);
    if (x < 1 && static_cast<double>(si) * sj * 2 * (1 - x) > 29 * (1 + x)) return 0.0;
    // pow(v, 1) is v itself (the result is exact, within any error bound
    // below one unit), so an exponent of 1 needs no call.
    const double raised = si == 1 ? M : std::pow(M, si);
    return sj == 1 ? raised : std::pow(raised, sj);
  }

  // The first live column of row i's best above the threshold; absorbed
  // classes are skipped, their values being stale.
  void RecomputeRow(int i) {
    double best = kThreshold;
    int column = -1;
    if (i + 1 < n_) {
      const double* row = value_.data() + Pair(i, i + 1);  // row[j - i - 1]: the pair (i, j)
      for (auto k = std::upper_bound(live_.begin(), live_.end(), i); k != live_.end(); ++k) {
        const double v = row[*k - i - 1];
        if (v > best) {
          best = v;
          column = *k;
        }
      }
    }
    row_value_[i] = best;
    row_column_[i] = column;
  }

  const TreeState& tree_;
  const int n_;
  // A symmetric table (to the bit, NaN read as -inf) keeps its links
  // symmetric through every merge, since both directions are updated from
  // equal values in the same way: one triangle then holds them all.
  const bool symmetric_;
  // Largest link from class x to class y, NaN skipped: n x n, or the upper
  // triangle by rows when symmetric_.
  std::vector<double> link_;
  std::vector<double> value_;  // class similarity of x < y (upper triangle, by rows)
  std::vector<double> row_value_;
  std::vector<int> row_column_;  // first column of the row's best above the threshold, or -1
  std::vector<int> live_;        // classes not absorbed, ascending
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
      tavex::ReportProgress(console.hooks, "merging variables", tree.levels, n - 1);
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
