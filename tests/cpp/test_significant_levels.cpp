/*
 * Checks the level statistics, marks and printed report of hierarchical merge trees against a
 * slow, direct computation of the same rule. Start and Merge build a Tree by hand, while
 * RandomTree and RandomLists draw one from a seeded generator. RunLiteral computes the reference,
 * StatsOf and RunFast call the code under test on the same Tree, and the random test compares the
 * two. The remaining tests pin down ties, NaN, local maxima, counts beyond 32 bits, stream
 * formatting and the rejection of bad input. Levels and variables count from 0 in the vectors but
 * from 1 in the report, and member lists start at slot 1.
 */
#include "trees/significant_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "test_support.h"

using namespace tavex_trees;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A tree as the builders hand it over.
struct Tree {
  int n = 0;
  // index[i][k] belongs to the ordered pair (i, k) and may differ from index[k][i]; the diagonal
  // is not a pair.
  std::vector<std::vector<double>> index;
  std::vector<double> weights;
  int L = 0;
  // Entry l describes level l: the class that grows, the last member of the joined class, and its
  // size after the merge. Entries from L on are unused.
  std::vector<int> variable_left, variable_right, level_size;
  std::vector<std::vector<int>> class_members;
  // A mark of 10 or more makes its level join pairs in both orientations; a significant level
  // later gets 1 added.
  std::vector<int> marks;
};

// Sets up n singleton classes; Merge then joins class b behind class a.
Tree Start(int n) {
  Tree t;
  t.n = n;
  t.index.assign(n, std::vector<double>(n, 0));
  t.weights.assign(n, 1);
  // n variables allow at most n - 1 merges, so n entries per level vector are enough.
  t.variable_left.assign(n, 0);
  t.variable_right.assign(n, 0);
  t.level_size.assign(n, 0);
  t.marks.assign(n, 0);
  // Slot 0 stays unused, so a class that ends up with all n variables fills slots 1 to n.
  t.class_members.assign(n, std::vector<int>(n + 1, 0));
  for (int i = 0; i < n; ++i) t.class_members[i][1] = i;
  return t;
}

// Replays the levels in order, so the latest merge of a class decides its size; a class that has
// not grown keeps size 1.
std::vector<int> sizes_of(const Tree& t) {
  std::vector<int> size(t.n, 1);
  for (int l = 0; l < t.L; ++l) size[t.variable_left[l]] = t.level_size[l];
  return size;
}

// Both classes must still be separate and differ, and fewer than n levels may exist already. The
// list of b is left as it was, but b must not be merged again.
void Merge(Tree& t, int a, int b, int mark = 0) {
  const std::vector<int> size = sizes_of(t);
  const int sa = size[a], sb = size[b];
  // Appending keeps the members of earlier levels as a prefix of the list. After Merge(0, 1) and
  // Merge(0, 2), list 0 holds 0, 1, 2 in slots 1 to 3, and level 0 with size 2 still reads 0, 1.
  for (int k = 1; k <= sb; ++k) t.class_members[a][sa + k] = t.class_members[b][k];
  t.variable_left[t.L] = a;
  t.variable_right[t.L] = t.class_members[a][sa + sb];
  t.level_size[t.L] = sa + sb;
  t.marks[t.L] = mark;
  ++t.L;
}

// ---- Literal reference: the rule exactly as stated, O(L r N). ----

struct Rec {
  double value;
  int first, second;
};

// True if a strictly precedes b: smaller value first, then the heavier first variable, then the
// heavier second one. Full ties give false both ways, and so does a NaN in a comparison that
// decides.
bool Local(const Rec& a, const Rec& b, const std::vector<double>& w) {
  if (a.value < b.value) return true;
  if (a.value == b.value && w[a.first] > w[b.first]) return true;
  if (a.value == b.value && w[a.first] == w[b.first] && w[a.second] > w[b.second]) return true;
  return false;
}

struct Literal {
  LevelStatistics stats;
  std::vector<int> marks;
  std::string report;
};

