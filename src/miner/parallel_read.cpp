// Reading a file of sets, one set per record, by slices in threads.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "miner/parallel.h"
#include "miner/thread_pool.h"

namespace tavex_miner {

namespace {

// One thread's reader of a slice of the file: a reader of its own (the
// one-set-per-record layout) on its own stream. Its scanner has the run's
// classes and asks the run's stop flag within a long field, never the host.
// Identifiers are those of its own item map, which starts as a copy of the
// run's map (the appearance file's items), so only names new to the run get
// identifiers that the join has to translate; the sets are kept as read, not
// normalised, in the slice's identifiers.
struct SliceReader {
  TransactionReader reader;
  std::FILE* file = nullptr;
  TFSIN* in = nullptr;
  std::atomic<bool>* stop = nullptr;
  std::atomic<long> done{0};  // sets read, for the progress hook

  ~SliceReader() {
    tfs_input_delete(in);
    if (file) std::fclose(file);
  }

  // The scanner's question within a long field: whether the run stops.
  static int stopped(void* data) {
    return static_cast<const std::atomic<bool>*>(data)->load(std::memory_order_relaxed) ? 1 : 0;
  }

  // Reads the sets from begin up to end (the file's end when last). False
  // when the slice cannot be read in place: an error, a set that does not
  // end exactly at end, or no memory left (each thread holds a stream, a map
  // and allocation arenas of its own). The file then goes to the one-thread
  // reader, which gives the same result: the run's state is only touched
  // once every slice was read, and the slices are released first.
  bool read(const char* name, long begin, long end, bool last) {
    try {
      return read_slice(name, begin, end, last);
    } catch (const std::bad_alloc&) {
      stop->store(true);  // the other slices need not be read either
      return false;
    }
  }

