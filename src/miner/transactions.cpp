// Transaction input: weighted item sets from a table file, and their store.
#include "miner/transactions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace tavex_miner {

TransactionReader::TransactionReader()
    : storage_(new char[ITEM_SLOTS * sizeof(CachedItem) + 2 * BUF_SIZE]) {
  item_cache = reinterpret_cast<CachedItem*>(storage_.get());
  buf = storage_.get() + ITEM_SLOTS * sizeof(CachedItem);
  sid = buf + BUF_SIZE;
  buf[0] = sid[0] = '\0';
}

TransactionReader::~TransactionReader() {
  reader_reset(*this);
}

namespace {

// Next capacity of a growing array: 256 more slots while it holds at most
// 256, then half as many again. -1 when that no longer fits an int.
int grown_capacity(int cap) {
  long long next = cap + (cap <= 256 ? 256LL : cap / 2);
  return next > INT32_MAX / 8 ? -1 : static_cast<int>(next);
}

// Bytes of a set record with room for cap items.
inline std::size_t setrec_bytes(int cap) {
  return sizeof(SETREC) + static_cast<std::size_t>(cap) * (sizeof(int) + sizeof(float));
}

inline void setrec_bind(SETREC* set, int cap) {
  set->items = reinterpret_cast<int*>(set + 1);
  set->values = reinterpret_cast<float*>(set->items + cap);
}

// Makes room in cis for one more item, keeping the items and values read.
bool grow_cis(TransactionReader& r) {
  int cap = grown_capacity(r.cisvsz);
  if (cap < 0) return false;
  int count = r.cis ? r.cis->count : 0;
  SETREC* set = static_cast<SETREC*>(std::realloc(r.cis, setrec_bytes(cap)));
  if (!set) return false;
  int* items = reinterpret_cast<int*>(set + 1);
  // The values sat behind the old capacity's identifiers; move them up.
  if (count > 0) std::memmove(items + cap, items + r.cisvsz, count * sizeof(float));
  setrec_bind(set, cap);
  set->count = count;
  r.cis = set;
  r.cisvsz = cap;
  return true;
}

constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a field, counting a completed record; a stream error becomes E_FREAD,
// a field too long for buf E_FLDLONG in the field's own record.
// *length (when given) receives the number of characters stored in buf.
inline int read_field(TransactionReader& r, TFSIN* in, int* length = nullptr) {
  bool cut = false;
  int d = tfs_getfld(r.scan, in, r.buf, FIELD_LEN, length, &cut);
  if (d < 0) return E_FREAD;
  if (cut) return E_FLDLONG;
  if (d == TFS_REC) r.reccnt++;
  return d;
}

}  // namespace

void release_sets(TransactionReader& r) {
  std::free(r.isets);
  r.isets = nullptr;
  r.isetcnt = r.isetvsz = 0;
  while (r.set_blocks) {
    TransactionReader::SetBlock* next = r.set_blocks->next;
    std::free(r.set_blocks);
    r.set_blocks = next;
  }
}

void adopt_sets(TransactionReader& to, TransactionReader& from) {
  if (from.set_blocks) {
    TransactionReader::SetBlock* last = from.set_blocks;
    while (last->next) last = last->next;
    last->next = to.set_blocks;
    to.set_blocks = from.set_blocks;
    from.set_blocks = nullptr;
  }
  from.isetcnt = 0;
}

void reader_reset(TransactionReader& r) {
  r.cached_map = nullptr;
  release_sets(r);
  std::free(r.cis);
  r.cis = nullptr;
  r.cisvsz = 0;
  st_delete(r.items);
  r.items = nullptr;
  std::free(r.scan);
  r.scan = nullptr;
  r.buf[0] = r.sid[0] = '\0';
  r.bufsid = -1;
  r.reccnt = 0;
  r.dfltapp = 3;
}