// The printed order among exact ties is ours to choose: (first, second).
// Only used without NaN, where this is a strict weak order.
Literal RunLiteral(const Tree& t) {
  Literal out;
  const int n = t.n;
  std::vector<Rec> P;
  // All n(n - 1) ordered pairs take part, so 3 variables give 6.
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k)
      if (i != k) P.push_back({t.index[i][k], i, k});
  const std::int64_t N = static_cast<std::int64_t>(P.size());
  // A tree without levels reports 0 pairs whatever its n, and the fast path has to agree.
  out.stats.pair_count = t.L > 0 ? N : 0;
  // The joined pairs pile up over the levels; Q is not cleared between them, so r can only grow or
  // stay.
  std::vector<Rec> Q;
  // Keeps Q free of duplicates, since a growing class lists its older pairs again at each later
  // level.
  auto present = [&](int a, int b) {
    for (const Rec& x : Q)
      if (x.first == a && x.second == b) return true;
    return false;
  };
  std::ostringstream report;
  for (int l = 0; l < t.L; ++l) {
    // The list may already hold members of later levels, so the loops below stop at level_size[l].
    const std::vector<int>& m = t.class_members[t.variable_left[l]];
    for (int a = 1; a <= t.level_size[l]; ++a)
      for (int b = a + 1; b <= t.level_size[l]; ++b) {
        // The forward orientation follows the order in the member list, not the variable numbers:
        // a list 2, 0 joins (2, 0) and not (0, 2).
        if (!present(m[a], m[b])) Q.push_back({t.index[m[a]][m[b]], m[a], m[b]});
        if (t.marks[l] >= 10 && !present(m[b], m[a]))
          Q.push_back({t.index[m[b]][m[a]], m[b], m[a]});
      }
    const std::int64_t r = static_cast<std::int64_t>(Q.size());
    std::int64_t G = 0;
    // G counts, for each joined pair, the pairs still outside that strictly precede it. Tied pairs
    // add nothing.
    for (const Rec& x : Q)
      for (const Rec& y : P)
        if (!present(y.first, y.second) && Local(y, x, t.weights)) ++G;
    // With r joined and N - r outside pairs, half their product is the centre G is measured from.
    // When r is 0 or N the spread is 0 and S becomes 0/0, a NaN that the fast path must reproduce.
    const double spread = static_cast<double>(r) * static_cast<double>(N - r);
    const double S =
        (static_cast<double>(G) - spread / 2) / std::sqrt(static_cast<double>(N + 1) * spread / 12);
    out.stats.G.push_back(G);
    out.stats.r.push_back(r);
    out.stats.S.push_back(S);
    out.stats.V.push_back(l == 0 ? S : S - out.stats.S[l - 1]);

    // Sorting a copy leaves Q in the order of joining.
    std::vector<Rec> sorted = Q;
    std::sort(sorted.begin(), sorted.end(), [&](const Rec& a, const Rec& b) {
      if (Local(a, b, t.weights)) return true;
      if (Local(b, a, t.weights)) return false;
      return std::make_pair(a.first, a.second) < std::make_pair(b.first, b.second);
    });
    report << "\n Level " << l + 1 << " : size list pairs " << N << "\n";
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      // Breaks before records 10, 21, 32 and so on, counted from 0, so the first line holds ten
      // records and later full lines eleven.
      if (k % 11 == 10) report << "\n";
      report << "c(" << sorted[k].first + 1 << "," << sorted[k].second + 1
             << ")=" << sorted[k].value << " ";
    }
    report << "    G-SR=" << G << "  S=" << S << "  V=" << out.stats.V[l];
  }
  const std::vector<double>& V = out.stats.V;
  std::vector<int> significant;
  const int L = t.L;
  for (int l = 0; l < L; ++l) {
    // The end levels have one neighbour and must exceed it strictly, while inner levels may equal
    // theirs. A NaN makes its comparison false, so it rules out both its own level and the
    // neighbours compared with it.
    bool s = false;
    if (L == 1)
      s = V[0] > 0;  // our choice for a single level
    else if (l == 0)
      s = V[0] > V[1];
    else if (l == L - 1)
      s = V[l] > V[l - 1];
    else
      s = V[l] >= V[l - 1] && V[l] >= V[l + 1];
    if (s) significant.push_back(l);
  }
  // Starting from 0 with a strict comparison means that level 1 is reported when no V is above 0,
  // and that the first of equal maxima wins.
  double best = 0;
  int most = 0;
  for (int l = 0; l < L; ++l)
    if (V[l] > best) best = V[l], most = l;
  report << "Most significant level " << most + 1 << "\n";
  for (int l : significant) report << "Significant level " << l + 1 << "\n";
  out.marks = t.marks;
  for (int l : significant) out.marks[l] += 1;
  out.report = report.str();
  return out;
}