  bool read_slice(const char* name, long begin, long end, bool last) {
    file = std::fopen(name, "r");
    if (!file) return false;
    in = tfs_input_create(file);
    if (!in) throw std::bad_alloc();
    if (tfs_seek(in, begin) != 0) return false;
    for (;;) {
      const int r = scan_item_set(reader, in, 1);
      if (r < 0) return false;
      if (r == 0) return last;
      if (store_set(reader, reader.cis) != 0) throw std::bad_alloc();
      if ((reader.isetcnt & 1023) == 0) {
        done.store(static_cast<long>(reader.isetcnt), std::memory_order_relaxed);
        if (stop->load(std::memory_order_relaxed)) return false;
      }
      if (!last) {
        const long at = tfs_tell(in);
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

bool read_sets_parallel(TransactionReader& run, const MinerTuning& tuning, const char* name,
                        int threads, int* max_count, bool* unit, const ChunkHook& between_chunks) {
  struct stat info;
  if (threads < 2 || stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const long size = static_cast<long>(info.st_size);
  if (size < tuning.parallel_read_min_bytes) return false;
  const long per_slice = tuning.read_slice_min_bytes;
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
      long at = record_start_after(probe, run.scan, want, size);
      if (at > bounds.back() && at < size) bounds.push_back(at);
    }
    std::fclose(probe);
  }
  bounds.push_back(size);
  const int slices = static_cast<int>(bounds.size()) - 1;
  if (slices < 2) return false;

  std::atomic<bool> stop{false};
  // The slice readers' scanners ask the stop flag, never the host.
  tavex::HostHooks watch_stop;
  watch_stop.interrupted = SliceReader::stopped;
  watch_stop.data = &stop;
  std::vector<std::unique_ptr<SliceReader>> readers;
  const int seeded = nim_size(run.items);
  for (int s = 0; s < slices; ++s) {
    readers.emplace_back(new SliceReader());
    SliceReader& r = *readers.back();
    r.stop = &stop;
    r.reader.dfltapp = run.dfltapp;
    r.reader.scan = tfs_dup(run.scan);
    r.reader.items = nim_create(0, 0, nullptr, nullptr);
    if (!r.reader.scan || !r.reader.items) throw std::bad_alloc();
    r.reader.scan->hooks = &watch_stop;
    for (int id = 0; id < seeded; ++id) {
      const ITEMREC* item = static_cast<const ITEMREC*>(nim_data(run.items, id));
      void* data = st_insert(r.reader.items, st_keyof(item), 0, sizeof(ITEMREC));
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
    const TransactionReader& r = readers[s]->reader;
    const int local = nim_size(r.items);
    to_run[s].resize(local);
    for (int id = 0; id < local; ++id) {
      if (id < seeded) {
        to_run[s][id] = id;
        continue;
      }
      const char* key = st_keyof(nim_data(r.items, id));
      ITEMREC* item = static_cast<ITEMREC*>(st_lookup(run.items, key, 0));
      if (!item) {
        void* data = st_insert(run.items, key, 0, sizeof(ITEMREC));
        if (!data || data == ST_DUPLICATE) throw std::bad_alloc();
        item = static_cast<ITEMREC*>(data);
        item->frequency = 0.0f;
        item->appearance = static_cast<unsigned char>(run.dfltapp);
      }
      to_run[s][id] = item->id;
    }
  }
  // Identifiers of the run, then the frequencies in file order.
  std::vector<ITEMREC*> records(nim_size(run.items));
  for (int id = 0; id < nim_size(run.items); ++id)
    records[id] = static_cast<ITEMREC*>(nim_data(run.items, id));
  // The sets of slice s: sets_of(s)[0 .. count_of(s) - 1].
  auto sets_of = [&](int s) { return readers[s]->reader.isets; };
  auto count_of = [&](int s) { return readers[s]->reader.isetcnt; };
  std::size_t total = 0;
  for (int s = 0; s < slices; ++s) total += static_cast<std::size_t>(count_of(s));
  if (total > static_cast<std::size_t>(INT32_MAX / 8)) throw std::bad_alloc();
  // Translation in the slices' threads, the frequencies in file order on
  // this one, then the normalisation in threads again.
  auto each_slice = [&](auto work) {
    run_threads(
        slices, stop, work, [] { return 0L; }, between_chunks);
  };
  each_slice([&](int s) {
    const std::vector<int>& map = to_run[s];
    for (int i = 0; i < count_of(s); ++i) {
      SETREC* set = sets_of(s)[i];
      for (int k = 0; k < set->count; ++k) set->items[k] = map[set->items[k]];
    }
  });
  for (int s = 0; s < slices; ++s)
    for (int i = 0; i < count_of(s); ++i) {
      const SETREC* set = sets_of(s)[i];
      for (int k = 0; k < set->count; ++k) records[set->items[k]]->frequency += set->values[k];
    }
  std::vector<int> largest(slices, 0);
  std::vector<char> units(slices, 1);
  each_slice([&](int s) {
    for (int i = 0; i < count_of(s); ++i) {
      SETREC* set = sets_of(s)[i];
      normalize_set(set);
      if (set->count > largest[s]) largest[s] = set->count;
      if (units[s]) units[s] = values_in_unit_interval(set->values, set->count);
    }
  });
  SETREC** all = static_cast<SETREC**>(std::malloc((total > 0 ? total : 1) * sizeof(SETREC*)));
  if (!all) throw std::bad_alloc();
  std::size_t at = 0;
  long records_read = 0;
  release_sets(run);
  for (int s = 0; s < slices; ++s) {
    TransactionReader& r = readers[s]->reader;
    if (r.isetcnt > 0) std::memcpy(all + at, r.isets, r.isetcnt * sizeof(SETREC*));
    at += static_cast<std::size_t>(r.isetcnt);
    records_read += r.reccnt;
    adopt_sets(run, r);  // the sets now belong to the run
  }
  run.isets = all;
  run.isetcnt = run.isetvsz = static_cast<int>(total);
  run.reccnt = static_cast<int>(records_read);
  *max_count = *std::max_element(largest.begin(), largest.end());
  *unit = std::find(units.begin(), units.end(), 0) == units.end();
  return true;
}

}  // namespace tavex_miner
