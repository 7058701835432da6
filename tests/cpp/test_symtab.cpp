// Symbol table and name/identifier map: hashing, growth, blocks and renumbering.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "miner/symtab.h"
#include "test_support.h"

using namespace tavex_miner;

namespace {

// Checks the symbol table and the name map built on it by comparing returned pointers, counters
// and capacities with values worked out by hand. A test opens a block by raising block_level
// itself and closes it with st_endblk, which drops the entries of that level and returns the level
// left. Tables live within one test and end with st_delete; only the deletion counter is shared,
// so the test that uses it resets it first. The last test runs random operations on a table and on
// a map of stacks and compares the two after every step.
struct Rec {
  // The tests never write this field yet expect the entry's number in it: the map fills the int at
  // the start of the data, so id must stay first.
  int id;
  float frequency;
};

// Negative when a has the larger frequency, so 5 comes before 3; equal frequencies give 0.
int by_descending_frequency(const void* a, const void* b, void*) {
  float x = static_cast<const Rec*>(a)->frequency, y = static_cast<const Rec*>(b)->frequency;
  return (x < y) - (x > y);
}

int deleted = 0;
void count_delete(void*) {
  deleted++;
}

std::string name_of(int i) {
  return "n" + std::to_string(i);
}

}  // namespace

TEST(SymtabHash, SignedBytesAndBucket) {
  EXPECT_EQ(st_strhash("abc", 0), 6960u);
  EXPECT_EQ(st_strhash("abc", 0) % 1023u, 822u);
  // As a signed char the byte 0xE9 is -23, which wraps to 2^32 - 23 = 4294967273.
  EXPECT_EQ(st_strhash("\xe9", 0), 4294967273u);
  // The type is the start value of the hash, so an empty name returns it unchanged and one name
  // hashes differently per type.
  EXPECT_EQ(st_strhash("", 7), 7u);
  EXPECT_NE(st_strhash("abc", 1), st_strhash("abc", 0));
}

