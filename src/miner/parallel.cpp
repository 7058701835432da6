// The rule miner in threads: thread count, counting by owned root items and
// reading by file slices.
#include "miner/parallel.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "miner/sorting.h"

namespace tavex_miner {

MinerTuning miner_tuning;

namespace {

constexpr int MAX_THREADS = 64;

// A positive whole number from the environment, or 0.
int env_count(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (!end || *end || value < 1) return 0;
  return value > MAX_THREADS ? MAX_THREADS : static_cast<int>(value);
}

int cores_available() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

bool check_limits_cores() {
  const char* text = std::getenv("_R_CHECK_LIMIT_CORES_");
  if (!text || !*text) return false;
  std::string value(text);
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value != "false";
}

// Runs work(t) for t = 0..threads-1 in threads of their own and calls
// between(done()) on the calling thread about every 20 ms until all are
// done. When between throws, the workers are told to stop (stop becomes
// true), joined, and the exception goes on. An exception of a worker is
// rethrown after all have finished.
template <typename Work, typename Done>
void run_threads(int threads, std::atomic<bool>& stop, Work work, Done done,
                 const ChunkHook& between) {
  std::vector<std::exception_ptr> errors(threads);
  std::mutex lock;
  std::condition_variable finished;
  int running = threads;
  auto body = [&](int t) {
    try {
      work(t);
    } catch (...) {
      errors[t] = std::current_exception();
      stop = true;
    }
    std::lock_guard<std::mutex> guard(lock);
    if (--running == 0) finished.notify_one();
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  int started = 0;
  try {
    for (; started < threads; ++started) pool.emplace_back(body, started);
  } catch (const std::system_error&) {
    // No more threads to be had: the parts left run here, one after another.
    for (int t = started; t < threads; ++t) body(t);
  }
  try {
    for (;;) {
      {
        std::unique_lock<std::mutex> wait(lock);
        if (finished.wait_for(wait, std::chrono::milliseconds(20), [&] { return running == 0; }))
          break;
      }
      if (between) between(done());
    }
  } catch (...) {
    stop = true;
    for (auto& th : pool) th.join();
    throw;
  }
  for (auto& th : pool) th.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

// Sets that the work estimate looks at: every step-th one, at most this many.
constexpr int COST_SAMPLE = 1 << 14;

// Gives every root item to one of `threads` owners so that the estimated
// counting work is spread evenly: the largest first, each to the least
// loaded owner. owner[i] receives the thread of item i.
// *threads may come down: every thread gets at least
// miner_tuning.count_thread_min_work estimated counter updates.
std::vector<int> share_items(const ISTREE* tree, SETREC* const* sets, int count, int* threads_io) {
  const int n = tree->item_count;
  std::vector<long long> cost(n > 0 ? n : 1, 0);
  const int step = count > COST_SAMPLE ? count / COST_SAMPLE : 1;
  for (int i = 0; i < count; i += step)
    ist_count_cost(tree, sets[i]->items, sets[i]->count, cost.data());
  long long total = 0;
  for (long long c : cost) total += c;
  const long long work = total * step;
  const long long least = miner_tuning.count_thread_min_work;
  if (least > 0 && work / least < *threads_io)
    *threads_io = work / least < 1 ? 1 : static_cast<int>(work / least);
  const int threads = *threads_io;
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cost[a] > cost[b]; });
  std::vector<long long> load(threads, 0);
  std::vector<int> owner(n, 0);
  for (int item : order) {
    int least = static_cast<int>(std::min_element(load.begin(), load.end()) - load.begin());
    owner[item] = least;
    load[least] += cost[item] + 1;
  }
  return owner;
}

}  // namespace

int miner_threads() {
  int threads = miner_tuning.threads > 0 ? miner_tuning.threads : env_count("TAVEX_THREADS");
  if (threads <= 0) threads = cores_available();
  if (check_limits_cores() && threads > 2) threads = 2;
  const int limit = env_count("OMP_THREAD_LIMIT");
  if (limit > 0 && threads > limit) threads = limit;
  if (threads > MAX_THREADS) threads = MAX_THREADS;
  return threads < 1 ? 1 : threads;
}

void parallel_for(int threads, int count, const std::function<void(int, int)>& work) {
  if (threads > count) threads = count;
  if (threads <= 1) {
    if (count > 0) work(0, count);
    return;
  }
  std::atomic<bool> stop{false};
  run_threads(
      threads, stop,
      [&](int t) {
        work(static_cast<int>(static_cast<long long>(count) * t / threads),
             static_cast<int>(static_cast<long long>(count) * (t + 1) / threads));
      },
      [] { return 0L; }, ChunkHook());
}

void recode_sets(SETREC* const* sets, int count, const int* map, int last, int threads) {
  auto recode = [&](int from, int to) {
    for (int i = to - 1; i >= from; --i) {
      SETREC* set = sets[i];
      for (int k = 0; k < set->count; ++k) set->items[k] = map[set->items[k]];
      ist_sort(set->items, set->values, set->count);
      int k = set->count;
      while (k > 0 && set->items[k - 1] > last) --k;
      set->count = k;
      assert(ist_ascending(set->items, set->count));
    }
  };
  const int least = miner_tuning.recode_min_sets;
  if (least > 0 && threads > count / least) threads = count / least;
  if (threads <= 1) {
    recode(0, count);
    return;
  }
  std::atomic<bool> stop{false};
  run_threads(
      threads, stop,
      [&](int t) {
        recode(static_cast<int>(static_cast<long long>(count) * t / threads),
               static_cast<int>(static_cast<long long>(count) * (t + 1) / threads));
      },
      [] { return 0L; }, ChunkHook());
}

bool values_in_unit_interval(const float* values, int n) {
  for (int i = 0; i < n; ++i)
    if (!(values[i] >= 0 && values[i] <= 1)) return false;
  return true;
}

// Whether every value is exactly 1.
bool all_ones(SETREC* const* sets, int count) {
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < sets[i]->count; ++k)
      if (sets[i]->values[k] != 1.0f) return false;
  return true;
}