struct Outcome {
  std::vector<int> marks;
  std::string report;
};

// SignificantLevel changes the marks in place, so it gets a copy and the tree can serve for
// further runs.
Outcome RunFast(const Tree& t, bool verbose) {
  Outcome run;
  run.marks = t.marks;
  std::ostringstream out;
  SignificantLevel(t.index, t.n, t.weights, t.L, t.variable_left, t.variable_right, t.level_size,
                   t.class_members, run.marks, verbose, out);
  run.report = out.str();
  return run;
}

LevelStatistics StatsOf(const Tree& t) {
  return LevelStatisticsOf(t.index, t.n, t.weights, t.L, t.variable_left, t.level_size,
                           t.class_members, t.marks);
}

// Equal doubles, or both NaN.
bool Same(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// A random tree: values from a handful of levels so that ties abound, equal or
// two-valued weights, merges of random classes in random order (the left class
// may have either index), random marks, and sometimes an early stop. A
// quarter of the tables are symmetric (NaN mirrored too, a zero sometimes
// mirrored as -0, which is the same value), some of those but for one pair.
Tree RandomTree(std::mt19937& rng, bool with_nan, int max_n = 7) {
  std::uniform_int_distribution<int> size_of(1, max_n);
  const int n = size_of(rng);
  Tree t = Start(n);
  const double levels[] = {0, 0.25, 0.5, 0.5, 0.75, 1};
  std::uniform_int_distribution<int> pick(0, 5), coin(0, 3);
  const bool symmetric = coin(rng) == 0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) {
      if (i == k) continue;
      if (symmetric && k < i) {
        // Row k < i is already filled, so the mirror value exists. A NaN fails the test against 0
        // and is copied as it is.
        const double mirror = t.index[k][i];
        t.index[i][k] = mirror == 0 && coin(rng) == 0 ? -mirror : mirror;
        continue;
      }
      t.index[i][k] = levels[pick(rng)];
      if (with_nan && pick(rng) == 0 && coin(rng) == 0) t.index[i][k] = kNaN;
    }
  if (symmetric && n >= 2 && coin(rng) == 0) {
    std::uniform_int_distribution<int> var(0, n - 1);
    // The offset from i runs from 1 to n - 1, so k differs from i. With n = 3 and i = 2, k is 0 or
    // 1. The check for n >= 2 keeps the modulus above 0.
    const int i = var(rng), k = (i + 1 + var(rng) % (n - 1)) % n;
    t.index[i][k] = with_nan && coin(rng) == 0 ? kNaN : levels[pick(rng)];
  }
  // Kinds 1 and 2 give weights of 1 or 2 and of 0 to 3. The other kinds keep equal weights, except
  // that kind 3 mixes in NaN when NaN is wanted.
  const int weight_kind = coin(rng);
  for (int i = 0; i < n; ++i) {
    if (weight_kind == 1) t.weights[i] = 1 + coin(rng) % 2;
    if (weight_kind == 2) t.weights[i] = coin(rng);
    if (with_nan && weight_kind == 3 && coin(rng) == 0) t.weights[i] = kNaN;
  }
  std::vector<int> alive(n);
  for (int i = 0; i < n; ++i) alive[i] = i;
  // At most n - 1 merges are drawn, so at least two classes are alive whenever a pair is taken
  // below.
  const int levels_wanted = std::uniform_int_distribution<int>(0, std::max(0, n - 1))(rng);
  for (int l = 0; l < levels_wanted; ++l) {
    std::shuffle(alive.begin(), alive.end(), rng);
    const int a = alive[0], b = alive[1];
    Merge(t, a, b, coin(rng) == 0 ? 10 : 0);
    // Class b now lives inside a and must not be drawn again.
    alive.erase(alive.begin() + 1);
  }
  return t;
}