TEST(Symtab, DuplicatesPerTypeAndBlockShadowing) {
  deleted = 0;
  SYMTAB* tab = st_create(0, 0, nullptr, count_delete);
  ASSERT_NE(tab, nullptr);
  // Zero for the first two arguments of st_create selects these defaults.
  EXPECT_EQ(tab->bucket_count, 1023);
  EXPECT_EQ(tab->bucket_limit, 1048575);
  int* outer = static_cast<int*>(st_insert(tab, "x", 0, sizeof(int)));
  ASSERT_NE(outer, nullptr);
  *outer = 1;
  EXPECT_EQ(st_insert(tab, "x", 0, sizeof(int)), ST_DUPLICATE);
  EXPECT_EQ(tab->entry_count, 1);
  int* typed = static_cast<int*>(st_insert(tab, "x", 1, sizeof(int)));
  ASSERT_NE(typed, ST_DUPLICATE);
  *typed = 2;
  EXPECT_EQ(tab->entry_count, 2);
  EXPECT_STREQ(st_keyof(typed), "x");

  tab->block_level++;
  int* inner = static_cast<int*>(st_insert(tab, "x", 0, sizeof(int)));
  ASSERT_NE(inner, ST_DUPLICATE);
  *inner = 3;
  EXPECT_EQ(st_lookup(tab, "x", 0), inner);
  EXPECT_EQ(st_endblk(tab), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(st_lookup(tab, "x", 0), outer);
  EXPECT_EQ(st_endblk(tab), 0);  // nothing to close at level 0

  tab->block_level++;
  inner = static_cast<int*>(st_insert(tab, "x", 0, sizeof(int)));
  EXPECT_EQ(st_remove(tab, "x", 0), 0);  // the innermost goes first
  EXPECT_EQ(st_lookup(tab, "x", 0), outer);
  EXPECT_EQ(st_remove(tab, "x", 0), 0);
  EXPECT_EQ(st_lookup(tab, "x", 0), nullptr);
  EXPECT_EQ(st_remove(tab, "x", 0), -1);
  EXPECT_EQ(st_lookup(tab, "x", 1), typed);
  // A null name empties the whole table and also resets block_level, which is still 1 from the
  // block opened above.
  EXPECT_EQ(st_remove(tab, nullptr, 0), 0);
  EXPECT_EQ(tab->entry_count, 0);
  EXPECT_EQ(tab->block_level, 0);
  // One inner entry went with st_endblk, the second inner one and outer by name, and typed when
  // the table was emptied.
  EXPECT_EQ(deleted, 4);
  st_delete(tab);
}

// Growth comes with the insertion that finds 8, 16 or 32 entries present, hence 1, 3, 7 and 15
// buckets after entries 8, 9, 17 and 33. The capped table goes from 3 to 5 instead of 7 and must
// still find all 200 names in its longer chains.
TEST(Symtab, BucketsGrowTo2kPlus1UpToTheLimit) {
  SYMTAB* tab = st_create(1, 0, nullptr, nullptr);
  SYMTAB* capped = st_create(1, 5, nullptr, nullptr);
  // bucket count seen after inserting the i-th entry (1-based)
  std::map<int, int> want = {{8, 1}, {9, 3}, {16, 3}, {17, 7}, {32, 7}, {33, 15}};
  for (int i = 1; i <= 200; i++) {
    ASSERT_NE(st_insert(tab, name_of(i).c_str(), 0, 4), nullptr);
    ASSERT_NE(st_insert(capped, name_of(i).c_str(), 0, 4), nullptr);
    if (want.count(i)) {
      EXPECT_EQ(tab->bucket_count, want[i]) << "after " << i;
    }
    EXPECT_LE(capped->bucket_count, 5);
  }
  EXPECT_EQ(capped->bucket_count, 5);
  for (int i = 1; i <= 200; i++) {
    EXPECT_NE(st_lookup(tab, name_of(i).c_str(), 0), nullptr);
    EXPECT_NE(st_lookup(capped, name_of(i).c_str(), 0), nullptr);
  }
  st_delete(tab);
  st_delete(capped);
}

// Rehashing pushes entries in bucket order, which mixes the levels of a
// chain; inner entries must still shadow outer ones afterwards, and closing
// the block must remove exactly the inner ones.
TEST(Symtab, RehashKeepsInnerEntriesFirst) {
  SYMTAB* tab = st_create(1, 0, nullptr, nullptr);
  const int n = 40;
  for (int i = 0; i < n; i++) *static_cast<int*>(st_insert(tab, name_of(i).c_str(), 0, 4)) = 0;
  tab->block_level++;
  for (int i = 0; i < n; i += 2) *static_cast<int*>(st_insert(tab, name_of(i).c_str(), 0, 4)) = 1;
  tab->block_level++;
  for (int i = 0; i < 4 * n; i++)  // forces several rehashes with three levels present
    st_insert(tab, ("new" + std::to_string(i)).c_str(), 0, 4);
  EXPECT_EQ(st_endblk(tab), 1);
  // Of 40 + 20 + 160 entries the 160 of level 2 are gone, which leaves 60; closing level 1 then
  // leaves 40.
  EXPECT_EQ(tab->entry_count, n + n / 2);
  for (int i = 0; i < n; i++)
    EXPECT_EQ(*static_cast<int*>(st_lookup(tab, name_of(i).c_str(), 0)), i % 2 == 0 ? 1 : 0);
  EXPECT_EQ(st_endblk(tab), 0);
  EXPECT_EQ(tab->entry_count, n);
  for (int i = 0; i < n; i++)
    EXPECT_EQ(*static_cast<int*>(st_lookup(tab, name_of(i).c_str(), 0)), 0);
  EXPECT_EQ(st_lookup(tab, "new0", 0), nullptr);
  st_delete(tab);
}

TEST(NameMap, IdentifiersAndVectorGrowth) {
  SYMTAB* map = nim_create(0, 0, nullptr, nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->id_capacity, 0);
  // Capacity rises in steps of 256, and only when the vector is full: entry 256 still fits, entry
  // 257 brings 512.
  std::map<int, int> want = {{1, 256}, {256, 256}, {257, 512}, {512, 512}, {513, 768}, {600, 768}};
  for (int i = 0; i < 600; i++) {
    Rec* r = static_cast<Rec*>(st_insert(map, name_of(i).c_str(), 0, sizeof(Rec)));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, i);
    if (want.count(i + 1)) {
      EXPECT_EQ(map->id_capacity, want[i + 1]) << "after " << i + 1;
    }
  }
  EXPECT_EQ(nim_size(map), 600);
  for (int i = 0; i < 600; i++) {
    EXPECT_EQ(static_cast<Rec*>(nim_data(map, i))->id, i);
    // The string passed to st_insert was a temporary, so this holds only if the table keeps its
    // own copy of the name.
    EXPECT_EQ(st_keyof(nim_data(map, i)), name_of(i));
  }
  st_delete(map);
}