SETREC* setrec_create(int capacity) {
  if (capacity < 0) capacity = 0;
  SETREC* set = static_cast<SETREC*>(std::malloc(setrec_bytes(capacity)));
  if (!set) return nullptr;
  set->count = 0;
  setrec_bind(set, capacity);
  return set;
}

void setrec_delete(SETREC* set) {
  std::free(set);
}

// The decimal prefix is found by hand, so "nan", "inf" and "0x1p3" give 0 (or
// the "0" before the x) where strtod would read them. Prefixes of at most 15
// significant digits with a decimal exponent within 22 are computed as one
// exact integer times or divided by an exact power of ten, which is correctly
// rounded, the same as strtod; longer ones go to strtod. The double is then
// rounded to float.
float scan_value(const char* text) {
  if (text[0] == '1' && text[1] == '\0') return 1.0f;  // the value of a plain presence
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  std::uint64_t mantissa = 0;
  int ndigits = 0, exp10 = 0;
  bool any = false, exact = true;
  for (; is_digit(*p); p++) {
    any = true;
    int d = *p - '0';
    if (mantissa == 0 && d == 0) continue;
    if (ndigits < 15) {
      mantissa = mantissa * 10 + d;
      ndigits++;
    } else {
      exact = false;
    }
  }
  if (*p == '.') {
    for (p++; is_digit(*p); p++) {
      any = true;
      int d = *p - '0';
      if (mantissa == 0 && d == 0) {
        exp10--;
        continue;
      }
      if (ndigits < 15) {
        mantissa = mantissa * 10 + d;
        ndigits++;
        exp10--;
      } else {
        exact = false;
      }
    }
  }
  if (!any) return 0.0f;
  const char* end = p;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool eneg = false;
    if (*q == '+' || *q == '-') eneg = (*q++ == '-');
    if (is_digit(*q)) {
      int e = 0;
      for (; is_digit(*q); q++)
        if (e < 100000) e = e * 10 + (*q - '0');
      exp10 += eneg ? -e : e;
      end = q;
    }
  }
  double value;
  if (mantissa == 0) {
    value = 0.0;
  } else if (exact && exp10 >= -22 && exp10 <= 22) {
    double m = static_cast<double>(mantissa);
    value = exp10 < 0 ? m / POW10[-exp10] : m * POW10[exp10];
  } else {
    std::size_t n = static_cast<std::size_t>(end - text);
    char local[320];
    if (n < sizeof(local)) {
      std::memcpy(local, text, n);
      local[n] = '\0';
      return static_cast<float>(std::strtod(local, nullptr));
    }
    return static_cast<float>(std::strtod(std::string(text, n).c_str(), nullptr));
  }
  return static_cast<float>(negative ? -value : value);
}

