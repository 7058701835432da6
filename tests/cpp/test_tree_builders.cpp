// The similarity tree and the cohesive hierarchy: worked examples, the exact
// trace text, and a differential test of the incremental builders against a
// short literal version that recomputes every class value at every level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "trees/cohesive_hierarchy.h"
#include "trees/similarity_tree.h"
#include "trees/tree_structures.h"
#include "test_support.h"

using namespace tavex_trees;

namespace {

using Matrix = std::vector<std::vector<double>>;

// The default names are v1, v2 and so on, so expected texts can count from 1 while the index stays
// 0-based. The table and the unit weights are in place before InitialiseTree runs. index_by_column
// is not set here; a test that wants the column form sets it afterwards.
TreeState TreeOf(const Matrix& index, std::vector<std::string> names = {}) {
  TreeState tree;
  const int n = static_cast<int>(index.size());
  if (names.empty()) {
    for (int i = 0; i < n; ++i) names.push_back("v" + std::to_string(i + 1));
  }
  tree.index = index;
  tree.weights.assign(n, 1.0);
  InitialiseTree(tree, names);
  return tree;
}

// Both channels into one text, in the order written, trace lines marked.
struct Capture {
  // The console writes into this stream, and its trace callback captures this. A Capture must
  // therefore stay where it was built, because a moved one would still send its trace lines to the
  // old object.
  std::ostringstream text;
  TreeConsole console{text, [this](const std::string& line) { text << "[R] " << line; }};
};

// ---- The literal rules, recomputing everything at every level ----

void LiteralSimilarity(TreeState& t, const std::vector<std::string>& subjects, bool verbose,
                       TreeConsole& c) {
  const int n = t.n;
  if (verbose) {
    for (int i = 0; i < n; ++i) c.out << t.name_label[i] << std::endl;
    for (const std::string& s : subjects) c.out << s << std::endl;
  }
  Matrix value(n, std::vector<double>(n, 0.0));
  int classes = n;
  while (classes > 1) {
    for (int i = 0; i < n - 1; ++i) {
      for (int j = i + 1; j < n; ++j) {
        const int si = t.class_size[i], sj = t.class_size[j];
        if (si == 1 && sj == 1) {
          // Two single variables read the upper triangle only, since i < j here. Larger classes
          // read by member order and may reach the lower triangle.
          value[i][j] = t.index[i][j];
        } else if (si == 0 || sj == 0) {
          // An empty slot gets 0, which lies below the merge threshold, so an absorbed class
          // cannot be chosen again.
          value[i][j] = 0;
        } else {
          const std::vector<int>& a = t.class_members[i];
          const std::vector<int>& b = t.class_members[j];
          // Member lists start at position 1. M starts from the first real link, not from 0, so a
          // NaN there stays: std::max keeps its first argument when the comparison fails. A NaN
          // met later is passed over for the same reason.
          double M = t.index[a[1]][b[1]];
          for (int p = 1; p <= si; ++p)
            for (int q = 1; q <= sj; ++q) M = std::max(M, t.index[a[p]][b[q]]);
          // This is M to the power si * sj. With M = 0.9 and sizes 2 and 3 it gives 0.81 cubed, or
          // 0.531441.
          value[i][j] = std::pow(std::pow(M, si), sj);
        }
      }
    }
    // Starting at the threshold with a strict comparison does three jobs: a value of exactly 1e-12
    // is refused, NaN is refused, and among equal values the first met in row order stays.
    double best = 1e-12;
    int bi = 0, bj = 0;
    for (int i = 0; i < n - 1; ++i)
      for (int j = i + 1; j < n; ++j)
        if (value[i][j] > best) best = value[i][j], bi = i, bj = j;
    if (!(best > 1e-12)) break;
    // The order of these steps matters. t.levels still holds the index of the level being built
    // until CloseLevel advances it, so RecordLevel, the trace line and the "Classification" line
    // all refer to the same level, the trace counting from 0 and the classification from 1.
    MergeClasses(t, bi, bj);
    --classes;
    RecordLevel(t, bi);
    if (verbose) {
      c.trace("Level " + std::to_string(t.levels) + " variable_left " +
              std::to_string(t.variable_left[t.levels]) + " variable_right " +
              std::to_string(t.variable_right[t.levels]) + "\n");
    }
    // The labels must be wrapped before the classification line, which prints the label of the
    // whole new class. Wrapping is done whether or not the run is verbose, since the final tree
    // text is built from the labels.
    WrapLabels(t, bi);
    if (verbose) {
      c.out << "Classification " << t.levels + 1 << " : " << t.name_label[bi] << " Similarity "
            << best << std::endl;
    }
    CloseLevel(t, bi, best);
  }
  for (int i = 0; i < n; ++i) {
    // A variable that never joined a class has a negative class_node and is left out of the tree
    // text. The hierarchy below has no such test and keeps its single variables.
    if (t.class_size[i] > 0 && t.class_node[i] >= 0) {
      t.tree_numbers += t.index_label[i] + " ";
      t.tree_names += t.name_label[i] + " ";
    }
  }
}

// Multiplies each link inside a class once, from the earlier member to the later one. The table
// may be asymmetric, so the member order chosen by earlier merges affects the result. A class of
// one member gives the empty product, 1.
double LiteralWithin(const TreeState& t, int c) {
  const std::vector<int>& m = t.class_members[c];
  double P = 1.0;
  for (int p = 1; p <= t.class_size[c]; ++p)
    for (int q = p + 1; q <= t.class_size[c]; ++q) P *= t.index[m[p]][m[q]];
  return P;
}

// Geometric mean of the s(s-1)/2 links inside the class, hence the exponent 2 / (s(s-1)): for
// three members it is 1/3. A pair returns its link directly, with no pow and so no rounding, which
// lets a test compare it exactly.
double LiteralCohesion(const TreeState& t, int c) {
  const int s = t.class_size[c];
  const std::vector<int>& m = t.class_members[c];
  if (s == 1) return 1;
  if (s == 2) return t.index[m[1]][m[2]];
  const double P = LiteralWithin(t, c);
  return P == 0 ? 0 : std::pow(P, 2.0 / (s * (s - 1)));
}

// Cohesion that the union would have with the members of j placed before those of k. Cross links
// are read from j to k only, so swapping the arguments can give another value.
double LiteralProduce(const TreeState& t, int j, int k) {
  const double PA = LiteralWithin(t, j), PB = LiteralWithin(t, k);
  double PAB = 1.0;
  for (int p = 1; p <= t.class_size[j]; ++p)
    for (int q = 1; q <= t.class_size[k]; ++q)
      PAB *= t.index[t.class_members[j][p]][t.class_members[k][q]];
  // Any zero factor gives exactly 0 before the products are combined. Otherwise a zero meeting an
  // infinite factor would give NaN, and the caller's stop on 0 would not see it.
  if (PA == 0 || PB == 0 || PAB == 0) return 0;
  const int s = t.class_size[j] + t.class_size[k];
  return std::pow(PAB * (PA * PB), 2.0 / (s * (s - 1)));
}

double LiteralClassImpli(const TreeState& t, int A, int B, int nA, int nB, double c1, double c2) {
  if (nA == 0 || nB == 0) return 0;
  // Starting at 0 means that NaN and negative links are ignored; if no link is positive, M stays
  // 0. LiteralSimilarity starts from the first link instead.
  double M = 0;
  for (int p = 1; p <= nA; ++p)
    for (int q = 1; q <= nB; ++q) {
      const double v = t.index[t.class_members[A][p]][t.class_members[B][q]];
      if (v > M) M = v;
    }
  return std::sqrt(c1 * c2) * std::pow(M, nA * nB);
}

// How often each tie-break decided a level's search, to show that the random
// inputs reach them all.
struct TieCounts {
  long implication = 0, cohesion = 0, reversed = 0;
};

// Reference version of the hierarchy rules. Unlike the similarity tree it searches ordered pairs,
// so (l, m) and (m, l) compete and the winner fixes the member order of the union. There is no
// positive threshold: the search stops when the best value is 0 or when no pair could be taken.
void LiteralHierarchy(TreeState& t, bool verbose, TreeConsole& c, TieCounts& ties) {
  const int n = t.n;
  if (verbose) {
    c.out << 1 << std::endl << n << std::endl;
    c.trace("Nb col " + std::to_string(n) + "\n");
  }
  Matrix value(n, std::vector<double>(n, 0.0));
  int classes = n;
  // The n >= 2 test covers an empty table, where classes is 0 and would never equal 1.
  while (classes != 1 && n >= 2) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        if (t.class_size[j] == 1 && t.class_size[k] == 1) {
          value[j][k] = t.index[j][k];
        } else if (t.class_size[j] == 0 || t.class_size[k] == 0 || j == k) {
          value[j][k] = 0;
        } else {
          value[j][k] = LiteralProduce(t, j, k);
        }
      }
    }
    const int level = t.levels;
    // The start of -1.0 bounds what can be taken: a value below -1 is skipped, while -1 itself
    // passes because best <= 0 accepts an equal value. The flag taken tells "nothing acceptable"
    // apart from a real best value.
    double best = -1.0;
    int L = 0, R = 0;
    bool taken = false;
    for (int l = 0; l < n; ++l) {
      for (int m = 0; m < n; ++m) {
        if (l == m) continue;
        const double v = value[l][m];
        if (v < best || std::isnan(v)) continue;
        // While the best is zero or negative, an equal value also replaces it, so the last such
        // pair wins. Once the best is positive, an equal value goes on to the tie-breaks below.
        if (v > best || best <= 0) {
          L = l, R = m, best = v, taken = true;
          // A newly taken value clears a mark left by an earlier tie. The two tie-break
          // replacements below do not touch the mark, and a builder has to match that to give the
          // same level_significance.
          t.level_significance[level] = 0;
          continue;
        }
        // Only v equal to a positive best gets here. cR holds the cohesion of L, the first class
        // of the pair kept so far, and cL that of l. Both implications share the factor sqrt(cR *
        // cL), so what separates them is the strongest link raised to the product of the sizes.
        const double cR = LiteralCohesion(t, L), cL = LiteralCohesion(t, l);
        const double I1 = LiteralClassImpli(t, L, R, t.class_size[L], t.class_size[R], cR, cL);
        const double I2 = LiteralClassImpli(t, l, m, t.class_size[l], t.class_size[m], cL, cR);
        if (I1 < I2) {
          L = l, R = m, ++ties.implication;
        } else if (I1 == I2 && cL > cR) {
          L = l, R = m, ++ties.cohesion;
        } else if (I1 == I2 && cL == cR && l == R && m == L) {
          // Reached when the candidate is the kept pair the other way round and nothing tells them
          // apart. The kept pair stays and only the mark changes. With 0.7 in both directions, (0,
          // 1) is kept and (1, 0) sets the 10.
          t.level_significance[level] = 10;
          ++ties.reversed;
        }
      }
    }
    // A negative best does not stop the search here, so such a pair is merged. After that the
    // empty slot brings in values of 0, which beat any negative value and end the tree at the next
    // level.
    if (!taken || best == 0) break;
    MergeClasses(t, L, R);
    --classes;
    RecordLevel(t, L);
    WrapLabels(t, L);
    // Computed from the merged member list, so it must come after MergeClasses.
    const double cohesion = LiteralCohesion(t, L);
    if (verbose) {
      c.out << "Classification " << level + 1 << " : " << t.name_label[L] << " Cohesion "
            << cohesion << std::endl;
    }
    CloseLevel(t, L, cohesion);
  }
  for (int i = 0; i < n; ++i) {
    if (t.class_size[i] > 0) {
      t.tree_numbers += t.index_label[i] + " ";
      t.tree_names += t.name_label[i] + " ";
    }
  }
}

