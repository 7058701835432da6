// Recoding the loaded sets to the identifiers of the tree, in threads.
#include <atomic>
#include <cassert>

#include "miner/parallel.h"
#include "miner/sorting.h"
#include "miner/thread_pool.h"

namespace tavex_miner {

// Rewrites each set in place: items go through map, are sorted along with their values, and those
// above last are cut off; threads take disjoint ranges of sets and share map read-only.
void recode_sets(SETREC* const* sets, int count, const int* map, int last, int threads,
                 const MinerTuning& tuning) {
  auto recode = [&](int from, int to) {
    for (int i = to - 1; i >= from; --i) {
      SETREC* set = sets[i];
      for (int k = 0; k < set->count; ++k) set->items[k] = map[set->items[k]];
      ist_sort(set->items, set->values, set->count);
      // Sorting put the items to drop at the end: with last = 4, items 1 3 7 9 leave a count of 2.
      int k = set->count;
      while (k > 0 && set->items[k - 1] > last) --k;
      set->count = k;
      assert(ist_ascending(set->items, set->count));
    }
  };
  const int least = tuning.recode_min_sets;
  // Fewer than least sets give 0 threads, which the next test takes as one.
  if (least > 0 && threads > count / least) threads = count / least;
  if (threads <= 1) {
    recode(0, count);
    return;
  }
  std::atomic<bool> stop{false};
  run_threads(
      threads, stop,
      [&](int t) {
        // Neighbours share a bound, so no set is mapped twice: 10 sets in 3 threads split at 3 and
        // 6.
        recode(static_cast<int>(static_cast<long long>(count) * t / threads),
               static_cast<int>(static_cast<long long>(count) * (t + 1) / threads));
      },
      [] { return 0L; }, ChunkHook());
}

}  // namespace tavex_miner
