// Item set tree: weighted counting, level addition with support, appearance
// and subset pruning, navigation, and a randomized comparison with counting
// every subset directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <map>
#include <random>
#include <vector>

#include "miner/itemset_tree.h"
#include "miner/parallel.h"
#include "miner/transactions.h"
#include "transaction_fixtures.h"
#include "test_support.h"

using namespace tavex_miner;

namespace {

// Count of a set through the cursor: down through all items but the last,
// then the last one's counter; -2 when a node on the way is missing.
float set_count(ISTREE* tree, const std::vector<int>& set) {
  ist_up(tree, 1);
  for (size_t i = 0; i + 1 < set.size(); ++i)
    if (ist_down(tree, set[i]) < 0) return -2;
  return ist_getcnt(tree, set.back());
}

const std::vector<Txn> kThree = {{{0, 1}, {1, 1}}, {{0, 1, 2}, {1, 1, 1}}, {{1, 2}, {1, 0.5f}}};

}  // namespace

TEST(ItemsetTree, CountsWeightedTransactionsWithSquareSums) {
  ISTREE* tree = ist_create(3, 0.5, 0.8, 1, nullptr);
  ASSERT_NE(tree, nullptr);
  count_all(tree, kThree);
  SETNODE* root = tree->levels[0];
  EXPECT_EQ(tree->txn_count, 3);
  const float counts[] = {2, 3, 1.5f}, squares[] = {2, 3, 1.25f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(root->counts[i], counts[i]) << "item " << i;
    EXPECT_FLOAT_EQ(root->squares[i], squares[i]) << "item " << i;
  }
  ist_delete(tree);
}

// smin = 0.5 * 3 = 1.5 is kept real: item 2 (count 1.5) is frequent.
TEST(ItemsetTree, SecondLevelUsesRealSupportThreshold) {
  ISTREE* tree = ist_create(3, 0.5, 0.8, 1, nullptr);
  count_all(tree, kThree);
  ASSERT_EQ(ist_addlvl(tree), 0);
  EXPECT_EQ(tree->depth, 2);
  EXPECT_EQ(tree->txn_count, 0);
  SETNODE* first = tree->levels[1];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->item, 0);
  EXPECT_EQ(first->offset, 1);
  EXPECT_EQ(first->size, 2);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->item, 1);
  EXPECT_EQ(first->next->offset, 2);
  EXPECT_EQ(first->next->size, 1);
  EXPECT_EQ(first->next->next, nullptr);
  // The root keeps its counts, and the next pass adds to the new level only.
  EXPECT_EQ(tree->levels[0]->counts[1], 3);
  count_all(tree, kThree);
  EXPECT_EQ(tree->levels[0]->counts[1], 3);
  EXPECT_EQ(tree->levels[0]->squares[2], 1.25f);
  EXPECT_EQ(tree->txn_count, 3);
  EXPECT_FLOAT_EQ(set_count(tree, {0, 1}), 2);
  EXPECT_FLOAT_EQ(set_count(tree, {0, 2}), 1);
  EXPECT_FLOAT_EQ(set_count(tree, {1, 2}), 1.5f);
  EXPECT_FLOAT_EQ(set_count(tree, {1}), 3);  // the root is counted again as well
  ist_delete(tree);
}

TEST(ItemsetTree, PairCountIsProductOfValues) {
  ISTREE* tree = ist_create(2, 0.1, 0.8, 1, nullptr);
  std::vector<Txn> both = {{{0, 1}, {1, 1}}};
  count_all(tree, both);
  ASSERT_EQ(ist_addlvl(tree), 0);
  int items[] = {1, 0};
  float values[] = {0.4f, 0.5f};
  ist_count(tree, items, values, 2, 1);  // unsorted: the tree sorts it
  EXPECT_FLOAT_EQ(set_count(tree, {0, 1}), 0.2f);
  ist_up(tree, 1);
  ASSERT_EQ(ist_down(tree, 0), 0);
  EXPECT_FLOAT_EQ(tree->cursor->squares[0], 0.04f);
  ist_delete(tree);
}

TEST(ItemsetTree, AddLevelReturnsOneWhenNothingIsFrequent) {
  ISTREE* tree = ist_create(3, 0.9, 0.8, 1, nullptr);
  count_all(tree, kThree);  // smin 2.7: only item 1 (3) is frequent
  EXPECT_EQ(ist_addlvl(tree), 1);
  EXPECT_EQ(tree->depth, 1);
  EXPECT_FLOAT_EQ(tree->levels[0]->counts[1], 3);  // counts kept
  ist_delete(tree);
}

