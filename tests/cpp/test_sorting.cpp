// Quicksorts with their insertion pass, and block moves, against the standard
// library on random inputs with many ties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "miner/sorting.h"
#include "test_support.h"

using namespace tavex_miner;

namespace {

int cmp_int(const void* a, const void* b, void*) {
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return (x > y) - (x < y);
}

int cmp_none(const void*, const void*, void* data) {
  ++*static_cast<int*>(data);
  return 0;
}

}  // namespace

TEST(IstSort, EqualKeysKeepTheirValues) {
  int items[] = {5, 3, 5, 1};
  float values[] = {0.1f, 0.2f, 0.3f, 0.4f};
  ist_sort(items, values, 4);
  EXPECT_EQ(std::vector<int>(items, items + 4), (std::vector<int>{1, 3, 5, 5}));
  EXPECT_EQ(values[0], 0.4f);
  EXPECT_EQ(values[1], 0.2f);
  EXPECT_TRUE((values[2] == 0.1f && values[3] == 0.3f) || (values[2] == 0.3f && values[3] == 0.1f));
}

// Every value must travel with its identifier: the sorted (item, value) pairs
// are the input pairs, whatever the order among equal identifiers.
TEST(IstSort, MatchesStdSortOnRandomInputs) {
  unsigned seed = test_seed();
  std::mt19937 rng(seed);
  for (int round = 0; round < 400; round++) {
    int n = static_cast<int>(rng() % 120);
    int range = 1 + static_cast<int>(rng() % (round % 3 == 0 ? 4 : 1000));  // many ties or few
    std::vector<int> items(n);
    std::vector<float> values(n);
    std::vector<std::pair<int, float>> want(n);
    for (int i = 0; i < n; i++) {
      items[i] = static_cast<int>(rng() % range) - range / 2;
      values[i] = static_cast<float>(i);
    }
    if (round % 5 == 1) std::sort(items.begin(), items.end());  // presorted ranges too
    if (round % 5 == 2) std::sort(items.rbegin(), items.rend());
    for (int i = 0; i < n; i++) want[i] = {items[i], values[i]};
    ist_sort(items.data(), values.data(), n);
    std::vector<std::pair<int, float>> got(n);
    for (int i = 0; i < n; i++) got[i] = {items[i], values[i]};
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()))
        << "seed " << seed << " round " << round;
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, want) << "seed " << seed << " round " << round;
  }
}

// The quicksort stage alone must leave every element in a section of at most
// 7 that lies in its final range: any two elements 7 or more positions apart
// are in order. The insertion pass would hide a stage that does too little
// (only slower), and its missing lower-bound test relies on this.
TEST(IstSort, QuicksortStageLeavesOnlyShortSections) {
  unsigned seed = test_seed();
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; round++) {
    int n = static_cast<int>(rng() % 200);
    int range = 1 + static_cast<int>(rng() % (round % 3 == 0 ? 5 : 100000));
    std::vector<int> items(n);
    std::vector<float> values(n);
    for (int& item : items) item = static_cast<int>(rng() % range);
    if (round % 4 == 1) std::sort(items.rbegin(), items.rend());
    // each value equals its item, so a value left behind shows
    for (int i = 0; i < n; i++) values[i] = static_cast<float>(items[i]);
    std::vector<int> before = items;
    _isrec(items.data(), values.data(), n);
    int running_max = INT32_MIN;  // largest element at positions 0 .. j - 7
    for (int j = 7; j < n; j++) {
      running_max = std::max(running_max, items[j - 7]);
      ASSERT_LE(running_max, items[j]) << "seed " << seed << " round " << round << " pos " << j;
    }
    for (int i = 0; i < n; i++) ASSERT_EQ(values[i], static_cast<float>(items[i]));
    std::sort(before.begin(), before.end());
    std::sort(items.begin(), items.end());
    ASSERT_EQ(items, before) << "seed " << seed << " round " << round;
  }
}

