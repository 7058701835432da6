// Weighted transactions for the item set tree and rule tests, and counting
// them into a tree.
#ifndef TAVEX_TESTS_TRANSACTION_FIXTURES_H
#define TAVEX_TESTS_TRANSACTION_FIXTURES_H

#include <vector>

#include "miner/itemset_tree.h"

struct Txn {
  std::vector<int> items;
  std::vector<float> values;
};

// One counting pass over the transactions (each copied: ist_count takes
// non-const arrays).
inline void count_all(tavex_miner::ISTREE* tree, const std::vector<Txn>& txns) {
  for (Txn t : txns)
    tavex_miner::ist_count(tree, t.items.data(), t.values.data(), (int)t.items.size(), 0);
}

#endif