TEST(ItemsetTree, NavigationEdges) {
  ISTREE* tree = ist_create(3, 0.5, 0.8, 1, nullptr);
  count_all(tree, kThree);
  ASSERT_EQ(ist_addlvl(tree), 0);
  count_all(tree, kThree);
  ist_up(tree, 1);
  EXPECT_EQ(ist_down(tree, 2), -1);  // item 2 has no child
  EXPECT_EQ(tree->cursor, tree->levels[0]);
  EXPECT_EQ(ist_down(tree, 7), -1);
  ASSERT_EQ(ist_down(tree, 1), 0);
  EXPECT_EQ(ist_getcnt(tree, 1), -1);  // node {1} counts only item 2
  EXPECT_EQ(ist_getcnt(tree, 3), -1);
  EXPECT_FLOAT_EQ(ist_getcnt(tree, 2), 1.5f);
  ist_up(tree, 0);
  EXPECT_EQ(tree->cursor, tree->levels[0]);
  ist_up(tree, 0);  // stays at the root
  EXPECT_EQ(tree->cursor, tree->levels[0]);
  ist_delete(tree);
}

// The cursor follows the root when the root moves to take its child array.
TEST(ItemsetTree, CursorSurvivesLevelAddition) {
  ISTREE* tree = ist_create(3, 0.5, 0.8, 1, nullptr);
  count_all(tree, kThree);
  ist_up(tree, 1);
  ASSERT_EQ(ist_addlvl(tree), 0);
  EXPECT_EQ(tree->cursor, tree->levels[0]);
  ist_delete(tree);
}

// Every counted set of the tree: each node's path plus one counter item.
std::vector<std::vector<int>> counted_sets(ISTREE* tree) {
  std::vector<std::vector<int>> sets;
  for (int d = 0; d < tree->depth; ++d)
    for (SETNODE* p = tree->levels[d]; p; p = p->next) {
      std::vector<int> path;
      for (SETNODE* q = p; q->parent; q = q->parent)
        path.insert(path.begin(), ist_item_id(q->item));
      for (int k = 0; k < p->size; ++k) {
        sets.push_back(path);
        sets.back().push_back(p->offset + k);
      }
    }
  return sets;
}

// Item 2 is ignored: it never gets a node and never qualifies, but keeps a
// counter between items 1 and 3. Items 4 and 5 are head only and never meet;
// a set with one of them carries the flag in bit 31.
TEST(ItemsetTree, AppearanceCodesShapeTheLevels) {
  const char codes[] = {3, 3, 0, 3, 2, 2, 3};
  ISTREE* tree = ist_create(7, 0.1, 0.8, 1, codes);
  std::vector<Txn> all = {{{0, 1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1, 1}}};
  count_all(tree, all);
  ASSERT_EQ(ist_addlvl(tree), 0);
  std::map<int, std::vector<int>> nodes;  // item -> {flag, offset, size}
  for (SETNODE* p = tree->levels[1]; p; p = p->next)
    nodes[ist_item_id(p->item)] = {(p->item & IST_HEAD_ONLY) ? 1 : 0, p->offset, p->size};
  std::map<int, std::vector<int>> expected = {
      {0, {0, 1, 6}}, {1, {0, 3, 4}}, {3, {0, 4, 3}}, {4, {1, 6, 1}}, {5, {1, 6, 1}}};
  EXPECT_EQ(nodes, expected);
  count_all(tree, all);
  while (ist_addlvl(tree) == 0) count_all(tree, all);
  for (const auto& set : counted_sets(tree)) {
    int heads = 0;
    for (size_t k = 0; k < set.size(); ++k) {
      heads += set[k] == 4 || set[k] == 5;
      if (k + 1 < set.size()) {
        EXPECT_NE(set[k], 2) << "ignored item got a node";
      }
    }
    EXPECT_LE(heads, 1) << "two head-only items in one counted set";
  }
  ist_delete(tree);
}

// Sets {0,1}, {0,2} frequent but {1,2} not: {0,1,2} must not be counted.
TEST(ItemsetTree, ThirdLevelNeedsEverySubsetFrequent) {
  ISTREE* tree = ist_create(3, 0.5, 0.8, 1, nullptr);
  std::vector<Txn> txns = {{{0, 1}, {1, 1}},
                           {{0, 1}, {1, 1}},
                           {{0, 2}, {1, 1}},
                           {{0, 2}, {1, 1}},
                           {{0, 1, 2}, {1, 1, 1}}};
  count_all(tree, txns);
  ASSERT_EQ(ist_addlvl(tree), 0);
  count_all(tree, txns);  // {0,1} 3, {0,2} 3, {1,2} 1 with smin 2.5
  EXPECT_EQ(ist_addlvl(tree), 1);
  EXPECT_EQ(tree->depth, 2);
  ist_delete(tree);
}

