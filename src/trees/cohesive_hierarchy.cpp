#include "trees/cohesive_hierarchy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr int kReversedTie = 10;

// The pair values of one agglomeration, kept up to date merge by merge instead
// of being rebuilt at every level. Every value is computed by the same products
// in the same order as from scratch, so the results are identical to the bit:
// a pair value changes only when one of its two classes does, a class's within
// product and cohesion only when it grows, and the largest link between two
// classes is the largest of the links of their parts. The search then needs
// only the pairs that hold the highest value: lower values are passed over
// whatever comes before them, and the first pair of the highest value resets
// the mark.
class HierarchySearch {
 public:
  explicit HierarchySearch(const TreeState& tree)
      : tree_(tree),
        n_(tree.n),
        value_(static_cast<size_t>(n_) * n_, 0.0),
        link_(static_cast<size_t>(n_) * n_, 0.0),
        within_(n_, 1.0),
        cohesion_(n_, 1.0),
        row_max_(n_) {
    for (int j = 0; j < n_; ++j) {
      const std::vector<double>& row = tree.index[j];
      for (int k = 0; k < n_; ++k) {
        if (k != j) value_[At(j, k)] = row[k];
        // The class implication's running maximum starts from 0 and skips NaN.
        link_[At(j, k)] = row[k] > 0.0 ? row[k] : 0.0;
      }
    }
    for (int j = 0; j < n_; ++j) RecomputeRow(j);
  }

  // The ordered pair to merge at this level and its mark (0 or 10); false when
  // the search ends with a best of 0 or takes no pair.
  bool Best(int& left, int& right, int& mark) const {
    double top = -std::numeric_limits<double>::infinity();
    for (int l = 0; l < n_; ++l) {
      if (row_max_[l] > top) top = row_max_[l];
    }
    // The search starts from -1: nothing lower (nor NaN) is ever taken.
    if (!(top >= -1.0) || top == 0.0) return false;
    left = -1;
    right = -1;
    mark = 0;
    for (int l = 0; l < n_; ++l) {
      if (row_max_[l] != top) continue;
      for (int m = 0; m < n_; ++m) {
        if (m == l || value_[At(l, m)] != top) continue;
        if (left < 0 || top <= 0.0) {
          left = l;
          right = m;
          mark = 0;
          continue;
        }
        const double cR = cohesion_[left];
        const double cL = cohesion_[l];
        const double I1 = ClassImpli(left, right, cR, cL);
        const double I2 = ClassImpli(l, m, cL, cR);
        if (I1 < I2 || (I1 == I2 && cL > cR)) {
          left = l;
          right = m;
        } else if (I1 == I2 && cL == cR && l == right && m == left) {
          mark = kReversedTie;
        }
      }
    }
    return true;
  }

  // Cohesion of class c as it stands.
  double Cohesion(int c) const { return cohesion_[c]; }

  // Brings every table up to date after class B has been merged into class A
  // (the tree's sizes and member lists already show the merge).
  void Merged(int A, int B) {
    const std::vector<int>& size = tree_.class_size;
    for (int k = 0; k < n_; ++k) {
      if (k == A || size[k] == 0) continue;
      link_[At(A, k)] = std::max(link_[At(A, k)], link_[At(B, k)]);
      link_[At(k, A)] = std::max(link_[At(k, A)], link_[At(k, B)]);
    }
    within_[A] = WithinProduct(A);
    cohesion_[A] = CohesionOf(A);
    within_[B] = 1.0;
    cohesion_[B] = 1.0;

    for (int k = 0; k < n_; ++k) {
      if (k == A || k == B) continue;
      const double old_a = value_[At(k, A)];
      const double old_b = value_[At(k, B)];
      double new_a = 0.0;
      if (size[k] > 0) {
        value_[At(A, k)] = Produce(A, k);
        new_a = Produce(k, A);
      }
      value_[At(k, A)] = new_a;
      value_[At(k, B)] = 0.0;
      value_[At(B, k)] = 0.0;
      // The row keeps its maximum unless the column that may have held it
      // fell below it.
      double& top = row_max_[k];
      if ((old_a == top && !(new_a >= top)) || (old_b == top && !(0.0 >= top))) {
        RecomputeRow(k);
      } else {
        if (new_a > top) top = new_a;
        if (0.0 > top) top = 0.0;
      }
    }
    value_[At(A, B)] = 0.0;
    value_[At(B, A)] = 0.0;
    RecomputeRow(A);
    RecomputeRow(B);
  }

