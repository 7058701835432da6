// Counting the sets into the item set tree in threads.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "miner/parallel.h"
#include "miner/thread_pool.h"

namespace tavex_miner {

namespace {

// Sets that the work estimate looks at: every step-th one, at most this many.
constexpr int COST_SAMPLE = 1 << 14;

// Cuts the root items into `threads` ranges of about the same estimated
// counting work, one per owner: bounds[t] .. bounds[t+1]-1 are thread t's
// (bounds holds threads + 1 values). Ranges rather than scattered items: a
// thread then skips the items below its range and stops at the first above,
// where scattered items would cost a mispredicted branch for every item.
// *threads may come down: every thread gets at least min_work estimated
// counter updates.
std::vector<int> share_items(const ISTREE* tree, SETREC* const* sets, int count, long long min_work,
                             int* threads_io) {
  const int n = tree->item_count;
  std::vector<long long> cost(n > 0 ? n : 1, 0);
  const int step = count > COST_SAMPLE ? count / COST_SAMPLE : 1;
  for (int i = 0; i < count; i += step)
    ist_count_cost(tree, sets[i]->items, sets[i]->count, cost.data());
  long long total = 0;
  for (long long c : cost) total += c;
  const long long work = total * step;
  const long long least = min_work;
  if (least > 0 && work / least < *threads_io)
    *threads_io = work / least < 1 ? 1 : static_cast<int>(work / least);
  const int threads = *threads_io;
  // Thread t's range ends at the first item where the work so far reaches
  // t + 1 shares of the whole (an item's work counts one more, so that items
  // without any still go somewhere).
  const long long whole = total + n;
  std::vector<int> bounds(threads + 1, n);
  bounds[0] = 0;
  long long so_far = 0;
  for (int i = 0, t = 1; i < n && t < threads; ++i) {
    so_far += cost[i] + 1;
    if (so_far * threads >= whole * t) bounds[t++] = i + 1;
  }
  return bounds;
}

// Whether every value is exactly 1, looked at in threads.
bool all_ones(SETREC* const* sets, int count, int threads) {
  std::atomic<bool> other{false};
  parallel_for(threads, count, [&](int from, int to) {
    for (int i = from; i < to && !other.load(std::memory_order_relaxed); ++i)
      for (int k = 0; k < sets[i]->count; ++k)
        if (sets[i]->values[k] != 1.0f) {
          other = true;
          break;
        }
  });
  return !other;
}

// The items a counting pass can reach, or an empty vector when every item
// can: once the levels above are counted (counted_levels > 0), a pass adds
// only to the deepest nodes' counters, reached through the items of their
// ancestors. Any other item of a set adds nothing and leads nowhere, so the
// set without it gives the same additions with the same weights.
std::vector<char> reachable_items(const ISTREE* tree) {
  if (tree->counted_levels <= 0) return {};
  std::vector<char> reach(tree->item_count > 0 ? tree->item_count : 1, 0);
  for (const SETNODE* p = tree->levels[tree->depth - 1]; p; p = p->next) {
    for (int k = 0; k < p->size; ++k) reach[p->offset + k] = 1;
    for (const SETNODE* q = p; q->parent; q = q->parent) reach[ist_item_id(q->item)] = 1;
  }
  return reach;
}

// A set through the filter of reachable_items: the set itself when nothing
// is filtered, else its reachable items copied into the buffers.
struct ReducedSet {
  const int* items;
  const float* values;
  int count;
};

class SetReducer {
 public:
  explicit SetReducer(const std::vector<char>& reach) : reach_(reach) {}
  ReducedSet operator()(const SETREC* set) {
    if (reach_.empty()) return {set->items, set->values, set->count};
    if (static_cast<int>(items_.size()) < set->count) {
      items_.resize(set->count);
      values_.resize(set->count);
    }
    int n = 0;
    for (int k = 0; k < set->count; ++k)
      if (reach_[set->items[k]]) {
        items_[n] = set->items[k];
        values_[n++] = set->values[k];
      }
    return {items_.data(), values_.data(), n};
  }