// Lists that no agglomeration produces: random members, sizes and marks. The
// joined set must still be exactly that of the rule.
Tree RandomLists(std::mt19937& rng) {
  const int n = std::uniform_int_distribution<int>(2, 6)(rng);
  Tree t = Start(n);
  std::uniform_int_distribution<int> pick(0, 3), var(0, n - 1);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k)
      if (i != k) t.index[i][k] = pick(rng) / 3.0;
  for (auto& list : t.class_members) {
    // Each list is a full permutation of the variables in slots 1 to n, so any size from 0 to n
    // drawn below is valid, and the same class may shrink or repeat between levels.
    for (int k = 1; k <= n; ++k) list[k] = k - 1;
    std::shuffle(list.begin() + 1, list.end(), rng);
  }
  t.L = std::uniform_int_distribution<int>(1, n - 1)(rng);
  for (int l = 0; l < t.L; ++l) {
    t.variable_left[l] = var(rng);
    // Size 0 or 1 joins no pair; at the first level that leaves r at 0 and S as NaN.
    t.level_size[l] = std::uniform_int_distribution<int>(0, n)(rng);
    t.marks[l] = pick(rng) == 0 ? 10 : 0;
  }
  return t;
}

void ExpectSameStatistics(const LevelStatistics& fast, const LevelStatistics& ref, unsigned seed,
                          int round) {
  // The assertion guards the indexing below but leaves only this helper, so the calling loop
  // checks HasFailure to stop.
  ASSERT_EQ(fast.G.size(), ref.G.size()) << "seed " << seed << " round " << round;
  EXPECT_EQ(fast.pair_count, ref.pair_count) << "seed " << seed << " round " << round;
  for (std::size_t l = 0; l < ref.G.size(); ++l) {
    EXPECT_EQ(fast.G[l], ref.G[l]) << "seed " << seed << " round " << round << " level " << l;
    EXPECT_EQ(fast.r[l], ref.r[l]) << "seed " << seed << " round " << round << " level " << l;
    // S and V are compared exactly, without a tolerance, so the fast path has to round just as the
    // literal formula does.
    EXPECT_TRUE(Same(fast.S[l], ref.S[l])) << "seed " << seed << " round " << round;
    EXPECT_TRUE(Same(fast.V[l], ref.V[l])) << "seed " << seed << " round " << round;
  }
}

}  // namespace

TEST(SignificantLevel, FastPathMatchesLiteralRuleOnRandomTrees) {
  const unsigned seed = test_seed();
  std::mt19937 rng(seed);
  for (int round = 0; round < 430; ++round) {
    // Every fourth round allows NaN. RandomLists produces none, but its rounds that fall on the
    // flag still skip the report comparison.
    const bool with_nan = round % 4 == 3;
    // The last rounds have more variables, so more pairs share a value.
    const Tree t = round >= 400     ? RandomTree(rng, with_nan, 10)
                   : round % 5 == 4 ? RandomLists(rng)
                                    : RandomTree(rng, with_nan);
    const Literal ref = RunLiteral(t);
    ExpectSameStatistics(StatsOf(t), ref.stats, seed, round);
    const Outcome quiet = RunFast(t, false);
    EXPECT_EQ(quiet.marks, ref.marks) << "seed " << seed << " round " << round;
    EXPECT_EQ(quiet.report, "");
    // The literal sort is only defined without NaN.
    if (!with_nan) {
      // The verbose run must give the same marks as the quiet one, besides the literal report.
      const Outcome loud = RunFast(t, true);
      EXPECT_EQ(loud.marks, ref.marks) << "seed " << seed << " round " << round;
      EXPECT_EQ(loud.report, ref.report) << "seed " << seed << " round " << round;
    }
    if (HasFailure()) break;
  }
}