// Everything a builder leaves behind, compared field by field (values to 1e-12,
// NaN matching NaN).
void ExpectSameTree(const TreeState& fast, const TreeState& literal) {
  // ASSERT_EQ leaves only this helper, not the test that called it, so the caller has to check for
  // failure itself.
  ASSERT_EQ(fast.levels, literal.levels);
  EXPECT_EQ(fast.variable_left, literal.variable_left);
  EXPECT_EQ(fast.variable_right, literal.variable_right);
  EXPECT_EQ(fast.level_size, literal.level_size);
  EXPECT_EQ(fast.generic_pair_left, literal.generic_pair_left);
  EXPECT_EQ(fast.generic_pair_right, literal.generic_pair_right);
  EXPECT_EQ(fast.child_left, literal.child_left);
  EXPECT_EQ(fast.child_right, literal.child_right);
  EXPECT_EQ(fast.level_class_name, literal.level_class_name);
  EXPECT_EQ(fast.level_significance, literal.level_significance);
  EXPECT_EQ(fast.class_size, literal.class_size);
  EXPECT_EQ(fast.class_members, literal.class_members);
  EXPECT_EQ(fast.tree_numbers, literal.tree_numbers);
  EXPECT_EQ(fast.tree_names, literal.tree_names);
  // Runs over all n entries, not just the levels formed, so unused entries must match as well.
  for (int l = 0; l < fast.n; ++l) {
    const double a = fast.level_value[l], b = literal.level_value[l];
    if (std::isnan(a) || std::isnan(b)) {
      EXPECT_TRUE(std::isnan(a) && std::isnan(b)) << "level " << l;
    } else if (a != b) {
      // Equal values never get here. That matters for infinities, whose difference is NaN and
      // would fail a tolerance check.
      EXPECT_NEAR(a, b, 1e-12) << "level " << l;
    }
  }
}

