#include "trees/cohesive_hierarchy.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>

#include "trees/report_format.h"

namespace tavex_trees {

namespace {

constexpr int kReversedTie = 10;

// The pair values of one agglomeration, kept up to date merge by merge instead
// of being rebuilt at every level. Every value is computed by the same products
// in the same order as from scratch, so the results are identical to the bit:
// a pair value changes only when one of its two classes does, and a class's
// within product and cohesion only when it grows. The search then needs only
// the pairs that hold the highest value: lower values are passed over whatever
// comes before them, and the first pair of the highest value resets the mark.
class HierarchySearch {
 public:
  explicit HierarchySearch(const TreeState& tree)
      : tree_(tree),
        n_(tree.n),
        value_(static_cast<size_t>(n_) * n_),
        own_columns_(tree.index_by_column ? 0 : static_cast<size_t>(n_) * n_),
        columns_(tree.index_by_column ? tree.index_by_column : own_columns_.data()),
        within_(n_, 1.0),
        cohesion_(n_, 1.0),
        row_max_(n_),
        row_exact_(n_, 1),
        forward_(n_),
        backward_(n_) {
    for (int j = 0; j < n_; ++j) {
      const std::vector<double>& row = tree.index[j];
      for (int k = 0; k < n_; ++k) {
        // The diagonal is never a candidate: -inf keeps it out of every row
        // maximum.
        value_[At(j, k)] = k != j ? row[k] : -kInfinity;
        if (!tree.index_by_column) own_columns_[At(k, j)] = row[k];
      }
    }
    for (int j = 0; j < n_; ++j) RecomputeRow(j);
  }

  // The ordered pair to merge at this level and its mark (0 or 10); false when
  // the search ends with a best of 0 or takes no pair, or when the best lies
  // below min_value (then refused holds it).
  bool Best(int& left, int& right, int& mark, double min_value, double& refused) {
    const double top = Top();
    // The search starts from -1: nothing lower (nor NaN) is ever taken.
    if (!(top >= -1.0) || top == 0.0) return false;
    if (min_value > 0.0 && top < min_value) {
      refused = top;
      return false;
    }
    left = -1;
    right = -1;
    mark = 0;
    double current_link = 0.0;  // M^(nA nB) of the current pair
    for (int l = 0; l < n_; ++l) {
      if (row_max_[l] != top) continue;
      assert(row_exact_[l]);
      const double* row = &value_[At(l, 0)];
      for (int m = 0; m < n_; ++m) {
        if (row[m] != top) continue;
        if (left < 0 || top <= 0.0) {
          left = l;
          right = m;
          mark = 0;
          current_link = -1.0;  // computed at the first tie
          continue;
        }
        if (current_link < 0.0) current_link = RaisedLink(left, right);
        const double cR = cohesion_[left];
        const double cL = cohesion_[l];
        // ClassImpli of both pairs: sqrt(c1 c2) M^(nA nB).
        const double I1 = std::sqrt(cR * cL) * current_link;
        const double candidate_link = RaisedLink(l, m);
        const double I2 = std::sqrt(cL * cR) * candidate_link;
        if (I1 < I2 || (I1 == I2 && cL > cR)) {
          left = l;
          right = m;
          current_link = candidate_link;
        } else if (I1 == I2 && cL == cR && l == right && m == left) {
          mark = kReversedTie;
        }
      }
    }
    // The diagonal and absorbed classes hold no candidate above 0.
    assert(left >= 0 && left != right && tree_.class_size[left] > 0 && tree_.class_size[right] > 0);
    return true;
  }

  // Cohesion of class c as it stands.
  double Cohesion(int c) const { return cohesion_[c]; }

  // Brings every table up to date after class B has been merged into class A
  // (the tree's sizes and member lists already show the merge).
  void Merged(int A, int B) {
    const std::vector<int>& size = tree_.class_size;
    assert(A != B && size[A] >= 2 && size[B] == 0);
    within_[A] = WithinProduct(A);
    cohesion_[A] = CohesionOf(A);
    within_[B] = 1.0;
    cohesion_[B] = 1.0;
    AcrossProducts(A);

    const int r = size[A];
    for (int k = 0; k < n_; ++k) {
      if (k == A || k == B) continue;
      double& to_a = value_[At(k, A)];
      double& to_b = value_[At(k, B)];
      const double old_a = to_a;
      const double old_b = to_b;
      double new_a = 0.0;
      if (size[k] > 0) {
        value_[At(A, k)] = UnionValue(forward_[k], A, k, r + size[k]);
        new_a = UnionValue(backward_[k], k, A, r + size[k]);
      }
      to_a = new_a;
      to_b = 0.0;
      value_[At(B, k)] = 0.0;
      // A row whose maximum may have sat on one of the two columns keeps it as
      // an upper bound until the search needs the row again.
      double& top = row_max_[k];
      if ((old_a == top && !(new_a >= top)) || (old_b == top && !(0.0 >= top))) row_exact_[k] = 0;
      if (new_a > top) top = new_a;
      if (0.0 > top) top = 0.0;
    }
    value_[At(A, B)] = 0.0;
    value_[At(B, A)] = 0.0;
    RecomputeRow(A);
    RecomputeRow(B);
  }

 private:
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();

  size_t At(int x, int y) const { return static_cast<size_t>(x) * n_ + y; }

  // The highest pair value; every row that holds it is exact on return.
  double Top() {
    for (;;) {
      double top = -kInfinity;
      for (int l = 0; l < n_; ++l) top = std::max(top, row_max_[l]);
      bool exact = true;
      for (int l = 0; l < n_; ++l) {
        if (!row_exact_[l] && row_max_[l] == top) {
          RecomputeRow(l);
          exact = false;
        }
      }
      if (exact) return top;
    }
  }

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