// Random weighted data (values at most 1, so counts shrink with the set):
// the tree must count exactly the sets whose every one-smaller subset is
// frequent and whose appearance codes allow them, each with the float sum of
// the per-transaction value products, and be exactly as deep as the largest.
TEST(ItemsetTree, MatchesDirectCountingOnRandomData) {
  const unsigned seed = test_seed();
  std::mt19937 rng(seed);
  const float kValues[] = {1, 1, 0.5f, 0.25f, 0.75f};
  const double kSupports[] = {0, 0.1, 0.25, 0.4, 0.6};
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int n = 1 + rng() % 6;
    const int txn_count = rng() % 14;
    const double supp = kSupports[rng() % 5];
    const int mode = rng() % 3 == 0 ? 3 : 1;
    std::vector<char> codes(n, 3);
    if (rng() % 2)
      for (auto& c : codes) c = static_cast<char>(rng() % 4);
    std::vector<Txn> txns(txn_count);
    for (auto& t : txns)
      for (int i = 0; i < n; ++i)
        if (rng() % 2) {
          t.items.push_back(i);
          t.values.push_back(kValues[rng() % 5]);
        }

    ISTREE* tree = ist_create(n, supp, 0.5, mode, codes.data());
    count_all(tree, txns);
    while (ist_addlvl(tree) == 0) count_all(tree, txns);

    const double smin = std::max(1.0, mode == 3 ? supp : supp * txn_count);
    const int full = 1 << n;
    std::vector<float> count(full, 0);
    for (const auto& t : txns)
      for (int mask = 1; mask < full; ++mask) {
        float w = 1;
        bool in = true;
        for (int i = 0; i < n && in; ++i)
          if (mask >> i & 1) {
            auto it = std::find(t.items.begin(), t.items.end(), i);
            if (it == t.items.end())
              in = false;
            else
              w = t.values[it - t.items.begin()] * w;
          }
        if (in) count[mask] += w;
      }
    std::vector<char> counted(full, 0), frequent(full, 0);
    int deepest = 1;
    for (int mask = 1; mask < full; ++mask) {
      int size = __builtin_popcount(mask);
      bool ok = true;
      if (size >= 2) {
        int heads = 0;
        for (int i = 0; i < n; ++i)
          if (mask >> i & 1) {
            heads += codes[i] == 2;
            ok = ok && codes[i] != 0 && frequent[mask & ~(1 << i)];
          }
        ok = ok && heads <= 1;
      }
      counted[mask] = ok;
      frequent[mask] = ok && count[mask] >= smin;
      if (ok && size > deepest) deepest = size;
    }
    // Masks increase with their subsets first, so one pass suffices.
    ASSERT_EQ(tree->depth, deepest);
    for (int mask = 1; mask < full; ++mask) {
      if (!counted[mask]) continue;
      std::vector<int> set;
      for (int i = 0; i < n; ++i)
        if (mask >> i & 1) set.push_back(i);
      ASSERT_EQ(set_count(tree, set), count[mask]) << "set mask " << mask;
    }
    ist_delete(tree);
  }
}

namespace {

// Every count and square sum of two trees of the same shape, bit for bit.
void expect_same_counters(const ISTREE* a, const ISTREE* b) {
  ASSERT_EQ(a->depth, b->depth);
  EXPECT_EQ(a->txn_count, b->txn_count);
  for (int d = 0; d < a->depth; ++d) {
    const SETNODE* p = a->levels[d];
    const SETNODE* q = b->levels[d];
    for (; p && q; p = p->next, q = q->next) {
      ASSERT_EQ(p->item, q->item);
      ASSERT_EQ(p->size, q->size);
      for (int k = 0; k < p->size; ++k) {
        ASSERT_EQ(std::memcmp(&p->counts[k], &q->counts[k], sizeof(float)), 0)
            << "level " << d << " item " << p->item << " counter " << k << ": " << p->counts[k]
            << " " << q->counts[k];
        ASSERT_EQ(std::memcmp(&p->squares[k], &q->squares[k], sizeof(float)), 0);
      }
    }
    EXPECT_TRUE(p == nullptr && q == nullptr) << "level " << d;
  }
}

}  // namespace