// Copies of the tree's counters that all threads together may hold.
constexpr std::size_t COPY_BYTES = std::size_t(512) << 20;

// With unit values every count is a whole number below 2^24, exact in float
// whatever the order of its additions: each thread counts a share of the
// sets into a copy of the tree, and the copies are added into the tree. No
// scan of all sets by every thread and no imbalance between items. False
// when the copies would not pay or not fit (then nothing was counted).
bool count_by_transactions(ISTREE* tree, SETREC* const* sets, int count, int threads,
                           const ChunkHook& between_chunks) {
  const int per_thread = miner_tuning.count_thread_min_work > 0 ? (1 << 14) : 1;
  if (threads > count / per_thread) threads = count / per_thread;
  const std::size_t bytes = ist_bytes(tree);
  while (threads > 1 && bytes * threads > COPY_BYTES) --threads;
  if (threads < 2) return false;
  std::vector<SETNODE*> copies(threads, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<long> progress{0};  // sets done by thread 0
  try {
    run_threads(
        threads, stop,
        [&](int t) {
          copies[t] = ist_copy_nodes(tree);
          if (!copies[t]) throw std::bad_alloc();
          const int from = static_cast<int>(static_cast<long long>(count) * t / threads);
          const int to = static_cast<int>(static_cast<long long>(count) * (t + 1) / threads);
          for (int i = from; i < to; ++i) {
            if (((i - from) & 1023) == 0) {
              if (stop.load(std::memory_order_relaxed)) return;
              if (t == 0)
                progress.store(static_cast<long>(i - from) * threads, std::memory_order_relaxed);
            }
            ist_count_node(copies[t], sets[i]->items, sets[i]->values, sets[i]->count,
                           tree->counted_levels);
          }
        },
        [&] { return progress.load(); }, between_chunks);
  } catch (...) {
    for (SETNODE* copy : copies) ist_free_copy(copy);
    throw;
  }
  for (SETNODE* copy : copies) {
    ist_add_counts(tree, copy);
    ist_free_copy(copy);
  }
  tree->txn_count += count;
  return true;
}

// Below this many sets one thread counts alone: starting threads costs more.
constexpr int MIN_PARALLEL_SETS = 4096;

void count_sets(ISTREE* tree, SETREC* const* sets, int count, int threads,
                const ChunkHook& between_chunks) {
  if (threads > tree->item_count) threads = tree->item_count;
  if (threads <= 1 || count < MIN_PARALLEL_SETS) {
    // After every set: a few long sets can take seconds each to count, and
    // the host keeps its question cheap.
    for (int i = 0; i < count; ++i) {
      ist_count(tree, sets[i]->items, sets[i]->values, sets[i]->count, 0);
      if (between_chunks) between_chunks(i + 1);
    }
    return;
  }
  if (count < (1 << 24) && all_ones(sets, count) &&
      count_by_transactions(tree, sets, count, threads, between_chunks))
    return;
  const std::vector<int> owner = share_items(tree, sets, count, &threads);
  if (threads <= 1) {
    count_sets(tree, sets, count, 1, between_chunks);
    return;
  }
  std::vector<std::vector<unsigned char>> mine(threads,
                                               std::vector<unsigned char>(owner.size(), 0));
  for (std::size_t i = 0; i < owner.size(); ++i) mine[owner[i]][i] = 1;
  std::atomic<bool> stop{false};
  std::atomic<long> progress{0};  // sets done by thread 0
  run_threads(
      threads, stop,
      [&](int t) {
        const unsigned char* flags = mine[t].data();
        // The root's counters of all owners lie side by side: each thread
        // adds to a copy of its own (the same additions in the same order)
        // and writes its counters back at the end.
        const int n = tree->item_count;
        std::vector<float> counts(n, 0.0f), squares(n, 0.0f);
        SETNODE* root = tree->levels[0];
        for (int i = 0; i < n; ++i)
          if (flags[i]) {
            counts[i] = root->counts[i];
            squares[i] = root->squares[i];
          }
        for (int i = 0; i < count; ++i) {
          if ((i & 1023) == 0) {
            if (stop.load(std::memory_order_relaxed)) return;
            if (t == 0) progress.store(i, std::memory_order_relaxed);
          }
          ist_count_owned(tree, sets[i]->items, sets[i]->values, sets[i]->count, flags,
                          counts.data(), squares.data());
        }
        for (int i = 0; i < n; ++i)
          if (flags[i]) {
            root->counts[i] = counts[i];
            root->squares[i] = squares[i];
          }
      },
      [&] { return progress.load(); }, between_chunks);
  tree->txn_count += count;
}

}  // namespace tavex_miner