TEST(SignificantLevel, ReportOfASmallTree) {
  Tree t = Start(3);
  t.index = {{0, 0.9, 0.3}, {0.8, 0, 0.5}, {0.2, 0.4, 0}};
  Merge(t, 0, 1);
  Merge(t, 0, 2);
  const Outcome run = RunFast(t, true);
  // At level 1 all 5 outside pairs lie below 0.9, so G = 5 and S = (5 - 2.5) / sqrt(7 * 5 / 12) =
  // 1.46385. At level 2, 0.9, 0.3 and 0.5 have 3, 1 and 2 outside pairs below them, so G = 6. Each
  // level begins with a line break and does not end with one, so the closing summary follows the
  // last V directly.
  EXPECT_EQ(run.report,
            "\n Level 1 : size list pairs 6\n"
            "c(1,2)=0.9     G-SR=5  S=1.46385  V=1.46385\n"
            " Level 2 : size list pairs 6\n"
            "c(1,3)=0.3 c(2,3)=0.5 c(1,2)=0.9     G-SR=6  S=0.654654  V=-0.809196"
            "Most significant level 1\n"
            "Significant level 1\n");
  EXPECT_EQ(run.marks, (std::vector<int>{1, 0, 0}));
}

TEST(SignificantLevel, TenRecordsOnTheFirstLineThenEleven) {
  Tree t = Start(6);
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k) t.index[i][k] = 0.1 * (i + 1) + 0.01 * k;
  // The first four levels join 10 forward pairs; mark 10 on the fifth adds 5 forward and all 15
  // reverse ones, 30 in total.
  for (int v = 1; v < 6; ++v) Merge(t, 0, v, v == 5 ? 10 : 0);
  const std::string report = RunFast(t, true).report;
  // The last level joins all 30 ordered pairs.
  const std::string last = report.substr(report.rfind(" Level 5 :"));
  std::vector<int> per_line;
  std::istringstream lines(last);
  std::string line;
  std::getline(lines, line);  // the level heading
  while (std::getline(lines, line)) {
    int records = 0;
    for (std::size_t at = line.find("c("); at != std::string::npos; at = line.find("c(", at + 1))
      ++records;
    // The closing summary lines hold no records and are left out.
    if (records > 0) per_line.push_back(records);
  }
  EXPECT_EQ(per_line, (std::vector<int>{10, 11, 9}));
}

TEST(SignificantLevel, TiesOfValueAreBrokenByWeights) {
  struct Case {
    const char* what;
    double v01, v10, v02, v20, v12, v21;
    std::vector<double> weights;
    std::int64_t G;
  };
  // One level joining (0, 1); everything but the pairs named is 0.9 and never
  // precedes (0, 1) at 0.5.
  const Case cases[] = {
      {"same value, same weights: tied", 0.5, 0.5, 0.9, 0.9, 0.9, 0.9, {1, 1, 1}, 0},
      {"heavier first variable precedes", 0.5, 0.5, 0.9, 0.9, 0.9, 0.9, {1, 2, 1}, 1},
      {"lighter first variable follows", 0.5, 0.5, 0.9, 0.9, 0.9, 0.9, {2, 1, 1}, 0},
      {"heavier second variable precedes", 0.5, 0.9, 0.5, 0.9, 0.9, 0.9, {1, 1, 2}, 1},
      {"lighter second variable follows", 0.5, 0.9, 0.5, 0.9, 0.9, 0.9, {1, 2, 1}, 0},
      {"smaller value precedes", 0.5, 0.4, 0.9, 0.9, 0.9, 0.9, {1, 1, 1}, 1},
      {"NaN never precedes", 0.5, kNaN, 0.9, 0.9, 0.9, 0.9, {1, 1, 1}, 0},
      {"a NaN joined pair has no predecessor", kNaN, 0.1, 0.1, 0.1, 0.1, 0.1, {1, 1, 1}, 0},
      {"NaN weight never breaks a tie", 0.5, 0.5, 0.9, 0.9, 0.9, 0.9, {kNaN, 2, 1}, 0},
      {"a smaller value precedes despite NaN weights",
       0.5,
       0.4,
       0.9,
       0.9,
       0.9,
       0.9,
       {kNaN, kNaN, 1},
       1},
  };
  for (const Case& c : cases) {
    Tree t = Start(3);
    t.index = {{0, c.v01, c.v02}, {c.v10, 0, c.v12}, {c.v20, c.v21, 0}};
    t.weights = c.weights;
    Merge(t, 0, 1);
    const LevelStatistics s = StatsOf(t);
    EXPECT_EQ(s.G[0], c.G) << c.what;
    // The reference is held to the hand-counted G as well, so an error shared by both computations
    // would show.
    EXPECT_EQ(s.G[0], RunLiteral(t).stats.G[0]) << c.what;
  }
}