// Passing a text pointer is what turns verbose output on; without one the builder runs silently.
// The subjects are fixed and show up only in the verbose text.
TreeState Similarity(const Matrix& index, std::string* text = nullptr,
                     std::vector<std::string> names = {}) {
  TreeState tree = TreeOf(index, names);
  Capture capture;
  SimilarityTree(tree, {"s1", "s2"}, text != nullptr, capture.console);
  if (text != nullptr) *text = capture.text.str();
  return tree;
}

TreeState Hierarchy(const Matrix& index, std::string* text = nullptr) {
  TreeState tree = TreeOf(index);
  Capture capture;
  CohesiveHierarchy(tree, text != nullptr, capture.console);
  if (text != nullptr) *text = capture.text.str();
  return tree;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// ---- Shared structures ----

TEST(TreeStructures, MergeStepCodesPartsAndLabels) {
  // (1 2) then ((1 2) 3): child codes -(v + 1) for variables, level numbers for
  // classes; the generic pair is the first pair of the largest link.
  TreeState t = TreeOf({{1, 0.2, 0.7}, {0.2, 1, 0.7}, {0.7, 0.7, 1}}, {"a", "b", "c"});
  MergeClasses(t, 0, 1);
  RecordLevel(t, 0);
  WrapLabels(t, 0);
  // Closing the level moves t.levels on, so the second merge is recorded at index 1.
  CloseLevel(t, 0, 0.2);
  MergeClasses(t, 0, 2);
  RecordLevel(t, 0);
  WrapLabels(t, 0);
  CloseLevel(t, 0, 0.7);
  EXPECT_EQ(t.index_label[0], "((1 2) 3)");
  EXPECT_EQ(t.name_label[0], "((a b) c)");
  EXPECT_EQ(t.index_label[2], "");
  // The final -1 belongs to a level that was never formed and does not mean variable 0. Entries
  // are meaningful only below t.levels, because -1 is also the code of variable 0.
  EXPECT_EQ(t.child_left, (std::vector<int>{-1, 0, -1}));
  EXPECT_EQ(t.child_right, (std::vector<int>{-2, -3, -1}));
  EXPECT_EQ(t.generic_pair_left[1], 0);  // 0.7 met first at (0, 2), not (1, 2)
  EXPECT_EQ(t.generic_pair_right[1], 2);
  // The leading 0 is the unused position 0; the members are the three entries after it.
  EXPECT_EQ(t.class_members[0], (std::vector<int>{0, 0, 1, 2}));
  EXPECT_EQ(t.class_size, (std::vector<int>{3, 0, 0}));
  EXPECT_EQ(t.level_class_name, (std::vector<std::string>{"(a b)", "((a b) c)", ""}));
  EXPECT_EQ(t.variable_right[1], 2);
  EXPECT_EQ(t.level_size[1], 3);
}

TEST(TreeStructures, GenericPairWithoutAnyUsableLinkStaysInsideTheClasses) {
  TreeState t = TreeOf({{1, kNaN, -3}, {kNaN, 1, kNaN}, {-3, kNaN, 1}});
  MergeClasses(t, 2, 1);
  // The only link between the two classes is index[2][1], which is NaN, so no maximum exists. The
  // pair must still name real members, here 2 and 1.
  EXPECT_EQ(t.generic_pair_left[0], 2);
  EXPECT_EQ(t.generic_pair_right[0], 1);
}

// ---- Similarity tree ----

TEST(SimilarityTree, StrongestLinkRaisedToTheProductOfSizes) {
  // {a,b} and {c,d,e} meet only through b-e = 0.9: 0.9^6 = 0.531441, so the
  // single pair f-g at 0.6 merges before them.
  const double w = 0.1;
  Matrix x(7, std::vector<double>(7, w));
  auto link = [&](int i, int j, double v) { x[i][j] = x[j][i] = v; };
  link(0, 1, 0.99);
  link(2, 3, 0.98);
  link(3, 4, 0.97);
  link(1, 4, 0.9);
  link(5, 6, 0.6);
  TreeState t = Similarity(x);
  ASSERT_EQ(t.levels, 6);
  EXPECT_EQ(t.variable_left, (std::vector<int>{0, 2, 2, 5, 0, 0, 0}));
  // The right entry is the last member of the absorbed class, not its slot: level 4 absorbs slot
  // 2, holding {2, 3, 4}, and expects 4. The final 0 is an unused entry.
  EXPECT_EQ(t.variable_right, (std::vector<int>{1, 3, 4, 6, 4, 6, 0}));
  EXPECT_DOUBLE_EQ(t.level_value[2], 0.97 * 0.97);
  EXPECT_DOUBLE_EQ(t.level_value[3], 0.6);
  EXPECT_NEAR(t.level_value[4], 0.531441, 1e-12);
  // Ten factors of 0.1 still lie above the 1e-12 threshold, so this last merge takes place.
  EXPECT_NEAR(t.level_value[5], 1e-10, 1e-22);  // 0.1^(5*2)
  EXPECT_EQ(t.tree_numbers, "(((1 2) ((3 4) 5)) (6 7)) ");
}

TEST(SimilarityTree, ThresholdTiesAndUnmergedVariables) {
  struct Case {
    const char* what;
    Matrix index;
    int levels;
    std::vector<int> left, right;  // per level formed
    std::string numbers, names;
  };
  // In the tie case (0, 2) merges first at 0.5. Joining 3 to {0, 2} is then worth only 0.5
  // squared, 0.25, so (1, 3) at 0.5 comes next. The last union is worth 0.5 to the power 4,
  // 0.0625.
  const Case cases[] = {
      {"no value above 1e-12, 1e-12 itself included",
       {{1, 1e-12, 0}, {1e-12, 1, -0.5}, {0, -0.5, 1}},
       0,
       {},
       {},
       "",
       ""},
      {"ties go to the smallest i, then the smallest j",
       {{1, 0.2, 0.5, 0.5}, {0.2, 1, 0.2, 0.5}, {0.5, 0.2, 1, 0.2}, {0.5, 0.5, 0.2, 1}},
       3,
       {0, 1, 0},
       {2, 3, 3},
       "((1 3) (2 4)) ",
       "((v1 v3) (v2 v4)) "},
      {"only (0, 1) above the threshold: variable 3 appears nowhere",
       {{1, 0.8, 0}, {0.8, 1, 0}, {0, 0, 1}},
       1,
       {0},
       {1},
       "(1 2) ",
       "(v1 v2) "},
      {"the lower triangle is read once classes have several members",
       {{1, 0, 0.9}, {0, 1, 0}, {0.9, 0.5, 1}},
       2,
       {0, 0},
       {2, 1},
       "((1 3) 2) ",
       "((v1 v3) v2) "},
      {"NaN and negative links are never taken",
       {{1, kNaN, -1}, {kNaN, 1, -2}, {-1, -2, 1}},
       0,
       {},
       {},
       "",
       ""},
      {"a single variable", {{1}}, 0, {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeState t = Similarity(c.index);
    ASSERT_EQ(t.levels, c.levels);
    for (int l = 0; l < c.levels; ++l) {
      EXPECT_EQ(t.variable_left[l], c.left[l]) << "level " << l;
      EXPECT_EQ(t.variable_right[l], c.right[l]) << "level " << l;
    }
    EXPECT_EQ(t.tree_numbers, c.numbers);
    EXPECT_EQ(t.tree_names, c.names);
    // The per-level list has one entry per variable, even when no level was formed.
    EXPECT_EQ(t.level_class_name.size(), c.index.size());
  }
  // The lower triangle case: its second level's value is 0.5 (read from row 2) squared.
  TreeState t = Similarity({{1, 0, 0.9}, {0, 1, 0}, {0.9, 0.5, 1}});
  EXPECT_DOUBLE_EQ(t.level_value[1], 0.25);
}

TEST(SimilarityTree, VerboseTextOfASmallTree) {
  std::string text;
  Similarity({{1, 0.8, 0.1}, {0.8, 1, 0.3}, {0.1, 0.3, 1}}, &text, {"a b", "(c)", "d"});
  // The second similarity is 0.3 squared, since the class {0, 1} meets the single variable 2.
  // Names are copied as they are, so their own spaces and brackets mix with those of the tree.
  EXPECT_EQ(text,
            "a b\n(c)\nd\ns1\ns2\n"
            "[R] Level 0 variable_left 0 variable_right 1\n"
            "Classification 1 : (a b (c)) Similarity 0.8\n"
            "[R] Level 1 variable_left 0 variable_right 2\n"
            "Classification 2 : ((a b (c)) d) Similarity 0.09\n");
}

// ---- Cohesive hierarchy ----

TEST(CohesiveHierarchy, OrientedPairIsTakenTheWayItIsStronger) {
  std::string text;
  TreeState t = Hierarchy({{1, 0.8}, {0.9, 1}}, &text);
  ASSERT_EQ(t.levels, 1);
  EXPECT_EQ(t.variable_left[0], 1);
  EXPECT_EQ(t.variable_right[0], 0);
  EXPECT_EQ(t.tree_numbers, "(2 1) ");
  EXPECT_EQ(t.level_value[0], 0.9);
  // The union stays in the slot of the first class of the pair, here slot 1, and slot 0 becomes
  // empty.
  EXPECT_EQ(t.class_size, (std::vector<int>{0, 2}));
  EXPECT_EQ(text, "1\n2\n[R] Nb col 2\nClassification 1 : (v2 v1) Cohesion 0.9\n");
}

TEST(CohesiveHierarchy, ThreeMemberCohesionIsTheGeometricMean) {
  // 0 -> 1 at 0.9 first; then {0, 1} followed by 2, with 0.9, 0.8 and 0.5.
  TreeState t = Hierarchy({{1, 0.9, 0.8}, {0.1, 1, 0.5}, {0.1, 0.1, 1}});
  ASSERT_EQ(t.levels, 2);
  EXPECT_EQ(t.class_members[0], (std::vector<int>{0, 0, 1, 2}));
  // The three links multiply to 0.36 and the exponent is 2 / (3 * 2). The opposite order, 2 before
  // {0, 1}, would use 0.1, 0.1 and 0.9 and is much weaker.
  EXPECT_NEAR(t.level_value[1], std::cbrt(0.9 * 0.8 * 0.5), 1e-12);
  EXPECT_EQ(t.tree_names, "((v1 v2) v3) ");
}

TEST(CohesiveHierarchy, StopsAndKeepsUnmergedVariables) {
  struct Case {
    const char* what;
    Matrix index;
    int levels;
    std::string numbers;
    std::vector<int> sizes;
  };
  // In the negative case (0, 1) is taken at -0.5, then (1, 2) has the same value and replaces it,
  // because equal values win while the best is not positive. That gives "1 (2 3) ".
  const Case cases[] = {
      {"all values 0", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0, "1 2 3 ", {1, 1, 1}},
      {"a zero link inside any union stops after the first merge",
       {{1, 0.7, 0}, {0.1, 1, 0.5}, {0, 0.5, 1}},
       1,
       "(1 2) 3 ",
       {2, 0, 1}},
      {"a single variable", {{0.3}}, 0, "1 ", {1}},
      {"every value NaN", {{kNaN, kNaN}, {kNaN, kNaN}}, 0, "1 2 ", {1, 1}},
      {"every value below -1", {{1, -2}, {-3, 1}}, 0, "1 2 ", {1, 1}},
      {"negative values: the last pair of the best merges, then the empty class's 0 stops",
       {{1, -0.5, -0.7}, {-0.6, 1, -0.5}, {-0.9, -0.8, 1}},
       1,
       "1 (2 3) ",
       {1, 2, 0}},
      {"infinite values",
       {{1, kInf, 0.5}, {kInf, 1, 0.5}, {0.5, 0.5, 1}},
       2,
       "((1 2) 3) ",
       {3, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeState t = Hierarchy(c.index);
    EXPECT_EQ(t.levels, c.levels);
    EXPECT_EQ(t.tree_numbers, c.numbers);
    EXPECT_EQ(t.class_size, c.sizes);
  }
}

TEST(CohesiveHierarchy, CohesionFloorStopsBeforeTheFirstUnionBelowIt) {
  // Unfloored: (1 2) at 0.9, then (3 4) at 0.8, then their union at about 0.47.
  const Matrix index = {{1, 0.9, 0.3, 0.3}, {0.2, 1, 0.4, 0.4}, {0.3, 0.3, 1, 0.8}, {0.1, 0.1, 0.2, 1}};
  const TreeState full = Hierarchy(index);
  ASSERT_EQ(full.levels, 3);
  struct Case {
    double floor;
    int levels;
    double refused;  // NaN: the tree stopped on its own
  };
  // A value equal to the floor passes: with floor 0.8 the merge at 0.8 is made and the union of
  // the two pairs is refused. That union is worth (0.9 * 0.8 * 0.0144) to the power 1/6, about
  // 0.47.
  const Case cases[] = {{0.0, 3, kNaN}, {0.85, 1, 0.8}, {0.8, 2, full.level_value[2]},
                        {0.95, 0, 0.9}, {0.1, 3, kNaN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floor);
    TreeState t = TreeOf(index);
    Capture capture;
    // Starts at 0, not NaN, so the NaN check below fails if the builder leaves the value
    // unwritten.
    double refused = 0;
    CohesiveHierarchy(t, false, capture.console, c.floor, &refused);
    EXPECT_EQ(t.levels, c.levels);
    for (int l = 0; l < t.levels; ++l) {
      EXPECT_EQ(t.variable_left[l], full.variable_left[l]);
      // Exact equality is intended: a floor may cut the tree short but must not change the levels
      // before the cut.
      EXPECT_EQ(t.level_value[l], full.level_value[l]);
    }
    if (std::isnan(c.refused)) {
      EXPECT_TRUE(std::isnan(refused));
    } else {
      EXPECT_NEAR(refused, c.refused, 1e-12);
    }
  }
}

TEST(CohesiveHierarchy, TieBreaks) {
  // {0, 1} forms first (its 1.0 is met before the tied 1.0 of (1, 3)). Its unions with 2 and with 3
  // have the same value (products 0.8 * 0.5 and 0.4 * 1.0 are both exactly 0.4), but the link 1.0
  // gives (X, 3) the larger class implication although (X, 2) is met first.
  const double s = 0.05;
  TreeState t = Hierarchy({{1, 1.0, 0.8, 0.4}, {s, 1, 0.5, 1.0}, {s, s, 1, s}, {s, s, s, 1}});
  ASSERT_GE(t.levels, 2);
  // Both single variables and {0, 1} have cohesion 1, so the implications are 0.8 squared, 0.64,
  // for (X, 2) and 1.0 squared, 1, for (X, 3).
  EXPECT_EQ(t.variable_right[1], 3);
  EXPECT_EQ(t.level_significance[1], 0);

  // A pair and its own reverse, equal in every respect: the first one met is
  // kept and the level is marked 10.
  TreeState r = Hierarchy({{1, 0.7}, {0.7, 1}});
  ASSERT_EQ(r.levels, 1);
  EXPECT_EQ(r.variable_left[0], 0);
  EXPECT_EQ(r.level_significance[0], 10);
}

TEST(TreeBuilders, ClassificationLinesKeepTheReportFormatOnAnyStream) {
  // Whatever the caller set on the stream, the values print in general notation
  // with six significant digits, and the caller's settings come back.
  const Matrix x = {{1, 0.8}, {0.9, 1}};
  for (int kind = 0; kind < 2; ++kind) {
    TreeState t = TreeOf(x);
    std::ostringstream out;
    // With these settings a value passed straight to the stream would print as +0.80 and a count
    // as +1, so a leak of the caller's format would show in the text.
    out << std::fixed << std::showpos;
    out.precision(2);
    // The trace is null although the run is verbose. The builders must get through without one,
    // and the expected texts hold no trace lines.
    TreeConsole console{out, nullptr};
    if (kind == 0) {
      SimilarityTree(t, {}, true, console);
      EXPECT_EQ(out.str(), "v1\nv2\nClassification 1 : (v1 v2) Similarity 0.8\n");
    } else {
      CohesiveHierarchy(t, true, console);
      EXPECT_EQ(out.str(), "1\n2\nClassification 1 : (v2 v1) Cohesion 0.9\n");
    }
    EXPECT_EQ(out.precision(), 2);
    EXPECT_TRUE(out.flags() & std::ios_base::fixed);
    EXPECT_TRUE(out.flags() & std::ios_base::showpos);
  }
}

// ---- The incremental builders against the literal rules ----

namespace {

// Random index tables of a few kinds: continuous values, values from a few
// levels (many exact ties, products that round), symmetric or not, and now
// and then NaN, negative, above 1 or infinite entries.
Matrix RandomIndex(std::mt19937& rng, int n, int kind) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double levels[][5] = {
      {0, 0.25, 0.5, 0.75, 1}, {0.3, 0.6, 0.9, 0.9, 0.6}, {0.2, 0.2, 0.2, 0.7, 0.7}};
  const double odd[] = {kNaN, -0.4, 1.5, kInf, 0.0, 1e-12, -1.0, -2.0};
  Matrix x(n, std::vector<double>(n, 1.0));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double v;
      // The round number serves as kind. The value family depends on kind % 5 and symmetry on kind
      // % 2, so ten consecutive rounds cover every combination. The diagonal is filled with random
      // values too.
      switch (kind % 5) {
        case 0:
          v = unit(rng);
          break;
        case 1:
        case 2:
        case 3:
          // Repeated entries in a row of levels weight the draw: in the second row 0.6 and 0.9
          // come up twice as often as 0.3.
          v = levels[kind % 5 - 1][rng() % 5];
          break;
        default:
          v = unit(rng) < 0.15 ? odd[rng() % 8] : levels[1][rng() % 5];
          break;
      }
      x[i][j] = v;
    }
  }
  if (kind % 2 == 1) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) x[i][j] = x[j][i];
  }
  return x;
}

}  // namespace