namespace tavex_miner {

namespace {

// One thread's reader of a slice of the file: the same steps as the
// sequential one-set-per-record reader, on its own stream, name map, field
// buffer and sets. Identifiers are those of its own map, which starts as a
// copy of the run's map (the appearance file's items), so only names new to
// the run get identifiers that the join has to translate.
struct SliceReader {
  const TFSCAN* scan = nullptr;
  std::FILE* in = nullptr;
  SYMTAB* map = nullptr;
  int seeded = 0;  // identifiers below this are the run's own
  int dflt = 3;
  long records = 0;
  char buf[BUF_SIZE];
  std::vector<int> items;
  std::vector<float> values;
  std::vector<SETREC*> sets;  // raw: not normalised, in the slice's identifiers
  std::atomic<bool>* stop = nullptr;
  std::atomic<long> done{0};  // sets read, for the progress hook

  ~SliceReader() {
    for (SETREC* set : sets) std::free(set);
    if (in) std::fclose(in);
    st_delete(map);
  }

  int read_field() {
    int d = tfs_getfld(scan, in, buf, FIELD_LEN, nullptr);
    if (d == TFS_REC) records++;
    return d < 0 ? E_FREAD : d;
  }

  int scan_item_value() {
    int d = read_field();
    if (d < 0 || buf[0] == '\0') return d;
    if (d != TFS_FLD) return E_VALEXP;  // the sequential reader names the record
    ITEMREC* item = static_cast<ITEMREC*>(st_lookup(map, buf, 0));
    if (!item) {
      if (dflt == 0) return read_field();
      void* data = st_insert(map, buf, 0, sizeof(ITEMREC));
      if (!data || data == ST_DUPLICATE) return E_NOMEM;
      item = static_cast<ITEMREC*>(data);
      item->frequency = 0.0f;
      item->appearance = static_cast<unsigned char>(dflt);
    }
    d = read_field();
    if (d < 0) return d;
    items.push_back(item->id);
    values.push_back(scan_value(buf));
    return d;
  }

