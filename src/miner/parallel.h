// The rule miner in threads: how many, and the four steps that share their
// work out. The threading rules and the reason why every number of threads
// writes the same rule file, byte for byte, are stated here once; each step
// names the function that holds the detail.
//
// Threading rules
// - Workers run plain C++ only. The host's hooks (tavex::HostHooks, the
//   driver's MinerHooks) may run R code, so no worker ever calls them: a
//   worker watches the run's stop flag instead, between chunks of its work
//   and, when it scans a file, inside a long field (its scanner's question
//   is the stop flag, never the host's hook; see SliceReader in
//   parallel_read.cpp).
// - The calling thread starts the workers and, while they run, reports
//   progress and asks the host whether to stop, about every 20 ms
//   (run_threads in thread_pool.h). When the host says stop, or a hook
//   throws, the flag is raised and every worker is joined before the
//   exception goes on; an exception of a worker is rethrown on the calling
//   thread once all have finished. With one thread the steps run on the
//   calling thread, and reading and counting ask the host after every set.
// - A worker writes only what it owns (its sets, its counters, its slots);
//   what is shared is read-only while workers run.
//
// Why the rule file does not depend on the number of threads
// - Counting (count_sets in parallel_count.cpp), by owned root items: every
//   thread owns a range of root items and walks all transactions, in their
//   order, from their first owned item on, adding only to the counters below
//   the items it owns, so each float counter gets the same additions in the
//   same transaction order as with one thread.
// - Counting by transactions (count_by_transactions, same file), when every
//   value is 1 and there are fewer than 2^24 sets: the threads take chunks of
//   the sets in turn, so which thread counts which set depends on timing;
//   each adds 1 to whole-number slots of its own, and every counter then
//   receives the sum of its slots over all threads in one addition. One
//   thread would add 1.0f to it once per set instead. Both give the same
//   bits: every count (and square sum, the same number) is then a whole
//   number below 2^24, which single precision holds exactly, and whole
//   numbers sum exactly in any order.
// - Recoding (recode_sets in parallel_recode.cpp): every set is recoded and
//   sorted on its own; nothing is summed.
// - Reading (read_sets_parallel in parallel_read.cpp; sets loaded, one set
//   per record, a named regular file; -y reads and counts with one thread):
//   every thread reads a slice of the file with its own reader; the slices
//   are joined in file order, names take their identifiers in order of
//   first appearance and the item frequencies are summed in file order on
//   the calling thread. A slice that does not end where the next begins, or
//   any reader error, sends the whole file to the sequential reader, which
//   reports errors as always.
// - Rule lines (write_rules_in_batches in rule_file.cpp): rules come in order
//   of size and a rule's gain reads only the values of shorter rules, stored
//   before its batch; each line is made by one thread and the lines are
//   written in the order of the rules.
#ifndef TAVEX_MINER_PARALLEL_H
#define TAVEX_MINER_PARALLEL_H

#include <cstdint>
#include <cstdio>
#include <functional>

#include "miner/itemset_tree.h"
#include "miner/transactions.h"

namespace tavex_miner {

// Switches of the faster paths, part of a run's settings (asirules_run);
// tests turn them off to compare with the paths they replace.
struct MinerTuning {
  int threads = 0;                            // 0: TAVEX_THREADS, else the cores available
  bool prune_unit_values = true;              // -o prunes at the support when values lie in 0..1
  bool keys_by_items = true;                  // sub-rule values looked up by items, not text
  long parallel_read_min_bytes = 1 << 20;     // smaller files are read by one thread
  long read_slice_min_bytes = 2 << 20;        // each reading thread gets at least this much
  long long count_thread_min_work = 1 << 21;  // estimated counter updates per counting thread
  int recode_min_sets = 1 << 15;              // sets per recoding thread
  bool reduce_sets = true;                    // a pass sees only the items it can reach
};

// Threads of a run: tuning.threads when positive, else the environment
// variable TAVEX_THREADS when it holds a positive number, else the cores this
// process may run on. At most 2 under R CMD check (_R_CHECK_LIMIT_CORES_ set
// and not "false") and at most OMP_THREAD_LIMIT when that is set; at least 1.
int miner_threads(const MinerTuning& tuning);

// Whether all n values lie in 0..1 (NaN does not).
bool values_in_unit_interval(const float* values, int n);

// Called on the main thread with the number of transactions done so far;
// may throw to stop the run (the workers are joined first).
typedef std::function<void(long)> ChunkHook;

// Counts sets[0..count-1] into the tree (ist_count without sorting, txn_count
// included) with up to `threads` threads. Every pass over one tree must count
// the same sets: whether all their values are 1 is asked once and kept in the
// tree (all_ones).
void count_sets(ISTREE* tree, SETREC* const* sets, int count, int threads,
                const MinerTuning& tuning, const ChunkHook& between_chunks);

// Runs work(from, to) over count indices cut into `threads` contiguous
// parts, one thread each (on the calling thread alone when threads <= 1).
// No host hook is called; the work must not call the host either.
void parallel_for(int threads, int count, const std::function<void(int, int)>& work);

// Recodes every set (each identifier i becomes map[i]), sorts it and cuts off
// the identifiers above last, with up to `threads` threads (the sets are
// independent of each other).
void recode_sets(SETREC* const* sets, int count, const int* map, int last, int threads,
                 const MinerTuning& tuning);

// Reads every set of the named file (one set per record) with `threads`
// threads into the run's reader (its loaded sets and item map; its scanner's
// classes are those of every slice reader), exactly as the sequential
// reading loop of the driver would: sets normalised, names
// entered in order of first appearance with appearance dfltapp (or skipped
// when dfltapp is 0), frequencies summed in file order. *max_count receives
// the largest set size and *unit whether every value lies in 0..1. Returns
// false, with nothing read and the item map as before, when the file must be
// read sequentially instead (a slice boundary inside a set, any reader
// error, a file that cannot be opened or sized); true when done. Throws
// std::bad_alloc on memory exhaustion.
bool read_sets_parallel(TransactionReader& run, const MinerTuning& tuning, const char* name,
                        int threads, int* max_count, bool* unit, const ChunkHook& between_chunks);

}  // namespace tavex_miner

#endif