// Counting only the new level after each ist_addlvl against clearing the tree
// and counting every level again, as the passes did before: the same tree,
// every counter the same bits, on random weighted transactions (values of
// every size, so that float sums depend on their order).
TEST(ItemsetTree, CountingTheNewLevelGivesTheBitsOfRecountingAll) {
  std::mt19937 rng(test_seed());
  std::uniform_real_distribution<float> unit(0, 1);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int n = 3 + rng() % 12;
    std::vector<Txn> txns(50 + rng() % 300);
    for (auto& t : txns)
      for (int i = 0; i < n; ++i)
        if (unit(rng) < 0.2f + 0.5f * (n - i) / n) {
          t.items.push_back(i);
          t.values.push_back(rng() % 3 == 0 ? 1.0f : unit(rng) * (rng() % 4 == 0 ? 3.0f : 1.0f));
        }
    const double supp = 0.02 + 0.2 * unit(rng);
    const int mode = rng() % 3 == 0 ? 3 : 1;
    ISTREE* fresh = ist_create(n, supp, 0.5, mode, nullptr);
    ISTREE* again = ist_create(n, supp, 0.5, mode, nullptr);
    count_all(fresh, txns);
    count_all(again, txns);
    for (;;) {
      const int added = ist_addlvl(fresh);
      ASSERT_EQ(ist_addlvl(again), added);
      if (added != 0) break;
      ist_clear(again);
      count_all(fresh, txns);
      count_all(again, txns);
      expect_same_counters(fresh, again);
    }
    EXPECT_GE(fresh->depth, 2);
    ist_delete(fresh);
    ist_delete(again);
  }
}

namespace {

// Sets in the form the threaded counting takes, released with the holder.
struct HeldSets {
  std::vector<SETREC*> sets;
  explicit HeldSets(const std::vector<Txn>& txns) {
    for (const Txn& t : txns) {
      SETREC* set = setrec_create(static_cast<int>(t.items.size()) + 1);
      set->count = static_cast<int>(t.items.size());
      std::copy(t.items.begin(), t.items.end(), set->items);
      std::copy(t.values.begin(), t.values.end(), set->values);
      sets.push_back(set);
    }
  }
  ~HeldSets() {
    for (SETREC* set : sets) setrec_delete(set);
  }
};

}  // namespace

// Counting in threads (count_sets) against ist_count on one thread, pass by
// pass after each new level: every counter the same bits. Unit values are
// counted by chunks of sets into slots of each thread, with one case of more
// than 65 535 sets for some thread, whose 16-bit slots must move into their
// totals before they overflow; other values by owned root items. A tree
// cleared after a level counts every level again in one pass.
TEST(ItemsetTree, CountingInThreadsGivesTheBitsOfOneThread) {
  struct Case {
    const char* what;
    int sets;
    int items;
    bool unit;
    bool clear;
    std::vector<int> threads;
  };
  const std::vector<Case> cases = {
      {"unit values", 6000, 20, true, false, {2, 3, 8}},
      {"unit values, 70 000 sets a thread", 140000, 5, true, false, {2}},
      {"weighted values", 6000, 20, false, false, {2, 3, 8}},
      {"unit values, cleared tree", 6000, 20, true, true, {2, 3, 8}},
      {"weighted values, cleared tree", 6000, 20, false, true, {3}},
  };
  std::mt19937 rng(test_seed());
  std::uniform_real_distribution<float> unit(0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Txn> txns(c.sets);
    for (auto& t : txns)
      for (int i = 0; i < c.items; ++i)
        if (unit(rng) < (i == 0 ? 0.97f : 0.6f * (c.items - i) / c.items)) {
          t.items.push_back(i);
          t.values.push_back(c.unit || rng() % 3 == 0 ? 1.0f : unit(rng) * 1.5f);
        }
    const HeldSets held(txns);
    for (int threads : c.threads)
      for (bool reduce : {true, false}) {
        SCOPED_TRACE(std::to_string(threads) + " threads" + (reduce ? ", sets cut" : ""));
        MinerTuning tuning;
        tuning.count_thread_min_work = 0;
        tuning.reduce_sets = reduce;
        ISTREE* one = ist_create(c.items, 0.01, 0.5, 1, nullptr);
        ISTREE* many = ist_create(c.items, 0.01, 0.5, 1, nullptr);
        count_all(one, txns);
        count_sets(many, held.sets.data(), c.sets, threads, tuning, ChunkHook());
        expect_same_counters(one, many);
        while (ist_addlvl(one) == 0) {
          ASSERT_EQ(ist_addlvl(many), 0);
          if (c.clear) {
            ist_clear(one);
            ist_clear(many);
          }
          count_all(one, txns);
          count_sets(many, held.sets.data(), c.sets, threads, tuning, ChunkHook());
          expect_same_counters(one, many);
          if (::testing::Test::HasFatalFailure()) break;
        }
        EXPECT_GE(one->depth, 3);
        ist_delete(one);
        ist_delete(many);
      }
  }
}