  // *code receives the scanner code that ended the set.
  int scan_record_set(int* code) {
    items.clear();
    values.clear();
    int d;
    bool content = false;
    do {
      d = scan_item_value();
      if (d < 0) return d;
      if (buf[0] != '\0') content = true;
    } while (d == TFS_FLD && buf[0] != '\0');
    *code = d;
    if (d == TFS_FLD) return E_ITEMEXP;
    if (items.empty()) return (d == TFS_EOF && content) ? 1 : d;
    return buf[0] != '\0' ? 1 : E_ITEMEXP;
  }

  void keep_set() {
    const int n = static_cast<int>(items.size());
    SETREC* set = setrec_create(n);
    if (!set) throw std::bad_alloc();
    set->count = n;
    if (n > 0) {  // an empty vector may have no storage at all
      std::memcpy(set->items, items.data(), n * sizeof(int));
      std::memcpy(set->values, values.data(), n * sizeof(float));
    }
    sets.push_back(set);
  }

  // Reads the sets from begin up to end (the file's end when last). False
  // when the slice cannot be read in place: an error, or a set that does not
  // end exactly at end.
  bool read(const char* name, long begin, long end, bool last) {
    in = std::fopen(name, "r");
    if (!in || std::fseek(in, begin, SEEK_SET) != 0) return false;
    for (;;) {
      int code = 0;
      const int r = scan_record_set(&code);
      if (r < 0) return false;
      if (r == 0) return last;
      keep_set();
      if ((sets.size() & 1023) == 0) {
        done.store(static_cast<long>(sets.size()), std::memory_order_relaxed);
        if (stop->load(std::memory_order_relaxed)) return false;
      }
      if (code == TFS_EOF) return last;
      if (!last) {
        const long at = std::ftell(in);
        if (at < 0 || at > end) return false;
        if (at == end) return true;
      }
    }
  }
};

// Start of the first record that begins at or after offset: just past a
// record separator that is not a blank (after such a character a field
// read always ends, so a set that ends there ends with it). -1 when there is
// none before limit.
long record_start_after(std::FILE* file, const TFSCAN* scan, long offset, long limit) {
  if (std::fseek(file, offset, SEEK_SET) != 0) return -1;
  for (long at = offset; at < limit; ++at) {
    int c = std::getc(file);
    if (c == EOF) return -1;
    const unsigned char cls = scan->cflags[c];
    if ((cls & TFS_CLS_RECORD) && !(cls & TFS_CLS_BLANK)) return at + 1;
  }
  return -1;
}

}  // namespace

bool read_sets_parallel(const char* name, int threads, int* max_count, bool* unit,
                        const ChunkHook& between_chunks) {
  struct stat info;
  if (threads < 2 || stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const long size = static_cast<long>(info.st_size);
  if (size < miner_tuning.parallel_read_min_bytes) return false;
  const long per_slice = miner_tuning.read_slice_min_bytes;
  if (per_slice > 0 && size / per_slice < threads) threads = static_cast<int>(size / per_slice);
  if (threads < 2) return false;
  // Slice boundaries at record starts near equal shares of the file.
  std::vector<long> bounds{0};
  {
    std::FILE* probe = std::fopen(name, "r");
    if (!probe) return false;
    for (int t = 1; t < threads; ++t) {
      long want = static_cast<long>(static_cast<double>(size) * t / threads);
      if (want <= bounds.back()) continue;
      long at = record_start_after(probe, tfscan, want, size);
      if (at > bounds.back() && at < size) bounds.push_back(at);
    }
    std::fclose(probe);
  }
  bounds.push_back(size);
  const int slices = static_cast<int>(bounds.size()) - 1;
  if (slices < 2) return false;

  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<SliceReader>> readers;
  const int seeded = nim_size(nimap);
  for (int s = 0; s < slices; ++s) {
    readers.emplace_back(new SliceReader());
    SliceReader& r = *readers.back();
    r.scan = tfscan;
    r.dflt = dfltapp;
    r.seeded = seeded;
    r.stop = &stop;
    r.map = nim_create(0, 0, nullptr, nullptr);
    if (!r.map) throw std::bad_alloc();
    for (int id = 0; id < seeded; ++id) {
      const ITEMREC* item = static_cast<const ITEMREC*>(nim_data(nimap, id));
      void* data = st_insert(r.map, st_keyof(item), 0, sizeof(ITEMREC));
      if (!data || data == ST_DUPLICATE) throw std::bad_alloc();
      ITEMREC* copy = static_cast<ITEMREC*>(data);
      copy->frequency = 0.0f;
      copy->appearance = item->appearance;
    }
  }
  std::vector<char> ok(slices, 0);
  run_threads(
      slices, stop,
      [&](int s) {
        ok[s] = readers[s]->read(name, bounds[s], bounds[s + 1], s == slices - 1) ? 1 : 0;
      },
      [&] {
        long done = 0;
        for (const auto& r : readers) done += r->done.load(std::memory_order_relaxed);
        return done;
      },
      between_chunks);
  for (char good : ok)
    if (!good) return false;

  // Join: names new to the run in order of first appearance, slice by slice.
  std::vector<std::vector<int>> to_run(slices);
  for (int s = 0; s < slices; ++s) {
    SliceReader& r = *readers[s];
    const int local = nim_size(r.map);
    to_run[s].resize(local);
    for (int id = 0; id < local; ++id) {
      if (id < seeded) {
        to_run[s][id] = id;
        continue;
      }
      const char* key = st_keyof(nim_data(r.map, id));
      ITEMREC* item = static_cast<ITEMREC*>(st_lookup(nimap, key, 0));
      if (!item) {
        void* data = st_insert(nimap, key, 0, sizeof(ITEMREC));
        if (!data || data == ST_DUPLICATE) throw std::bad_alloc();
        item = static_cast<ITEMREC*>(data);
        item->frequency = 0.0f;
        item->appearance = static_cast<unsigned char>(dfltapp);
      }
      to_run[s][id] = item->id;
    }
  }
  // Identifiers of the run, then the frequencies in file order.
  std::vector<ITEMREC*> records(nim_size(nimap));
  for (int id = 0; id < nim_size(nimap); ++id)
    records[id] = static_cast<ITEMREC*>(nim_data(nimap, id));
  std::size_t total = 0;
  for (int s = 0; s < slices; ++s) total += readers[s]->sets.size();
  if (total > static_cast<std::size_t>(INT32_MAX / 8)) throw std::bad_alloc();
  // Translation in the slices' threads, the frequencies in file order on
  // this one, then the normalisation in threads again.
  auto each_slice = [&](auto work) {
    run_threads(
        slices, stop, work, [] { return 0L; }, between_chunks);
  };
  each_slice([&](int s) {
    const std::vector<int>& map = to_run[s];
    for (SETREC* set : readers[s]->sets)
      for (int k = 0; k < set->count; ++k) set->items[k] = map[set->items[k]];
  });
  for (int s = 0; s < slices; ++s)
    for (const SETREC* set : readers[s]->sets)
      for (int k = 0; k < set->count; ++k) records[set->items[k]]->frequency += set->values[k];
  std::vector<int> largest(slices, 0);
  std::vector<char> units(slices, 1);
  each_slice([&](int s) {
    for (SETREC* set : readers[s]->sets) {
      normalize_set(set);
      if (set->count > largest[s]) largest[s] = set->count;
      if (units[s]) units[s] = values_in_unit_interval(set->values, set->count);
    }
  });
  SETREC** all = static_cast<SETREC**>(std::malloc((total > 0 ? total : 1) * sizeof(SETREC*)));
  if (!all) throw std::bad_alloc();
  std::size_t at = 0;
  long records_read = 0;
  for (int s = 0; s < slices; ++s) {
    SliceReader& r = *readers[s];
    if (!r.sets.empty()) std::memcpy(all + at, r.sets.data(), r.sets.size() * sizeof(SETREC*));
    at += r.sets.size();
    r.sets.clear();
    records_read += r.records;
  }
  for (int i = 0; i < isetcnt; ++i) std::free(isets[i]);
  std::free(isets);
  isets = all;
  isetcnt = isetvsz = static_cast<int>(total);
  reccnt = static_cast<int>(records_read);
  *max_count = *std::max_element(largest.begin(), largest.end());
  *unit = std::find(units.begin(), units.end(), 0) == units.end();
  return true;
}

}  // namespace tavex_miner