namespace {

// Whether the first n bytes of a and b agree: names are short, so a loop
// beats a call of memcmp.
inline bool same_text(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// The 8 bytes of text from at, as a number (at + 8 may lie past the text's
// end, inside its buffer); the bytes from the text's length on count as 0.
inline std::uint64_t word_at(const char* text, int at, int length) {
  std::uint64_t w;
  std::memcpy(&w, text + at, sizeof w);
  const int kept = length - at;
  if (kept >= 8) return w;
  if (kept <= 0) return 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return w & ~(~std::uint64_t(0) >> (8 * kept));
#else
  return w & ~(~std::uint64_t(0) << (8 * kept));
#endif
}

// The item of the field in buf, of length characters, through the reader's
// cache, or null when the map does not hold it. A slot keeps the field's
// first 16 bytes as two numbers, so that most names are told apart and
// matched without reading them byte by byte; longer names are compared
// with the map's name from there on. Entries of the map never move while it
// lives, so a cached record stays valid; a name that is not in the cache is
// looked up in the map and takes the first of its slots. A field holding
// a NUL stands for the name before it: it is cached only when it is at most
// 16 bytes long, matched on all its bytes.
ITEMREC* cached_item(TransactionReader& r, const char* name, int length) {
  constexpr std::uint32_t SLOTS = TransactionReader::ITEM_SLOTS;
  if (r.cached_map != r.items) {
    for (std::uint32_t i = 0; i < SLOTS; i++) r.item_cache[i] = {nullptr, nullptr, {0, 0}, 0, 0};
    r.cached_map = r.items;
  }
  const std::uint64_t w0 = word_at(name, 0, length), w1 = word_at(name, 8, length);
  std::uint64_t mix = (w0 ^ (w1 * 0x9e3779b97f4a7c15u) ^ static_cast<std::uint64_t>(length)) *
                      0xff51afd7ed558ccdu;
  if (length > 16) mix = (mix ^ word_at(name, length - 8, length)) * 0xc4ceb9fe1a85ec53u;
  // The top bits of the product, which every bit of the name reaches, pick
  // the slots (low bits see only the name's first bytes).
  const std::uint32_t h = static_cast<std::uint32_t>(mix >> 32);
  static_assert(SLOTS == 4096, "the slot is taken from the hash's top 12 bits");
  // Two slots per hash, the one found last first: two names of one hash
  // that alternate both stay.
  TransactionReader::CachedItem* slot = r.item_cache + ((h >> 20) & (SLOTS - 2));
  for (int way = 0; way < 2; way++) {
    const TransactionReader::CachedItem& c = slot[way];
    if (c.item && c.hash == h && c.length == length && c.head[0] == w0 && c.head[1] == w1 &&
        (length <= 16 || same_text(c.name + 16, name + 16, length - 16))) {
      if (way == 1) std::swap(slot[0], slot[1]);
      return slot[0].item;
    }
  }
  ITEMREC* item = static_cast<ITEMREC*>(st_lookup(r.items, name, 0));
  if (item && (length <= 16 || std::strlen(name) == static_cast<std::size_t>(length))) {
    slot[1] = slot[0];
    slot[0] = {item, st_keyof(item), {w0, w1}, h, length};
  }
  return item;
}

}  // namespace

// One item and its value. An item that ends its record has no value: that is
// E_VALEXP in the item's record, never the first field of the next record.
// Cost: two field reads, one map look-up; nothing is allocated unless the
// item is new or cis is full.
int scan_item_value(TransactionReader& r, TFSIN* in) {
  int length = 0;
  int d = read_field(r, in, &length);
  if (d < 0 || r.buf[0] == '\0') return d;
  if (d != TFS_FLD) {
    if (d == TFS_REC) r.reccnt--;  // the error belongs to the record just ended
    return E_VALEXP;
  }
  ITEMREC* item = cached_item(r, r.buf, length);
  if (!item) {
    if (r.dfltapp == 0) return read_field(r, in);  // unknown items are skipped with their value
    void* data = st_insert(r.items, r.buf, 0, sizeof(ITEMREC));
    if (!data || data == ST_DUPLICATE) return E_NOMEM;
    item = static_cast<ITEMREC*>(data);
    item->frequency = 0.0f;
    item->appearance = static_cast<unsigned char>(r.dfltapp);
  }
  d = read_field(r, in);
  if (d < 0) return d;
  float value = scan_value(r.buf);
  item->frequency += value;
  if (!r.cis || r.cis->count >= r.cisvsz) {
    if (!grow_cis(r)) return E_NOMEM;
  }
  r.cis->items[r.cis->count] = item->id;
  r.cis->values[r.cis->count] = value;
  r.cis->count++;
  return d;
}

namespace {

// One set per record: item, value, item, value, ... up to the record's end.
// An empty field where an item is wanted is E_ITEMEXP, also at the start of a
// record: returning its scanner code there would split the record into an
// empty set and a second set made of the rest.
// A last record without newline whose items were all skipped (dfltapp 0) is
// still an empty set, as it is when a newline ends it.
int scan_record_set(TransactionReader& r, TFSIN* in) {
  int d;
  bool content = false;  // the record held a field
  do {
    d = scan_item_value(r, in);
    if (d < 0) return d;
    if (r.buf[0] != '\0') content = true;
  } while (d == TFS_FLD && r.buf[0] != '\0');
  if (d == TFS_FLD) return E_ITEMEXP;  // an empty field followed by more fields
  if (r.cis->count <= 0) return (d == TFS_EOF && content) ? 1 : d;  // empty record, end of file
  return r.buf[0] != '\0' ? 1 : E_ITEMEXP;
}

// Set identifier layout: records "set item value" (or "set" alone), joined
// while consecutive records carry the same identifier. The identifier that
// ends a set is kept in sid with its code in bufsid for the next call. Once
// an identifier is taken the set exists, even when all its items are skipped
// (dfltapp 0), so that it counts at the end of the file as anywhere else.
int scan_keyed_set(TransactionReader& r, TFSIN* in) {
  bool seen = false;      // a record of this set has been read
  bool has_item = false;  // the identifier just taken is followed by an item
  int d;
  if (r.bufsid < 0) {
    r.sid[0] = '\0';
  } else {
    has_item = (r.bufsid == TFS_FLD);
    seen = true;
    r.bufsid = -1;
  }
  for (;;) {
    if (!has_item) {
      do {  // the next set identifier, skipping empty records
        d = read_field(r, in);
        if (d < 0) return d;
      } while (r.buf[0] == '\0' && d == TFS_REC);
      if (r.buf[0] == '\0') {
        if (d == TFS_FLD) return E_SETID;
        return (r.cis->count > 0 || seen) ? 1 : 0;  // end of file
      }
      if (r.sid[0] != '\0' && std::strcmp(r.buf, r.sid) != 0) {
        std::strcpy(r.sid, r.buf);  // the next set starts here
        r.bufsid = d;
        return 1;
      }
      if (r.sid[0] == '\0') std::strcpy(r.sid, r.buf);
      seen = true;
      if (d != TFS_FLD) continue;
    }
    has_item = false;
    d = scan_item_value(r, in);
    if (d < 0) return d;
    if (r.buf[0] == '\0') return E_ITEMEXP;
    if (d == TFS_FLD) return E_FLDCNT;
  }
}

}  // namespace

int scan_item_set(TransactionReader& r, TFSIN* in, int one_per_record) {
  if (!r.cis) {
    r.cis = setrec_create(0);
    if (!r.cis) return E_NOMEM;
    r.cisvsz = 0;
  }
  r.cis->count = 0;
  return one_per_record ? scan_record_set(r, in) : scan_keyed_set(r, in);
}

namespace {

// Places of the n identifiers of keys (padded to WIDTH with the largest
// int) in ascending order: each goes to the number of smaller ones. A fixed
// number of comparisons without a branch, which the compiler runs in vector
// registers. Equal identifiers show as a place taken twice: false.
template <int WIDTH>
bool place_all(const int* keys, const int* items, const float* values, int n, int* out_items,
               float* out_values) {
  std::uint32_t taken = 0;
  for (int i = 0; i < n; i++) {
    const int x = items[i];
    int place = 0;
    for (int j = 0; j < WIDTH; j++) place += keys[j] < x;
    out_items[place] = x;
    out_values[place] = values[i];
    taken |= 1u << place;
  }
  return taken == (n == 32 ? ~0u : (1u << n) - 1);
}

// Sorts a short set when its identifiers are distinct, the common case,
// where every sort gives the same order. False, with the set untouched, for a
// long set or one that repeats an identifier: ist_sort then decides which
// copy comes first (which matters for the value kept when the copies' values
// are NaN or zeros of both signs). Every item goes straight to its place
// (place_all), which beats the mispredicted branches of a comparison sort on
// the few items of a transaction.
bool sort_distinct(int* items, float* values, int n) {
  constexpr int SHORT = 32;
  if (n > SHORT) return false;
  int i = 1;
  while (i < n && items[i - 1] < items[i]) i++;
  if (i == n) return true;  // ascending already
  int keys[SHORT];
  const int width = n <= 8 ? 8 : n <= 16 ? 16 : SHORT;
  std::memcpy(keys, items, static_cast<std::size_t>(n) * sizeof(int));
  for (i = n; i < width; i++) keys[i] = INT32_MAX;  // never smaller than an identifier
  int sorted_items[SHORT];
  float sorted_values[SHORT];
  const bool distinct =
      width == 8    ? place_all<8>(keys, items, values, n, sorted_items, sorted_values)
      : width == 16 ? place_all<16>(keys, items, values, n, sorted_items, sorted_values)
                    : place_all<SHORT>(keys, items, values, n, sorted_items, sorted_values);
  if (!distinct) return false;
  std::memcpy(items, sorted_items, static_cast<std::size_t>(n) * sizeof(int));
  std::memcpy(values, sorted_values, static_cast<std::size_t>(n) * sizeof(float));
  return true;
}

}  // namespace

// ist_sort (or its result by insertion, for a short set of distinct
// identifiers), then one pass that keeps one copy of every run of equal
// identifiers: the one with the largest value. The sort is not stable, so
// which copy comes first depends on the identifiers (and they change when the
// items are sorted by frequency); the largest value does not. O(n log n).
void normalize_set(SETREC* set) {
  int n = set->count;
  if (n < 2) return;
  if (sort_distinct(set->items, set->values, n)) return;
  ist_sort(set->items, set->values, n);
  int k = 0;
  for (int i = 1; i < n; i++) {
    if (set->items[i] == set->items[k]) {
      if (set->values[i] > set->values[k]) set->values[k] = set->values[i];
      continue;
    }
    k++;
    set->items[k] = set->items[i];
    set->values[k] = set->values[i];
  }
  set->count = k + 1;
}

// Room for exactly count items per stored set, taken from the newest block
// (a new one when it is full); isets grows by the usual steps. Amortised
// O(count).
int store_set(TransactionReader& r, const SETREC* set) {
  if (r.isetcnt >= r.isetvsz) {
    int cap = grown_capacity(r.isetvsz);
    if (cap < 0) return E_NOMEM;
    SETREC** grown = static_cast<SETREC**>(std::realloc(r.isets, cap * sizeof(SETREC*)));
    if (!grown) return E_NOMEM;
    r.isets = grown;
    r.isetvsz = cap;
  }
  int n = set->count > 0 ? set->count : 0;
  constexpr std::size_t ALIGN = alignof(SETREC);
  const std::size_t need = (setrec_bytes(n) + ALIGN - 1) / ALIGN * ALIGN;
  TransactionReader::SetBlock* block = r.set_blocks;
  if (!block || block->size - block->used < need) {
    const std::size_t size = need > TransactionReader::SET_BLOCK_BYTES ? need : TransactionReader::SET_BLOCK_BYTES;
    block = static_cast<TransactionReader::SetBlock*>(std::malloc(sizeof(TransactionReader::SetBlock) + size));
    if (!block) return E_NOMEM;
    block->next = r.set_blocks;
    block->used = 0;
    block->size = size;
    r.set_blocks = block;
  }
  static_assert(sizeof(TransactionReader::SetBlock) % ALIGN == 0, "sets follow the header aligned");
  SETREC* copy = reinterpret_cast<SETREC*>(reinterpret_cast<char*>(block + 1) + block->used);
  block->used += need;
  setrec_bind(copy, n);
  copy->count = n;
  if (n > 0) {
    std::memcpy(copy->items, set->items, n * sizeof(int));
    std::memcpy(copy->values, set->values, n * sizeof(float));
  }
  r.isets[r.isetcnt++] = copy;
  return 0;
}

}  // namespace tavex_miner