// 15 pointers are sorted by the insertion pass alone, 16 need one partition
// step first; the other sizes cover deeper recursion.
TEST(PointerSort, MatchesStdSortOnRandomInputs) {
  unsigned seed = test_seed();
  std::mt19937 rng(seed);
  std::vector<int> sizes = {0, 1, 2, 14, 15, 16, 17, 31, 32, 33, 200, 1000};
  for (int round = 0; round < 300; round++) {
    int n = round < static_cast<int>(sizes.size()) ? sizes[round] : static_cast<int>(rng() % 300);
    int range = 1 + static_cast<int>(rng() % (round % 2 ? 3 : 100000));
    std::vector<int> keys(n);
    for (int& k : keys) k = static_cast<int>(rng() % range);
    std::vector<void*> ptrs(n);
    for (int i = 0; i < n; i++) ptrs[i] = &keys[i];
    sort(ptrs.data(), n, cmp_int, nullptr);
    std::vector<int> got(n);
    for (int i = 0; i < n; i++) got[i] = *static_cast<int*>(ptrs[i]);
    std::vector<int> want = keys;
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want) << "seed " << seed << " n " << n;
    std::sort(ptrs.begin(), ptrs.end());  // and every pointer is still there once
    for (int i = 0; i < n; i++) ASSERT_EQ(ptrs[i], &keys[i]);
  }
}

TEST(PointerSort, AllEqualTwoElementsStayInPlace) {
  int a = 1, b = 2, calls = 0;
  void* ptrs[] = {&a, &b};
  sort(ptrs, 2, cmp_none, &calls);
  EXPECT_EQ(ptrs[0], &a);
  EXPECT_EQ(ptrs[1], &b);
  EXPECT_GT(calls, 0);  // the data pointer reaches the comparison
}

TEST(Move, BlockTravelsBothWays) {
  struct Case {
    int off, cnt, pos;
    std::vector<int> want;
  } cases[] = {
      {2, 2, 0, {2, 3, 0, 1, 4}}, {2, 2, 5, {0, 1, 4, 2, 3}},
      {2, 2, 3, {0, 1, 2, 3, 4}},  // pos inside the block
      {2, 2, 2, {0, 1, 2, 3, 4}}, {0, 1, 5, {1, 2, 3, 4, 0}},
      {4, 1, 0, {4, 0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<int> v = {0, 1, 2, 3, 4};
    move(v.data(), c.off, c.cnt, c.pos, sizeof(int));
    EXPECT_EQ(v, c.want) << "off " << c.off << " cnt " << c.cnt << " pos " << c.pos;
  }
}

// Ranges longer than the 4096-word buffer travel in several chunks; elements
// of two words check that words of one element stay together.
TEST(Move, MatchesStdRotateOnLargeRanges) {
  unsigned seed = test_seed();
  std::mt19937 rng(seed);
  for (int round = 0; round < 200; round++) {
    int n = 1 + static_cast<int>(rng() % (round % 4 == 0 ? 20000 : 40));
    int off = static_cast<int>(rng() % n);
    int cnt = 1 + static_cast<int>(rng() % (n - off));
    int pos = static_cast<int>(rng() % (n + 1));
    std::vector<std::uint64_t> v(n);
    for (int i = 0; i < n; i++) v[i] = (static_cast<std::uint64_t>(i) << 32) | (i * 7u);
    std::vector<std::uint64_t> want = v;
    if (pos <= off)
      std::rotate(want.begin() + pos, want.begin() + off, want.begin() + off + cnt);
    else if (pos > off + cnt)
      std::rotate(want.begin() + off, want.begin() + off + cnt, want.begin() + pos);
    move(v.data(), off, cnt, pos, sizeof(std::uint64_t));
    ASSERT_EQ(v, want) << "seed " << seed << " n " << n << " off " << off << " cnt " << cnt
                       << " pos " << pos;
  }
}