TEST(SignificantLevel, JoinedPairsGrowByTheCrossPairsOrBothOrientations) {
  struct Case {
    const char* what;
    int last_mark;
    std::vector<std::int64_t> r;
  };
  const Case cases[] = {
      {"forward only: two pairs, then 2 x 2 across", 0, {1, 2, 6}},
      {"mark 10 on the last level: all 12 ordered pairs", 10, {1, 2, 12}},
      {"mark 11 governs as well", 11, {1, 2, 12}},
  };
  for (const Case& c : cases) {
    Tree t = Start(4);
    Merge(t, 0, 1);
    Merge(t, 2, 3);
    Merge(t, 0, 2, c.last_mark);
    EXPECT_EQ(StatsOf(t).r, c.r) << c.what;
  }
  // A mark on an earlier level does not carry over to the class that grows
  // from it.
  Tree t = Start(3);
  Merge(t, 0, 1, 10);
  Merge(t, 0, 2);
  // Level 1 joins (0,1) and (1,0); level 2 adds just (0,2) and (1,2), because its own mark is 0.
  EXPECT_EQ(StatsOf(t).r, (std::vector<std::int64_t>{2, 4}));
}

TEST(SignificantLevel, LocalMaximaOfTheIncrements) {
  struct Case {
    const char* what;
    std::vector<double> V;
    std::vector<int> significant;
    int most;
  };
  const Case cases[] = {
      {"no level", {}, {}, 0},
      {"single level above 0", {0.5}, {0}, 0},
      {"single level at 0", {0}, {}, 0},
      {"single NaN level", {kNaN}, {}, 0},
      {"two equal levels: ends need a strict rise", {1, 1}, {}, 0},
      {"rise", {1, 2}, {1}, 1},
      {"fall", {2, 1}, {0}, 0},
      {"flat run in the middle is marked whole", {3, 1, 2, 2, 2, 0}, {0, 2, 3, 4}, 0},
      {"flat run at the end", {0, 1, 1}, {1}, 1},
      {"every V at or below 0", {-1, -2, -0.5}, {0, 2}, 0},
      {"first of equal maxima is the most significant", {-1, 2, 2}, {1}, 1},
      {"NaN never qualifies nor lets a neighbour qualify", {kNaN, 1, 2}, {2}, 2},
  };
  // The increments are given directly, without a tree, so flat runs and NaN can be placed exactly.
  for (const Case& c : cases) {
    EXPECT_EQ(SignificantLevelsOf(c.V), c.significant) << c.what;
    EXPECT_EQ(MostSignificantLevelOf(c.V), c.most) << c.what;
  }
}

TEST(SignificantLevel, MarksAreOnlyIncreased) {
  // V = 2.148, -1.508, -1.103: levels 1 and 3 are significant, level 2 is not.
  Tree t = Start(4);
  // Level 1 joins 0.9 and 0.8, each preceded by all 10 outside pairs: G = 20 and S = (20 - 10) /
  // sqrt(13 * 20 / 12) = 2.148.
  t.index = {{0, 0.9, 0.3, 0.1}, {0.8, 0, 0.5, 0.2}, {0.2, 0.4, 0, 0.6}, {0.7, 0.35, 0.45, 0}};
  Merge(t, 0, 1, 10);
  Merge(t, 0, 2, 10);
  Merge(t, 0, 3, 0);
  // Three levels use entries 0 to 2 of the four marks; the extra one must come back unchanged.
  t.marks[3] = 7;  // past the last level
  const Outcome run = RunFast(t, false);
  EXPECT_EQ(run.marks, (std::vector<int>{11, 10, 1, 7}));
  EXPECT_EQ(run.marks, RunLiteral(t).marks);
  EXPECT_EQ(run.report, "");
}