TEST(NameMap, SortRenumbersInBothDirections) {
  for (int dir : {1, -1}) {
    SYMTAB* map = nim_create(0, 0, nullptr, nullptr);
    const char* names[] = {"a", "b", "c"};
    float freq[] = {1, 5, 3};
    for (int i = 0; i < 3; i++)
      static_cast<Rec*>(st_insert(map, names[i], 0, sizeof(Rec)))->frequency = freq[i];
    int out[3] = {-9, -9, -9};
    nim_sort(map, by_descending_frequency, nullptr, out, dir);
    // The sorted order is b, c, a. With dir 1, out maps old to new identifiers: a goes from 0 to
    // 2, b to 0, c to 1. With dir -1 it maps new to old: place 0 holds former 1, place 1 former 2,
    // place 2 former 0.
    std::vector<int> want = dir > 0 ? std::vector<int>{2, 0, 1} : std::vector<int>{1, 2, 0};
    EXPECT_EQ(std::vector<int>(out, out + 3), want) << "dir " << dir;
    EXPECT_STREQ(st_keyof(nim_data(map, 0)), "b");
    for (int k = 0; k < 3; k++) EXPECT_EQ(static_cast<Rec*>(nim_data(map, k))->id, k);
    // Lookup by name must still work after sorting and show the new identifier.
    EXPECT_EQ(static_cast<Rec*>(st_lookup(map, "c", 0))->id, 1);
    st_delete(map);
  }
}

// Random inserts, removals and blocks against a model of nested scopes.
TEST(Symtab, MatchesAModelOnRandomOperations) {
  unsigned seed = test_seed();
  std::mt19937 rng(seed);
  for (int round = 0; round < 100; round++) {
    // Few starting buckets and a low limit make chains long, so entries of different names, types
    // and levels share them.
    SYMTAB* tab = st_create(1 + rng() % 3, 1 + rng() % 40, nullptr, nullptr);
    // model: per (name, type), a stack of (level, value)
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> model;
    int level = 0, count = 0;
    for (int step = 0; step < 300; step++) {
      int op = rng() % 10;
      int key = rng() % 30, type = rng() % 2;
      std::string name = name_of(key);
      // Creates an empty stack for a key not seen before. The reference stays valid while the map
      // is walked below, since only the stacks change.
      auto& stack = model[{key, type}];
      if (op < 5) {
        void* p = st_insert(tab, name.c_str(), type, sizeof(int));
        // Only an entry of the current level makes a duplicate; one from an outer level is
        // shadowed instead.
        if (!stack.empty() && stack.back().first == level) {
          ASSERT_EQ(p, ST_DUPLICATE) << "seed " << seed;
        } else {
          ASSERT_NE(p, ST_DUPLICATE);
          *static_cast<int*>(p) = step;
          stack.push_back({level, step});
          count++;
        }
      } else if (op < 7) {
        // Removal takes the innermost entry even if it belongs to an outer level, so only an empty
        // stack gives -1.
        int r = st_remove(tab, name.c_str(), type);
        ASSERT_EQ(r, stack.empty() ? -1 : 0) << "seed " << seed;
        if (!stack.empty()) stack.pop_back(), count--;
      } else if (op == 7) {
        level++, tab->block_level++;
      } else if (op == 8) {
        int got = st_endblk(tab);
        if (level > 0) {
          // Levels rise from bottom to top of each stack, so popping from the back removes exactly
          // the entries of the closing level.
          for (auto& kv : model)
            while (!kv.second.empty() && kv.second.back().first >= level)
              kv.second.pop_back(), count--;
          level--;
        }
        ASSERT_EQ(got, level);
      }
      ASSERT_EQ(tab->entry_count, count) << "seed " << seed;
      void* found = st_lookup(tab, name.c_str(), type);
      // Stored values are step numbers from 0 up, so -1 can stand for a missing entry without
      // matching a real one.
      if (stack.empty())
        ASSERT_EQ(found, nullptr) << "seed " << seed;
      else
        ASSERT_EQ(found ? *static_cast<int*>(found) : -1, stack.back().second) << "seed " << seed;
    }
    st_delete(tab);
  }
}
