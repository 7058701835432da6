#include "trees/significant_levels.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <ios>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "trees/report_format.h"

namespace tavex_trees {

namespace {

// Sort key of an index value: the order of the unsigned keys is the order of
// the doubles, -0 and +0 share a key and every NaN gets the largest key.
std::uint64_t ValueKey(double value) {
  if (std::isnan(value)) return ~std::uint64_t{0};
  if (value == 0) value = 0;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

// The value of a sort key that is not NaN's.
double ValueOfKey(std::uint64_t key) {
  const std::uint64_t bits = (key >> 63) ? key & ~(std::uint64_t{1} << 63) : ~key;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// One ordered pair in the sort: value key, the combined weight ranks of its
// two variables, its identifier first * n + second, and its place in the
// order in which the levels join the pairs.
struct SortItem {
  std::uint64_t value_key;
  std::uint32_t rank_key;
  std::uint32_t id;
  std::uint32_t step;
};

// Pair order of two items; the identifier makes it total, so the sort of the
// joinable pairs does not depend on the sorting algorithm.
inline bool SortsBefore(const SortItem& a, const SortItem& b) {
  if (a.value_key != b.value_key) return a.value_key < b.value_key;
  if (a.rank_key != b.rank_key) return a.rank_key < b.rank_key;
  return a.id < b.id;
}

// Counts over positions 0..size-1 with prefix sums: a count per position and
// a Fenwick tree over blocks of 64 positions, small enough to stay in cache.
class BlockCounts {
 public:
  explicit BlockCounts(std::size_t size) : count_(size, 0), tree_(size / 64 + 2, 0) {}
  void Add(std::size_t position) {
    assert(position < count_.size());
    ++count_[position];
    for (std::size_t i = position / 64 + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Sum of the counts strictly below end.
  std::int64_t Prefix(std::size_t end) const {
    std::int64_t sum = 0;
    for (std::size_t i = end / 64; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    for (std::size_t p = end & ~std::size_t{63}; p < end; ++p) sum += count_[p];
    return sum;
  }

 private:
  std::vector<std::uint32_t> count_;
  std::vector<std::uint32_t> tree_;
};

// Marks over positions 0..size-1, each set at most once, with prefix counts:
// a bit per position and a Fenwick tree over the words of bits.
class BitCounts {
 public:
  explicit BitCounts(std::size_t size) : bits_(size / 64 + 1, 0), tree_(size / 64 + 2, 0) {}
  bool Test(std::size_t position) const { return (bits_[position / 64] >> (position % 64)) & 1; }
  void Set(std::size_t position) {
    assert(!Test(position));
    bits_[position / 64] |= std::uint64_t{1} << (position % 64);
    for (std::size_t i = position / 64 + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Marks strictly below end.
  std::int64_t Prefix(std::size_t end) const {
    std::int64_t sum = 0;
    for (std::size_t i = end / 64; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    const std::uint64_t below = bits_[end / 64] & ((std::uint64_t{1} << (end % 64)) - 1);
    return sum + __builtin_popcountll(below);
  }

 private:
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> tree_;
};

// Dense ranks of the weights, heaviest first; equal weights share a rank and
// every NaN weight gets the rank after the last number.
std::vector<std::int32_t> WeightRanks(const std::vector<double>& weights, int n,
                                      std::int32_t* nan_rank) {
  std::vector<double> distinct;
  for (int v = 0; v < n; ++v)
    if (!std::isnan(weights[v])) distinct.push_back(weights[v]);
  std::sort(distinct.begin(), distinct.end(), [](double a, double b) { return a > b; });
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  *nan_rank = static_cast<std::int32_t>(distinct.size());
  std::vector<std::int32_t> rank(n);
  for (int v = 0; v < n; ++v) {
    if (std::isnan(weights[v])) {
      rank[v] = *nan_rank;
    } else {
      auto it = std::lower_bound(distinct.begin(), distinct.end(), weights[v],
                                 [](double a, double b) { return a > b; });
      rank[v] = static_cast<std::int32_t>(it - distinct.begin());
    }
  }
  return rank;
}

void CheckInputs(const std::vector<std::vector<double>>& index, int n,
                 const std::vector<double>& weights, int L, const std::vector<int>& variable_left,
                 const std::vector<int>& level_size,
                 const std::vector<std::vector<int>>& class_members,
                 const std::vector<int>& level_significance) {
  auto fail = [](const std::string& what) {
    throw std::invalid_argument("significant levels: " + what);
  };
  if (n < 0 || L < 0) fail("negative number of variables or levels");
  if (static_cast<double>(n) * (n - 1) >= std::numeric_limits<std::int32_t>::max())
    fail("too many variables");
  if (index.size() < static_cast<std::size_t>(n)) fail("index has fewer than n rows");
  for (int i = 0; i < n; ++i)
    if (index[i].size() < static_cast<std::size_t>(n)) fail("index has a row shorter than n");
  if (weights.size() < static_cast<std::size_t>(n)) fail("fewer weights than variables");
  const std::size_t levels = static_cast<std::size_t>(L);
  if (variable_left.size() < levels || level_size.size() < levels ||
      level_significance.size() < levels)
    fail("a per-level vector is shorter than the number of levels");
  std::vector<int> seen(static_cast<std::size_t>(n), 0);  // last level that listed a variable
  for (int l = 0; l < L; ++l) {
    const int c = variable_left[l];
    if (c < 0 || static_cast<std::size_t>(c) >= class_members.size())
      fail("level " + std::to_string(l + 1) + " names no member list");
    const int s = level_size[l];
    if (s < 0 || static_cast<std::size_t>(s) >= class_members[c].size())
      fail("level " + std::to_string(l + 1) + " is larger than its member list");
    for (int a = 1; a <= s; ++a) {
      const int m = class_members[c][a];
      if (m < 0 || m >= n)
        fail("level " + std::to_string(l + 1) + " has a member outside the variables");
      if (seen[m] == l + 1) fail("level " + std::to_string(l + 1) + " repeats a member");
      seen[m] = l + 1;
    }
  }
}

// The pairs that a tree joins, in pair order, with for each the number of
// pairs of the whole list that strictly precede it (start) and the number of
// joinable pairs that do (jstart): the pairs preceding a pair form a prefix of
// the pair order, because NaN values sort last and a NaN weight is placed
// after the numbers of its run (and so precedes nothing there). Only the R
// joinable pairs are sorted; the other pairs are only counted, each against
// the sorted thresholds of the joinable ones, so the cost is one read of the
// index table plus O(R log R). Joining pairs one at a time keeps G up to date;
// what a join reads is laid out in the order the levels join the pairs, so
// the levels read it front to back.
class JoinedPairs {
 public:
  // joinable: one bit per identifier first * n + second, set for every pair
  // that some level joins; steps: the same identifiers in the order the
  // levels join them, each once. hooks (may be null) is asked whether to
  // stop between chunks of the count.
  JoinedPairs(const std::vector<std::vector<double>>& index, int n,
              const std::vector<double>& weights, const std::vector<std::uint64_t>& joinable,
              const std::vector<std::uint32_t>& steps, const tavex::HostHooks* hooks)
      : index_(index),
        n_(n),
        N_(static_cast<std::size_t>(n) * (n > 0 ? n - 1 : 0)),
        joinable_(joinable) {
    std::int32_t nan_rank = 0;
    const std::vector<std::int32_t> rank = WeightRanks(weights, n, &nan_rank);
    const std::uint32_t ranks = static_cast<std::uint32_t>(nan_rank) + 1;
    const std::uint32_t nan = static_cast<std::uint32_t>(nan_rank);
    auto rank_key = [&](int i, int j) {
      return static_cast<std::uint32_t>(rank[i]) * ranks + static_cast<std::uint32_t>(rank[j]);
    };

    // The joinable pairs in identifier order, then in pair order.
    word_base_.assign(joinable_.size() + 1, 0);
    for (std::size_t w = 0; w < joinable_.size(); ++w)
      word_base_[w + 1] = word_base_[w] + static_cast<std::int32_t>(Count(joinable_[w]));
    const std::size_t R = static_cast<std::size_t>(word_base_.back());
    assert(steps.size() == R);
    // The step of every joinable pair, by its index in identifier order, so
    // that the table is read in identifier order.
    std::vector<std::uint32_t> step_of(R);
    for (std::size_t k = 0; k < R; ++k) step_of[Rank(steps[k])] = static_cast<std::uint32_t>(k);
    std::vector<SortItem> items;
    items.reserve(R);
    for (std::size_t w = 0; w < joinable_.size(); ++w)
      for (std::uint64_t bits = joinable_[w]; bits != 0; bits &= bits - 1) {
        const std::uint32_t id = static_cast<std::uint32_t>(w * 64 + Lowest(bits));
        const int i = static_cast<int>(id / n), j = static_cast<int>(id % n);
        items.push_back(
            SortItem{ValueKey(index[i][j]), rank_key(i, j), id, step_of[items.size()]});
      }
    std::vector<std::uint32_t>().swap(step_of);
    std::sort(items.begin(), items.end(),
              [](const SortItem& a, const SortItem& b) { return SortsBefore(a, b); });

    id_at_.resize(R);
    std::vector<std::int32_t> position_of_step(R);
    start_.assign(R, 0);
    jstart_.assign(R, 0);
    // Pairs of a key below a pair's threshold are exactly those that precede
    // it: the full key, or the value and first weight when its second weight
    // is NaN, or the value alone when its first weight is NaN.
    const std::uint64_t nan_key = ~std::uint64_t{0};
    // NaN values sort last and precede nothing: the pairs before them are
    // the thresholds, threshold t being the pair at position t.
    std::vector<std::uint64_t> value_keys;
    std::vector<std::uint32_t> rank_keys;
    value_keys.reserve(R);
    rank_keys.reserve(R);
    std::size_t hint = 0;
    for (std::size_t p = 0; p < R; ++p) {
      const SortItem& x = items[p];
      id_at_[p] = static_cast<std::int32_t>(x.id);
      position_of_step[x.step] = static_cast<std::int32_t>(p);
      if (x.value_key == nan_key) continue;  // precedes nothing, is preceded by nothing
      assert(value_keys.size() == p);
      const std::uint32_t first_rank = x.rank_key / ranks, second_rank = x.rank_key % ranks;
      const std::uint32_t below = first_rank == nan    ? 0
                                  : second_rank == nan ? first_rank * ranks
                                                       : x.rank_key;
      value_keys.push_back(x.value_key);
      rank_keys.push_back(below);
      // The joinable pairs that precede it, searched from where the last
      // search ended: the bounds mostly rise with p.
      const SortItem bound{x.value_key, below, 0, 0};
      hint = LowerBound(items, bound, hint);
      jstart_[p] = static_cast<std::int32_t>(hint);
    }
    std::vector<SortItem>().swap(items);
    // Every pair of the list counted against the thresholds, which are in
    // order already unless some weight is NaN.
    const std::size_t T = value_keys.size();
    bool in_order = true;
    for (std::size_t t = 1; t < T && in_order; ++t)
      in_order = !(value_keys[t] < value_keys[t - 1] ||
                   (value_keys[t] == value_keys[t - 1] && rank_keys[t] < rank_keys[t - 1]));
    if (in_order) {
      CountsBelow(index, n, value_keys, rank_keys, rank_key, start_.data(), hooks);
    } else {
      std::vector<std::size_t> order(T);
      for (std::size_t t = 0; t < T; ++t) order[t] = t;
      std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return value_keys[x] != value_keys[y] ? value_keys[x] < value_keys[y]
                                              : rank_keys[x] < rank_keys[y];
      });
      std::vector<std::uint64_t> sorted_values(T);
      std::vector<std::uint32_t> sorted_ranks(T);
      for (std::size_t t = 0; t < T; ++t) {
        sorted_values[t] = value_keys[order[t]];
        sorted_ranks[t] = rank_keys[order[t]];
      }
      std::vector<std::int64_t> below(T);
      CountsBelow(index, n, sorted_values, sorted_ranks, rank_key, below.data(), hooks);
      for (std::size_t t = 0; t < T; ++t) start_[order[t]] = below[t];
    }

    joined_.reset(new BitCounts(R));
    // With the thresholds in order the predecessors' counts rise with the
    // position, so the joined pairs whose predecessors lie below p + 1 are
    // the joined ones among the first `end` positions (the NaN pairs,
    // last, precede nothing and count apart); otherwise they are counted on
    // their own.
    thresholds_ = T;
    std::vector<std::int32_t> ends;
    if (in_order) {
      ends.assign(R, 0);
      std::size_t e = 0;
      for (std::size_t q = 0; q < R; ++q) {
        while (e < T && static_cast<std::size_t>(jstart_[e]) <= q) ++e;
        ends[q] = static_cast<std::int32_t>(e);
      }
    } else {
      starts_.reset(new BlockCounts(R));
    }
    // What each join reads, step by step.
    joins_.resize(R);
    for (std::size_t k = 0; k < R; ++k) {
      const std::int32_t p = position_of_step[k];
      joins_[k] = JoinStep{start_[p], p, jstart_[p], in_order ? ends[p] : 0};
    }
    std::vector<std::int64_t>().swap(start_);
    std::vector<std::int32_t>().swap(jstart_);
    std::vector<std::int32_t>().swap(word_base_);
  }

  std::int64_t pair_count() const { return static_cast<std::int64_t>(N_); }
  std::int64_t joined() const { return joined_count_; }
  std::int64_t G() const { return G_; }
  int first_at(std::int32_t position) const { return id_at_[position] / n_; }
  int second_at(std::int32_t position) const { return id_at_[position] % n_; }
  double value_at(std::int32_t position) const { return value_at_id(id_at_[position]); }

  // Joins the pair of the given step (steps are taken in order, each once)
  // and returns its position among the joinable pairs in pair order.
  std::int32_t Join(std::size_t step) {
    const JoinStep& at = joins_[step];
    const std::int32_t position = at.position;
    const std::size_t p = static_cast<std::size_t>(position);
    assert(!joined_->Test(p));
    const std::size_t jstart = static_cast<std::size_t>(at.jstart);
    // Outside pairs that precede the new one, minus the joined pairs that the
    // new one preceded while it was outside.
    const std::int64_t outside_before = at.start - joined_->Prefix(jstart);
    const std::int64_t not_preceded =
        starts_ ? starts_->Prefix(p + 1)
                : joined_->Prefix(static_cast<std::size_t>(at.end)) + joined_nan_count_;
    const std::int64_t preceded = joined_count_ - not_preceded;
    G_ += outside_before - preceded;
    joined_->Set(p);
    if (starts_) starts_->Add(jstart);
    if (p >= thresholds_) ++joined_nan_count_;
    ++joined_count_;
    return position;
  }

 private:
  // std::lower_bound over items, the answer found by doubling steps away
  // from hint: O(log distance) when consecutive searches land close.
  static std::size_t LowerBound(const std::vector<SortItem>& items, const SortItem& bound,
                                std::size_t hint) {
    const std::size_t size = items.size();
    if (hint > size) hint = size;
    if (hint > 0 && !SortsBefore(items[hint - 1], bound))
      return static_cast<std::size_t>(
          std::lower_bound(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(hint), bound,
                           SortsBefore) -
          items.begin());
    // Every item before hint sorts before bound.
    std::size_t lo = hint, step = 1;
    while (lo + step <= size && SortsBefore(items[lo + step - 1], bound)) {
      lo += step;
      step *= 2;
    }
    const std::size_t hi = std::min(size, lo + step);
    return static_cast<std::size_t>(
        std::lower_bound(items.begin() + static_cast<std::ptrdiff_t>(lo),
                         items.begin() + static_cast<std::ptrdiff_t>(hi), bound, SortsBefore) -
        items.begin());
  }
  static int Count(std::uint64_t bits) { return __builtin_popcountll(bits); }
  static int Lowest(std::uint64_t bits) { return __builtin_ctzll(bits); }

  double value_at_id(std::uint32_t id) const { return index_[id / n_][id % n_]; }

  // Index of a joinable identifier among the joinable ones in identifier order.
  std::size_t Rank(std::uint32_t id) const {
    const std::size_t w = id / 64;
    const std::uint64_t below = joinable_[w] & ((std::uint64_t{1} << (id % 64)) - 1);
    return static_cast<std::size_t>(word_base_[w] + Count(below));
  }

  // For every threshold (sorted, keys strictly ascending or equal), the number
  // of ordered pairs i != j whose key lies below it. Each pair is placed among
  // the thresholds through a table of cells over a function of the value that
  // never decreases (linear over the finite values of the thresholds): a pair
  // in a cell without thresholds has as many thresholds below it as there are
  // before its cell, so it is only counted in its cell; a pair in a cell that
  // holds thresholds is compared with them. NaN pairs precede nothing and are
  // skipped.
  // Whether every pair (i, j) has the key of (j, i), checked tile by tile
  // so that the columns are read from the cache; stops at the first pair
  // that does not.
  static bool SymmetricKeys(const std::vector<std::vector<double>>& index, int n) {
    constexpr int kTile = 64;
    for (int i0 = 0; i0 < n; i0 += kTile) {
      const int i1 = std::min(n, i0 + kTile);
      for (int j0 = i0; j0 < n; j0 += kTile) {
        const int j1 = std::min(n, j0 + kTile);
        for (int i = i0; i < i1; ++i) {
          const double* row = index[i].data();
          for (int j = std::max(j0, i + 1); j < j1; ++j)
            if (ValueKey(row[j]) != ValueKey(index[j][i])) return false;
        }
      }
    }
    return true;
  }

  template <typename RankKey>
  static void CountsBelow(const std::vector<std::vector<double>>& index, int n,
                          const std::vector<std::uint64_t>& value_keys,
                          const std::vector<std::uint32_t>& rank_keys, RankKey rank_key,
                          std::int64_t* counts, const tavex::HostHooks* hooks) {
    const std::size_t T = value_keys.size();
    if (T == 0) return;
    const double inf = std::numeric_limits<double>::infinity();
    double low = inf, high = -inf;
    for (std::uint64_t key : value_keys) {
      const double v = ValueOfKey(key);
      if (std::isfinite(v)) {
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
    // About four cells per threshold (up to 4 Mi cells), so that most pairs
    // fall in a cell without thresholds.
    const std::size_t B = std::min<std::size_t>(std::size_t{1} << 22, 4 * T + 1);
    double scale = high > low ? static_cast<double>(B) / (high - low) : 0.0;
    if (!std::isfinite(scale)) scale = 0.0;
    // 0 below the finite range, 1..B inside it, B + 1 above.
    auto cell_of = [&](double v) -> std::size_t {
      if (v < low) return 0;
      if (v > high) return B + 1;
      const double at = (v - low) * scale;
      return 1 + (at < static_cast<double>(B - 1) ? static_cast<std::size_t>(at) : B - 1);
    };
    // first[c]: the first threshold in a cell at or after c.
    const std::size_t cells = B + 2;
    std::vector<std::uint32_t> first(cells + 1, static_cast<std::uint32_t>(T));
    for (std::size_t t = T; t-- > 0;)
      first[cell_of(ValueOfKey(value_keys[t]))] = static_cast<std::uint32_t>(t);
    for (std::size_t c = cells; c-- > 0;) first[c] = std::min(first[c], first[c + 1]);
    // Cells that hold thresholds, one bit each.
    std::vector<std::uint64_t> holds((cells + 63) / 64, 0);
    for (std::size_t c = 0; c < cells; ++c)
      if (first[c] < first[c + 1]) holds[c / 64] |= std::uint64_t{1} << (c % 64);
    // in_cell[c]: pairs of a cell without thresholds; tally[k]: the other
    // pairs with exactly k thresholds at or below their key.
    std::vector<std::uint32_t> in_cell(cells, 0);
    std::vector<std::int64_t> tally(T + 1, 0);
    struct Kept {
      double value;
      std::uint32_t rank_key;
      std::uint32_t cell;
    };
    // The pairs go in chunks of rows, and within a chunk are grouped by a
    // coarse range of cells, so that each group meets only the thresholds,
    // cells and tallies of its own range, which stay in the cache; the counts
    // do not depend on the order of the pairs.
    int shift = 0;
    while ((cells >> shift) >= 256) ++shift;
    const std::size_t groups = (cells >> shift) + 1;
    std::vector<std::vector<std::uint32_t>> plain(groups);  // cells of pairs, by group
    std::vector<std::vector<Kept>> kept(groups);
    // About 2^20 pairs a chunk, and at least four chunks however small the
    // table, so that every table is counted the same way.
    const std::size_t rows = static_cast<std::size_t>(std::max(n, 1));
    const std::size_t chunk_rows = std::max<std::size_t>(
        1, std::min((std::size_t{1} << 20) / rows, rows / 4));
    // A table whose pairs (i, j) and (j, i) always share their key is read
    // above the diagonal only, each value standing for both pairs.
    const bool symmetric = SymmetricKeys(index, n);
    const std::uint32_t per_value = symmetric ? 2 : 1;
    for (int i0 = 0; i0 < n; i0 += static_cast<int>(chunk_rows)) {
      tavex::CheckHost(hooks);
      const int i1 = static_cast<int>(std::min<std::size_t>(n, i0 + chunk_rows));
      for (int i = i0; i < i1; ++i) {
        const double* row = index[i].data();
        for (int j = symmetric ? i + 1 : 0; j < n; ++j) {
          const double v = row[j];
          if (j == i || std::isnan(v)) continue;
          const std::size_t c = cell_of(v);
          if ((holds[c / 64] >> (c % 64)) & 1) {
            std::vector<Kept>& into = kept[c >> shift];
            into.push_back(Kept{v, rank_key(i, j), static_cast<std::uint32_t>(c)});
            if (symmetric) into.push_back(Kept{v, rank_key(j, i), static_cast<std::uint32_t>(c)});
          } else {
            plain[c >> shift].push_back(static_cast<std::uint32_t>(c));
          }
        }
      }
      for (std::size_t g = 0; g < groups; ++g) {
        for (std::uint32_t c : plain[g]) in_cell[c] += per_value;
        plain[g].clear();
        for (const Kept& x : kept[g]) {
          std::size_t lo = first[x.cell];
          const std::size_t hi = first[x.cell + 1];
          const std::uint64_t key = ValueKey(x.value);
          const std::uint32_t rk = x.rank_key;
          auto at_or_below = [&](std::size_t t) {
            return value_keys[t] < key || (value_keys[t] == key && rank_keys[t] <= rk);
          };
          // The thresholds of the cell at or below the pair's key: a binary
          // search while many are left, then one by one.
          std::size_t count = hi - lo;
          while (count > 8) {
            const std::size_t half = count / 2;
            const std::size_t t = lo + half;
            if (at_or_below(t)) {
              lo = t + 1;
              count -= half + 1;
            } else {
              count = half;
            }
          }
          const std::size_t end = lo + count;
          while (lo < end && at_or_below(lo)) ++lo;
          ++tally[lo];
        }
        kept[g].clear();
      }
    }
    for (std::size_t c = 0; c < cells; ++c) tally[first[c]] += in_cell[c];
    std::int64_t running = 0;
    for (std::size_t t = 0; t < T; ++t) {
      running += tally[t];
      counts[t] = running;
    }
  }

  const std::vector<std::vector<double>>& index_;
  int n_;
  std::size_t N_;
  const std::vector<std::uint64_t>& joinable_;
  std::vector<std::int32_t> word_base_;     // joinable identifiers before each word
  std::vector<std::int32_t> id_at_;         // by position in pair order
  // While the pairs are placed, by position: pairs of the list that precede
  // it (start) and joinable pairs that do (jstart).
  std::vector<std::int64_t> start_;
  std::vector<std::int32_t> jstart_;
  // By step: the pair's start, position and jstart, and, with the thresholds
  // in order, the number of positions whose jstart is at most its position.
  struct JoinStep {
    std::int64_t start;
    std::int32_t position;
    std::int32_t jstart;
    std::int32_t end;
  };
  std::vector<JoinStep> joins_;
  std::unique_ptr<BitCounts> joined_;       // positions of the joined pairs
  std::unique_ptr<BlockCounts> starts_;     // jstarts of the joined pairs, when out of order
  std::size_t thresholds_ = 0;              // pairs not NaN, the first positions
  std::int64_t joined_nan_count_ = 0;
  std::int64_t joined_count_ = 0;
  std::int64_t G_ = 0;
};

// Joins the pairs of the class formed at level l that are not joined yet and
// returns their positions. A class formed from two earlier parts A and B only
// brings the pairs across them (and, under a mark of 10, the reverse
// orientations still missing inside the parts); when the member lists do not
// show that structure every pair of the class is tried.
class LevelWalker {
 public:
  LevelWalker(int n, const std::vector<std::vector<int>>& class_members)
      : members_(class_members),
        last_size_(class_members.size(), 1),
        both_ways_(class_members.size(), 1) {
    (void)n;
  }

  template <typename Join>
  void JoinLevel(int c, int s, bool both, Join join) {
    const std::vector<int>& m = members_[c];
    const int size_a = last_size_[c];
    const int b = size_a + 1 <= s ? m[size_a + 1] : -1;
    bool parts_known = size_a < s && b >= 0 && static_cast<std::size_t>(b) < members_.size();
    int size_b = 0;
    if (parts_known) {
      size_b = last_size_[b];
      parts_known = size_a + size_b == s;
      for (int k = 1; parts_known && k <= size_b && size_b > 1; ++k)
        parts_known =
            static_cast<std::size_t>(k) < members_[b].size() && members_[b][k] == m[size_a + k];
    }
    if (!parts_known) {
      for (int x = 1; x <= s; ++x)
        for (int y = x + 1; y <= s; ++y) {
          join(m[x], m[y]);
          if (both) join(m[y], m[x]);
        }
    } else {
      if (both) {
        // Reverse orientations inside a part that was joined one way only.
        if (!both_ways_[c])
          for (int x = 1; x <= size_a; ++x)
            for (int y = x + 1; y <= size_a; ++y) join(m[y], m[x]);
        if (!both_ways_[b])
          for (int x = size_a + 1; x <= s; ++x)
            for (int y = x + 1; y <= s; ++y) join(m[y], m[x]);
      }
      for (int x = 1; x <= size_a; ++x)
        for (int y = size_a + 1; y <= s; ++y) {
          join(m[x], m[y]);
          if (both) join(m[y], m[x]);
        }
    }
    last_size_[c] = s;
    both_ways_[c] = both ? 1 : 0;
  }

 private:
  const std::vector<std::vector<int>>& members_;
  std::vector<int> last_size_;
  std::vector<unsigned char> both_ways_;
};

// Walks levels 0..L-1; report, when given, receives each level's sorted
// joined pairs before its statistics are stored.
template <typename Report>
LevelStatistics Compute(const std::vector<std::vector<double>>& index, int n,
                        const std::vector<double>& weights, int L,
                        const std::vector<int>& variable_left, const std::vector<int>& level_size,
                        const std::vector<std::vector<int>>& class_members,
                        const std::vector<int>& level_significance, Report report,
                        const tavex::HostHooks* hooks = nullptr) {
  CheckInputs(index, n, weights, L, variable_left, level_size, class_members, level_significance);
  LevelStatistics stats;
  if (L == 0) return stats;
  // Which pairs the levels join, in the order they join them (a pair
  // already joined is not joined again), then the levels one by one.
  std::vector<std::uint64_t> joinable((static_cast<std::size_t>(n) * n + 63) / 64, 0);
  std::vector<std::uint32_t> steps;
  std::vector<std::size_t> level_end(static_cast<std::size_t>(L));
  {
    LevelWalker scout(n, class_members);
    for (int l = 0; l < L; ++l) {
      scout.JoinLevel(variable_left[l], level_size[l], level_significance[l] >= 10,
                      [&](int x, int y) {
                        const std::size_t id = static_cast<std::size_t>(x) * n + y;
                        std::uint64_t& word = joinable[id / 64];
                        const std::uint64_t bit = std::uint64_t{1} << (id % 64);
                        if (word & bit) return;
                        word |= bit;
                        steps.push_back(static_cast<std::uint32_t>(id));
                      });
      level_end[l] = steps.size();
    }
  }
  // The step shows from the start: placing the pairs is most of its work.
  tavex::ReportProgress(hooks, "significant levels", 0, L);
  JoinedPairs pairs(index, n, weights, joinable, steps, hooks);
  std::vector<std::uint32_t>().swap(steps);
  tavex::CheckHost(hooks);
  const std::int64_t N = pairs.pair_count();
  stats.pair_count = N;
  std::vector<std::int32_t> added;
  std::size_t step = 0;
  for (int l = 0; l < L; ++l) {
    added.clear();
    for (; step < level_end[l]; ++step) added.push_back(pairs.Join(step));
    const std::int64_t r = pairs.joined();
    assert(pairs.G() >= 0 && r <= N);
    const double spread = static_cast<double>(r) * static_cast<double>(N - r);
    const double S = (static_cast<double>(pairs.G()) - spread / 2) /
                     std::sqrt(static_cast<double>(N + 1) * spread / 12);
    stats.G.push_back(pairs.G());
    stats.r.push_back(r);
    stats.S.push_back(S);
    stats.V.push_back(l == 0 ? S : S - stats.S[l - 1]);
    report(l, pairs, added, stats);
    tavex::ReportProgress(hooks, "significant levels", l + 1, L);
  }
  return stats;
}

}  // namespace

LevelStatistics LevelStatisticsOf(const std::vector<std::vector<double>>& index, int n,
                                  const std::vector<double>& weights, int L,
                                  const std::vector<int>& variable_left,
                                  const std::vector<int>& level_size,
                                  const std::vector<std::vector<int>>& class_members,
                                  const std::vector<int>& level_significance) {
  return Compute(
      index, n, weights, L, variable_left, level_size, class_members, level_significance,
      [](int, const JoinedPairs&, std::vector<std::int32_t>&, const LevelStatistics&) {});
}

std::vector<int> SignificantLevelsOf(const std::vector<double>& V) {
  std::vector<int> levels;
  const int L = static_cast<int>(V.size());
  if (L == 1) {
    if (V[0] > 0) levels.push_back(0);
    return levels;
  }
  for (int l = 0; l < L; ++l) {
    bool significant;
    if (l == 0)
      significant = V[0] > V[1];
    else if (l == L - 1)
      significant = V[l] > V[l - 1];
    else
      significant = V[l] >= V[l - 1] && V[l] >= V[l + 1];
    if (significant) levels.push_back(l);
  }
  return levels;
}

int MostSignificantLevelOf(const std::vector<double>& V) {
  double best = 0.0;
  int level = 0;
  for (std::size_t l = 0; l < V.size(); ++l)
    if (V[l] > best) {
      best = V[l];
      level = static_cast<int>(l);
    }
  return level;
}

namespace {

// Marks the significant levels and prints the report when verbose; findings,
// when given, receives the figures behind the marks.
void MarkLevels(const std::vector<std::vector<double>>& index, int n,
                const std::vector<double>& weights, int L, const std::vector<int>& variable_left,
                const std::vector<int>& level_size,
                const std::vector<std::vector<int>>& class_members,
                std::vector<int>& level_significance, bool verbose, std::ostream& out,
                TreeFindings* findings, const tavex::HostHooks* hooks = nullptr) {
  LevelStatistics stats;
  if (!verbose) {
    stats = Compute(
        index, n, weights, L, variable_left, level_size, class_members, level_significance,
        [](int, const JoinedPairs&, std::vector<std::int32_t>&, const LevelStatistics&) {}, hooks);
  } else {
    // The joined pairs in pair order, kept sorted by merging each level's new
    // ones in: the report costs about what printing it costs.
    std::vector<std::int32_t> sorted;
    std::unique_ptr<DefaultFormat> format;
    stats = Compute(
        index, n, weights, L, variable_left, level_size, class_members, level_significance,
        [&](int l, const JoinedPairs& pairs, std::vector<std::int32_t>& added,
            const LevelStatistics& s) {
          if (!format) format.reset(new DefaultFormat(out));
          std::sort(added.begin(), added.end());
          const std::size_t old_size = sorted.size();
          sorted.insert(sorted.end(), added.begin(), added.end());
          std::inplace_merge(sorted.begin(), sorted.begin() + old_size, sorted.end());
          out << std::endl
              << " Level " << l + 1 << " : "
              << "size list pairs " << s.pair_count << std::endl;
          for (std::size_t k = 0; k < sorted.size(); ++k) {
            if (k % 11 == 10) out << std::endl;
            out << "c(" << pairs.first_at(sorted[k]) + 1 << "," << pairs.second_at(sorted[k]) + 1
                << ")=" << pairs.value_at(sorted[k]) << " ";
          }
          out << "    G-SR=" << s.G[l] << "  S=" << s.S[l] << "  V=" << s.V[l];
        },
        hooks);
  }
  const std::vector<int> significant = SignificantLevelsOf(stats.V);
  for (int l : significant) level_significance[l] += 1;
  const int most_significant = MostSignificantLevelOf(stats.V);
  if (verbose) {
    DefaultFormat format(out);
    out << "Most significant level " << most_significant + 1 << std::endl;
    for (int l : significant) out << "Significant level " << l + 1 << std::endl;
  }
  if (findings != nullptr) {
    findings->statistics = std::move(stats);
    findings->significant_levels = significant;
    findings->most_significant_level = most_significant;
  }
}

}  // namespace

void SignificantLevel(const std::vector<std::vector<double>>& index, int n,
                      const std::vector<double>& weights, int L,
                      const std::vector<int>& variable_left, const std::vector<int>& variable_right,
                      const std::vector<int>& level_size,
                      const std::vector<std::vector<int>>& class_members,
                      std::vector<int>& level_significance, bool verbose, std::ostream& out) {
  (void)variable_right;
  MarkLevels(index, n, weights, L, variable_left, level_size, class_members, level_significance,
             verbose, out, nullptr);
}

void SignificantLevel(TreeState& tree, bool verbose, std::ostream& out, TreeFindings* findings,
                      const tavex::HostHooks* hooks) {
  MarkLevels(tree.index, tree.n, tree.weights, tree.levels, tree.variable_left, tree.level_size,
             tree.class_members, tree.level_significance, verbose, out, findings, hooks);
}

}  // namespace tavex_trees