TEST(TreeBuilders, IncrementalSearchGivesTheLiteralResults) {
  const unsigned seed = test_seed();
  // One generator runs through all rounds, so a failing round is reproduced by starting from the
  // same seed and replaying the rounds before it.
  std::mt19937 rng(seed);
  TieCounts ties;
  // The last rounds are long enough for classes whose raised links lie far
  // below the merge threshold.
  for (int round = 0; round < 420; ++round) {
    // Gives 350 tables of 1 to 9 variables, 50 of 10 to 39 and 20 of 60 to 119.
    const int n = round < 350   ? 1 + static_cast<int>(rng() % 9)
                  : round < 400 ? 10 + static_cast<int>(rng() % 30)
                                : 60 + static_cast<int>(rng() % 60);
    const Matrix x = RandomIndex(rng, n, round);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ", n " +
                 std::to_string(n));
    const bool verbose = round % 3 == 0;
    // The table column by column, as the module hands it over: the builders
    // must give the same trees with it and without it.
    std::vector<double> columns(static_cast<std::size_t>(n) * n);
    // Entry (i, j) sits at i + j * n, so each column is contiguous.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) columns[i + static_cast<std::size_t>(j) * n] = x[i][j];
    {
      TreeState fast = TreeOf(x), by_column = TreeOf(x), literal = TreeOf(x);
      // The tree is given a bare pointer, so columns must live until the builders have run; it is
      // declared outside both blocks for the whole round.
      by_column.index_by_column = columns.data();
      Capture a, b, c;
      SimilarityTree(fast, {"s"}, verbose, a.console);
      SimilarityTree(by_column, {"s"}, verbose, c.console);
      LiteralSimilarity(literal, {"s"}, verbose, b.console);
      ExpectSameTree(fast, literal);
      ExpectSameTree(by_column, literal);
      EXPECT_EQ(a.text.str(), b.text.str());
      EXPECT_EQ(c.text.str(), b.text.str());
    }
    {
      TreeState fast = TreeOf(x), by_column = TreeOf(x), literal = TreeOf(x);
      by_column.index_by_column = columns.data();
      Capture a, b, c;
      CohesiveHierarchy(fast, verbose, a.console);
      CohesiveHierarchy(by_column, verbose, c.console);
      // ties adds up over all rounds, and only this literal run feeds it.
      LiteralHierarchy(literal, verbose, b.console, ties);
      ExpectSameTree(fast, literal);
      ExpectSameTree(by_column, literal);
      EXPECT_EQ(a.text.str(), b.text.str());
      EXPECT_EQ(c.text.str(), b.text.str());
    }
    // Stops after the first round with a failure, fatal or not, so the trace with seed, round and
    // n is not buried under later ones.
    if (HasFailure()) break;
  }
  // The inputs must reach every tie-break, or the comparison proves little.
  EXPECT_GT(ties.implication, 0);
  EXPECT_GT(ties.cohesion, 0);
  EXPECT_GT(ties.reversed, 0);
}