 private:
  const std::vector<char>& reach_;
  std::vector<int> items_;
  std::vector<float> values_;
};

// Slot arrays that all threads together may hold.
constexpr std::size_t SLOT_BYTES = std::size_t(512) << 20;

// Sets a thread takes at a time: small enough to keep the threads busy to
// the end, large enough that taking them costs nothing.
constexpr int SLOT_CHUNK = 1024;

// The counts of a thread: 16-bit slots, which keep the counters of a pass
// close to the core (half the bytes of 32-bit ones), moved into 32-bit totals
// before they could overflow.
class ThreadSlots {
 public:
  explicit ThreadSlots(long long slots) : small_(static_cast<std::size_t>(slots), 0) {}

  // Room for sets more sets in the 16-bit slots.
  std::uint16_t* room_for(int sets) {
    if (since_ + sets > UINT16_MAX) {
      if (total_.empty()) total_.assign(small_.size(), 0);
      for (std::size_t k = 0; k < small_.size(); ++k) {
        total_[k] += small_[k];
        small_[k] = 0;
      }
      since_ = 0;
    }
    since_ += sets;
    return small_.data();
  }

  std::uint32_t at(long long k) const {
    const std::size_t i = static_cast<std::size_t>(k);
    return total_.empty() ? small_[i] : total_[i] + small_[i];
  }

 private:
  std::vector<std::uint16_t> small_;
  std::vector<std::uint32_t> total_;
  int since_ = 0;
};

// With unit values every count is a whole number below 2^24, exact in float
// whatever the order of its additions: each thread counts chunks of the sets,
// taken in turn from a shared cursor, into slots of its own, while all of
// them only read the tree; then the slots are added into the tree's counters
// of this pass, node range by node range in threads. False when the slots
// would not pay or not fit (then nothing was counted).
bool count_by_transactions(ISTREE* tree, SETREC* const* sets, int count, int threads,
                           long long min_work, const std::vector<char>& reach,
                           const ChunkHook& between_chunks) {
  const int per_thread = min_work > 0 ? (1 << 14) : 1;
  if (threads > count / per_thread) threads = count / per_thread;
  if (threads < 2) return false;
  IstWalk walk;
  ist_walk_make(tree, &walk);
  const long long slots = walk.slots;
  // A thread that takes more than 65 535 sets also needs its 32-bit totals.
  const std::size_t per_slot = count > UINT16_MAX ? 6 : 2;
  const std::size_t bytes = static_cast<std::size_t>(slots) * per_slot;
  while (threads > 1 && bytes * threads > SLOT_BYTES) --threads;
  if (threads < 2) return false;
  // Each thread makes its own slots, so that their pages come from near the
  // core that writes to them.
  std::vector<std::unique_ptr<ThreadSlots>> counted(threads);
  const int skip = tree->counted_levels;
  std::atomic<bool> stop{false};
  std::atomic<int> cursor{0};
  std::atomic<long> done{0};  // sets counted by all threads
  run_threads(
      threads, stop,
      [&](int t) {
        counted[t].reset(new ThreadSlots(slots));
        std::vector<int> kept;
        for (;;) {
          if (stop.load(std::memory_order_relaxed)) return;
          const int from = cursor.fetch_add(SLOT_CHUNK, std::memory_order_relaxed);
          if (from >= count) return;
          const int to = count - from < SLOT_CHUNK ? count : from + SLOT_CHUNK;
          std::uint16_t* own = counted[t]->room_for(to - from);
          for (int i = from; i < to; ++i) {
            // Only the items are needed (every value is 1), and a set of no
            // more items than there are levels above the pass's reaches
            // none of its counters.
            const SETREC* set = sets[i];
            const int* items = set->items;
            int n = set->count;
            if (!reach.empty()) {
              if (static_cast<int>(kept.size()) < n) kept.resize(n);
              int m = 0;
              for (int k = 0; k < n; ++k) {
                kept[m] = items[k];
                m += reach[items[k]];
              }
              items = kept.data();
              n = m;
            }
            if (n > skip) ist_walk_count(walk, items, n, own);
          }
          done.fetch_add(to - from, std::memory_order_relaxed);
        }
      },
      [&] { return done.load(); }, between_chunks);
  // Each counter receives the whole sum of its slots: a count of unit
  // values, whose square sum is the same number.
  parallel_for(threads, static_cast<int>(walk.counted.size()), [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      SETNODE* node = walk.counted[i];
      const std::int64_t first = walk.first_slot[i];
      for (int k = 0; k < node->size; ++k) {
        std::uint32_t sum = 0;
        for (const auto& own : counted) sum += own->at(first + k);
        node->counts[k] += static_cast<float>(sum);
        node->squares[k] += static_cast<float>(sum);
      }
    }
  });
  tree->txn_count += count;
  return true;
}

// Below this many sets one thread counts alone: starting threads costs more.
constexpr int MIN_PARALLEL_SETS = 4096;

}  // namespace

