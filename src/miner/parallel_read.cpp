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

// One thread's reader of a slice of the file: the same steps as the
// sequential one-set-per-record reader, on its own stream, name map, field
// buffer and sets. Identifiers are those of its own map, which starts as a
// copy of the run's map (the appearance file's items), so only names new to
// the run get identifiers that the join has to translate.
struct SliceReader {
  TFSCAN* scan = nullptr;  // the run's classes; asks the stop flag, never the host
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
    std::free(scan);
  }

  // The scanner's question within a long field: whether the run stops.
  static int stopped(void* data) {
    return static_cast<const std::atomic<bool>*>(data)->load(std::memory_order_relaxed) ? 1 : 0;
  }

  int read_field() {
    bool cut = false;
    int d = tfs_getfld(scan, in, buf, FIELD_LEN, nullptr, &cut);
    if (d < 0) return E_FREAD;
    if (cut) return E_FLDLONG;  // the sequential reader names the record
    if (d == TFS_REC) records++;
    return d;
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
    r.scan = tfs_dup(tfscan);
    if (!r.scan) throw std::bad_alloc();
    r.scan->interrupted = SliceReader::stopped;
    r.scan->interrupt_data = &stop;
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