 private:
  size_t At(int x, int y) const { return static_cast<size_t>(x) * n_ + y; }

  // Product of index[cp][cq] over the member pairs p < q of class c, in list
  // order; 1 for fewer than two members.
  double WithinProduct(int c) const {
    const std::vector<int>& m = tree_.class_members[c];
    const int s = tree_.class_size[c];
    double product = 1.0;
    for (int p = 1; p <= s; ++p) {
      const std::vector<double>& row = tree_.index[m[p]];
      for (int q = p + 1; q <= s; ++q) product *= row[m[q]];
    }
    return product;
  }

  double CohesionOf(int c) const {
    const int s = tree_.class_size[c];
    const std::vector<int>& m = tree_.class_members[c];
    if (s == 1) return 1.0;
    if (s == 2) return tree_.index[m[1]][m[2]];
    if (within_[c] == 0.0) return 0.0;
    return std::pow(within_[c], 2.0 / static_cast<double>(s * (s - 1)));
  }

  // Cohesion of the ordered union of class j followed by class k.
  double Produce(int j, int k) const {
    const std::vector<int>& a = tree_.class_members[j];
    const std::vector<int>& b = tree_.class_members[k];
    const int r = tree_.class_size[j];
    const int t = tree_.class_size[k];
    double across = 1.0;
    for (int p = 1; p <= r; ++p) {
      const std::vector<double>& row = tree_.index[a[p]];
      for (int q = 1; q <= t; ++q) across *= row[b[q]];
    }
    const double PA = within_[j];
    const double PB = within_[k];
    if (PA == 0.0 || PB == 0.0 || across == 0.0) return 0.0;
    const int s = r + t;
    return std::pow(across * (PA * PB), 2.0 / static_cast<double>(s * (s - 1)));
  }

  // Implication of class a on class b with the cohesions c1 and c2.
  double ClassImpli(int a, int b, double c1, double c2) const {
    const int na = tree_.class_size[a];
    const int nb = tree_.class_size[b];
    if (na == 0 || nb == 0) return 0.0;
    return std::sqrt(c1 * c2) * std::pow(link_[At(a, b)], na * nb);
  }

  void RecomputeRow(int l) {
    double top = -std::numeric_limits<double>::infinity();
    for (int m = 0; m < n_; ++m) {
      if (m != l && value_[At(l, m)] > top) top = value_[At(l, m)];
    }
    row_max_[l] = top;
  }

  const TreeState& tree_;
  const int n_;
  std::vector<double> value_;  // value of the ordered pair (j, k), j != k
  std::vector<double> link_;   // largest link from class j to class k, at least 0
  std::vector<double> within_;
  std::vector<double> cohesion_;
  std::vector<double> row_max_;  // largest value of the row off the diagonal, NaN skipped
};

}  // namespace

void CohesiveHierarchy(TreeState& tree, bool verbose, TreeConsole& console) {
  std::ostream& out = console.out;
  const int n = tree.n;
  if (verbose) {
    out << 1 << std::endl << n << std::endl;
    if (console.trace) {
      char line[48];
      std::snprintf(line, sizeof line, "Nb col %d\n", n);
      console.trace(line);
    }
  }
  if (n >= 2) {
    HierarchySearch search(tree);
    int classes = n;
    int A = 0, B = 0, mark = 0;
    while (classes != 1 && search.Best(A, B, mark)) {
      tree.level_significance[tree.levels] = mark;
      MergeClasses(tree, A, B);
      --classes;
      search.Merged(A, B);
      RecordLevel(tree, A);
      WrapLabels(tree, A);
      const double value = search.Cohesion(A);
      if (verbose) {
        out << "Classification " << tree.levels + 1 << " : " << tree.name_label[A] << " Cohesion "
            << value << std::endl;
      }
      CloseLevel(tree, A, value);
    }
  }
  for (int c = 0; c < n; ++c) {
    if (tree.class_size[c] > 0) {
      tree.tree_numbers += tree.index_label[c] + " ";
      tree.tree_names += tree.name_label[c] + " ";
    }
  }
}