TEST(SignificantLevel, NoLevel) {
  Tree t = Start(1);
  const Outcome run = RunFast(t, true);
  // Without levels the most significant index stays at its starting 0, printed as 1, and no mark
  // changes.
  EXPECT_EQ(run.report, "Most significant level 1\n");
  EXPECT_EQ(run.marks, std::vector<int>{0});
}

TEST(SignificantLevel, CountsBeyond32Bits) {
  // A chain over 400 variables whose forward pairs all outrank the reverse
  // ones: at the last level every joined pair is preceded by every one of the
  // N/2 outside pairs, G = (N/2)^2 = 79800^2.
  const int n = 400;
  Tree t = Start(n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) t.index[i][k] = (i < k ? 2.0 : 1.0) + (i * n + k) * 1e-7;
  // Merging in rising order makes list 0 read 0, 1, 2 and so on, so the forward pairs are those
  // with i < k.
  for (int v = 1; v < n; ++v) Merge(t, 0, v);
  const LevelStatistics s = StatsOf(t);
  EXPECT_EQ(s.pair_count, 159600);
  // The product is 6368040000, beyond even unsigned 32 bits; the int64_t operand keeps the
  // multiplication itself from overflowing int.
  EXPECT_EQ(s.G.back(), std::int64_t{79800} * 79800);
  EXPECT_EQ(s.r.back(), 79800);
}

TEST(SignificantLevel, StreamFormattingIsRestored) {
  Tree t = Start(3);
  t.index = {{0, 0.9, 0.3}, {0.8, 0, 0.5}, {0.2, 0.4, 0}};
  Merge(t, 0, 1);
  std::ostringstream out;
  out << std::fixed;
  out.precision(2);
  std::vector<int> marks = t.marks;
  SignificantLevel(t.index, 3, t.weights, t.L, t.variable_left, t.variable_right, t.level_size,
                   t.class_members, marks, true, out);
  // Under the caller's fixed format with 2 digits this would read 1.46, so the report has to set
  // its own format and then put the caller's back.
  EXPECT_NE(out.str().find("S=1.46385"), std::string::npos);
  EXPECT_EQ(out.precision(), 2);
  EXPECT_TRUE(out.flags() & std::ios_base::fixed);
}

TEST(SignificantLevel, MalformedTreesAreRejectedBeforeAnyOutput) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(Tree&);
  };
  const Case cases[] = {
      {"too few weights", [](Tree& t) { t.weights.pop_back(); }},
      {"short index row", [](Tree& t) { t.index[2].pop_back(); }},
      {"member outside the variables", [](Tree& t) { t.class_members[0][2] = 7; }},
      {"level larger than its list", [](Tree& t) { t.level_size[0] = 9; }},
      {"class index outside the lists", [](Tree& t) { t.variable_left[0] = -1; }},
      {"marks shorter than the levels", [](Tree& t) { t.marks.resize(0); }},
  };
  for (const Case& c : cases) {
    Tree t = Start(3);
    Merge(t, 0, 1);
    // Each case breaks a single part of an otherwise valid tree with one level, so the exception
    // can be traced to that part.
    c.spoil(t);
    std::ostringstream out;
    std::vector<int> marks = t.marks;
    EXPECT_THROW(SignificantLevel(t.index, 3, t.weights, t.L, t.variable_left, t.variable_right,
                                  t.level_size, t.class_members, marks, true, out),
                 std::invalid_argument)
        << c.what;
    // The input has to be checked in full before the first write, even with verbose on.
    EXPECT_EQ(out.str(), "") << c.what;
  }
}