  // Cohesion of the ordered union of class j followed by class k (s members in
  // all) from the product of the links across them.
  double UnionValue(double across, int j, int k, int s) const {
    const double PA = within_[j];
    const double PB = within_[k];
    if (PA == 0.0 || PB == 0.0 || across == 0.0) return 0.0;
    return std::pow(across * (PA * PB), 2.0 / static_cast<double>(s * (s - 1)));
  }

  // The products of the links across class A and every other live class k, in
  // both orders: forward_[k] over a in A, then b in k; backward_[k] over b in
  // k, then a in A. Each product is the same chain of multiplications as for
  // one class pair at a time, but all classes advance together through one row
  // of index (forward) or one column (backward), which stays in cache.
  // O(size(A) n).
  void AcrossProducts(int A) {
    const std::vector<int>& size = tree_.class_size;
    // The members of the other live classes in class order (flat_), and the
    // same grouped by their rank in their class (by_rank_).
    rank_start_.assign(2, 0);
    int members = 0;
    for (int k = 0; k < n_; ++k) {
      if (k == A || size[k] == 0) continue;
      forward_[k] = 1.0;
      backward_[k] = 1.0;
      if (static_cast<int>(rank_start_.size()) < size[k] + 2) rank_start_.resize(size[k] + 2, 0);
      for (int q = 1; q <= size[k]; ++q) ++rank_start_[q + 1];
      members += size[k];
    }
    for (std::size_t q = 2; q < rank_start_.size(); ++q) rank_start_[q] += rank_start_[q - 1];
    flat_.resize(members);
    by_rank_.resize(members);
    rank_fill_.assign(rank_start_.begin(), rank_start_.end());
    int flat = 0;
    for (int k = 0; k < n_; ++k) {
      if (k == A || size[k] == 0) continue;
      const std::vector<int>& m = tree_.class_members[k];
      for (int q = 1; q <= size[k]; ++q) {
        flat_[flat++] = Member{m[q], k};
        by_rank_[rank_fill_[q]++] = Member{m[q], k};
      }
    }
    const std::vector<int>& a = tree_.class_members[A];
    const int r = size[A];
    double* forward = forward_.data();
    double* backward = backward_.data();
    for (int p = 1; p <= r; ++p) {
      const double* from_a = tree_.index[a[p]].data();
      for (const Member& x : flat_) forward[x.class_index] *= from_a[x.variable];
    }
    const int ranks = static_cast<int>(rank_start_.size()) - 2;
    for (int q = 1; q <= ranks; ++q) {
      const Member* first = by_rank_.data() + rank_start_[q];
      const Member* last = by_rank_.data() + rank_start_[q + 1];
      for (int p = 1; p <= r; ++p) {
        const double* to_a = columns_ + At(a[p], 0);
        for (const Member* x = first; x != last; ++x) backward[x->class_index] *= to_a[x->variable];
      }
    }
  }

  // M^(nA nB) of the class implication of class a on class b, M the largest
  // index[x][y] over their members, starting from 0 (NaN never replaces it).
  double RaisedLink(int a, int b) const {
    const int na = tree_.class_size[a];
    const int nb = tree_.class_size[b];
    if (na == 0 || nb == 0) return 0.0;
    const std::vector<int>& ma = tree_.class_members[a];
    const std::vector<int>& mb = tree_.class_members[b];
    double M = 0.0;
    for (int p = 1; p <= na; ++p) {
      const std::vector<double>& row = tree_.index[ma[p]];
      for (int q = 1; q <= nb; ++q)
        if (row[mb[q]] > M) M = row[mb[q]];
    }
    return std::pow(M, na * nb);
  }

  // Exact maximum of row l off the diagonal, NaN skipped (-inf when there is
  // none).
  void RecomputeRow(int l) {
    const double* row = &value_[At(l, 0)];
    double top = -kInfinity;
    for (int m = 0; m < n_; ++m) top = row[m] > top ? row[m] : top;
    row_max_[l] = top;
    row_exact_[l] = 1;
  }

  struct Member {
    int variable;
    int class_index;
  };

  const TreeState& tree_;
  const int n_;
  std::vector<double> value_;  // value of the ordered pair (j, k); -inf on the diagonal
  // The table column by column: columns_[At(b, a)] = index[a][b]; the
  // caller's copy, or own_columns_.
  std::vector<double> own_columns_;
  const double* columns_;
  std::vector<double> within_;
  std::vector<double> cohesion_;
  // Per row, the largest value (exact) or a bound above it that a merge left.
  std::vector<double> row_max_;
  std::vector<unsigned char> row_exact_;
  // Scratch of AcrossProducts.
  std::vector<double> forward_, backward_;
  std::vector<int> rank_start_, rank_fill_;
  std::vector<Member> flat_, by_rank_;
};

}  // namespace

void CohesiveHierarchy(TreeState& tree, bool verbose, TreeConsole& console, double min_cohesion,
                       double* refused) {
  if (refused != nullptr) *refused = std::numeric_limits<double>::quiet_NaN();
  double refused_value = std::numeric_limits<double>::quiet_NaN();
  std::ostream& out = console.out;
  DefaultFormat format(out);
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
    while (classes != 1 && search.Best(A, B, mark, min_cohesion, refused_value)) {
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
      tavex::ReportProgress(console.hooks, "merging variables", tree.levels, n - 1);
    }
    if (refused != nullptr) *refused = refused_value;
  }
  for (int c = 0; c < n; ++c) {
    if (tree.class_size[c] > 0) {
      tree.tree_numbers += tree.index_label[c] + " ";
      tree.tree_names += tree.name_label[c] + " ";
    }
  }
}

}  // namespace tavex_trees