void count_sets(ISTREE* tree, SETREC* const* sets, int count, int threads,
                const MinerTuning& tuning, const ChunkHook& between_chunks) {
  if (threads > tree->item_count) threads = tree->item_count;
  const std::vector<char> reach = tuning.reduce_sets ? reachable_items(tree) : std::vector<char>();
  if (threads <= 1 || count < MIN_PARALLEL_SETS) {
    // After every set: a few long sets can take seconds each to count, and
    // the host keeps its question cheap.
    SetReducer reduce(reach);
    for (int i = 0; i < count; ++i) {
      const ReducedSet set = reduce(sets[i]);
      ist_count(tree, const_cast<int*>(set.items), const_cast<float*>(set.values), set.count, 0);
      if (between_chunks) between_chunks(i + 1);
    }
    return;
  }
  // Whether every value is 1 is asked once per run of sets: the tree keeps the answer.
  if (tree->all_ones < 0) tree->all_ones = all_ones(sets, count, threads) ? 1 : 0;
  if (count < (1 << 24) && tree->all_ones &&
      count_by_transactions(tree, sets, count, threads, tuning.count_thread_min_work, reach,
                            between_chunks))
    return;
  const std::vector<int> bounds =
      share_items(tree, sets, count, tuning.count_thread_min_work, &threads);
  if (threads <= 1) {
    count_sets(tree, sets, count, 1, tuning, between_chunks);
    return;
  }
  std::atomic<bool> stop{false};
  std::atomic<long> progress{0};  // sets done by thread 0
  run_threads(
      threads, stop,
      [&](int t) {
        const int lo = bounds[t], hi = bounds[t + 1];
        // The root's counters of all owners lie side by side: each thread
        // adds to a copy of its own (the same additions in the same order)
        // and writes its counters back at the end.
        const int n = tree->item_count;
        std::vector<float> counts(n, 0.0f), squares(n, 0.0f);
        SETNODE* root = tree->levels[0];
        for (int i = lo; i < hi; ++i) {
          counts[i] = root->counts[i];
          squares[i] = root->squares[i];
        }
        std::vector<int> items;
        std::vector<float> values;
        const int skip = tree->counted_levels;
        for (int i = 0; i < count; ++i) {
          if ((i & 1023) == 0) {
            if (stop.load(std::memory_order_relaxed)) return;
            if (t == 0) progress.store(i, std::memory_order_relaxed);
          }
          // The items below the range lead only to other owners' counters:
          // the walk starts at the first owned item, or not at all.
          const SETREC* set = sets[i];
          int first = 0;
          while (first < set->count && set->items[first] < lo) ++first;
          if (first == set->count || set->items[first] >= hi) continue;
          const int* from = set->items + first;
          const float* weights = set->values + first;
          int m = set->count - first;
          if (!reach.empty()) {
            if (static_cast<int>(items.size()) < m) {
              items.resize(m);
              values.resize(m);
            }
            int kept = 0;
            for (int k = 0; k < m; ++k) {
              items[kept] = from[k];
              values[kept] = weights[k];
              kept += reach[from[k]];
            }
            if (kept <= skip) continue;
            from = items.data();
            weights = values.data();
            m = kept;
          }
          ist_count_owned(tree, from, weights, m, lo, hi, counts.data(), squares.data());
        }
        for (int i = lo; i < hi; ++i) {
          root->counts[i] = counts[i];
          root->squares[i] = squares[i];
        }
      },
      [&] { return progress.load(); }, between_chunks);
  tree->txn_count += count;
}

}  // namespace tavex_miner
