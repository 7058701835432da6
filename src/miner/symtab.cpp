// Hashed symbol table with visibility blocks, and its name/identifier map form.
#include "miner/symtab.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace tavex_miner {

// Header of an entry; the data block follows it in the same allocation, then
// the copy of the name.
struct SYMENTRY {
  SYMENTRY* next;    // next entry of the same chain
  const char* name;  // the copy at the end of this allocation
  int type;          // a name exists at most once per type and level
  int level;         // block level at insertion
};

namespace {

// The data block of an entry sits right behind its header (24 bytes on 64-bit
// platforms, so the block stays aligned for pointers and doubles).
inline void* data_of(SYMENTRY* e) {
  return e + 1;
}
inline SYMENTRY* entry_of(const void* data) {
  return const_cast<SYMENTRY*>(static_cast<const SYMENTRY*>(data) - 1);
}

inline unsigned bucket_of(const SYMTAB* tab, const char* name, int type) {
  return tab->hash(name, type) % static_cast<std::uint32_t>(tab->bucket_count);
}

void free_entry(SYMTAB* tab, SYMENTRY* e) {
  if (tab->on_delete) tab->on_delete(data_of(e));
  std::free(e);
  tab->entry_count--;
}

// Sorts a chain by non-increasing level, in place: bottom-up merge of runs of
// doubling length. O(k log k) for a chain of k entries, no allocation.
SYMENTRY* sort_chain(SYMENTRY* list) {
  if (!list || !list->next) return list;
  for (int width = 1;; width *= 2) {
    SYMENTRY* rest = list;
    SYMENTRY* head = nullptr;
    SYMENTRY** tail = &head;
    int merges = 0;
    while (rest) {
      merges++;
      SYMENTRY* a = rest;
      int na = 0;
      while (rest && na < width) rest = rest->next, na++;
      SYMENTRY* b = rest;
      int nb = 0;
      while (rest && nb < width) rest = rest->next, nb++;
      while (na > 0 || nb > 0) {
        SYMENTRY* e;
        if (nb == 0 || (na > 0 && a->level >= b->level)) {
          e = a, a = a->next, na--;
        } else {
          e = b, b = b->next, nb--;
        }
        *tail = e;
        tail = &e->next;
      }
    }
    *tail = nullptr;
    list = head;
    if (merges <= 1) return list;
  }
}

// Grows the bucket array to 2k + 1 buckets (capped at the limit) and rehashes.
// When the larger array cannot be had the table stays as it is.
void grow_buckets(SYMTAB* tab) {
  long long wanted = 2LL * tab->bucket_count + 1;
  int size = wanted > tab->bucket_limit ? tab->bucket_limit : static_cast<int>(wanted);
  SYMENTRY** fresh = static_cast<SYMENTRY**>(std::calloc(size, sizeof(SYMENTRY*)));
  if (!fresh) return;
  SYMENTRY** old = tab->buckets;
  int old_count = tab->bucket_count;
  tab->buckets = fresh;
  tab->bucket_count = size;
  for (int i = 0; i < old_count; i++) {
    for (SYMENTRY* e = old[i]; e;) {
      SYMENTRY* next = e->next;
      unsigned h = bucket_of(tab, e->name, e->type);
      e->next = fresh[h];
      fresh[h] = e;
      e = next;
    }
  }
  std::free(old);
  for (int i = 0; i < size; i++) fresh[i] = sort_chain(fresh[i]);
}

SYMTAB* create(int init, int max, HASHFN* hash, OBJFN* on_delete, int id_capacity) {
  if (init <= 0) init = ST_DFLT_BUCKETS;
  if (max <= 0) max = ST_DFLT_MAXBKT;
  SYMTAB* tab = static_cast<SYMTAB*>(std::malloc(sizeof(SYMTAB)));
  if (!tab) return nullptr;
  tab->buckets = static_cast<SYMENTRY**>(std::calloc(init, sizeof(SYMENTRY*)));
  if (!tab->buckets) {
    std::free(tab);
    return nullptr;
  }
  tab->entry_count = 0;
  tab->block_level = 0;
  tab->bucket_count = init;
  tab->bucket_limit = max;
  tab->hash = hash ? hash : st_strhash;
  tab->on_delete = on_delete;
  tab->id_capacity = id_capacity;
  tab->ids = nullptr;
  return tab;
}

}  // namespace

// Bytes are taken as signed chars, so names with bytes of 128 and above hash
// the same on every platform whatever the signedness of char.
std::uint32_t st_strhash(const char* name, int type) {
  std::uint32_t h = static_cast<std::uint32_t>(type);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++) {
    std::int32_t c = static_cast<std::int32_t>(static_cast<signed char>(*p));
    h = (h ^ (h << 3)) ^ static_cast<std::uint32_t>(c);
  }
  return h;
}

SYMTAB* st_create(int init, int max, HASHFN* hash, OBJFN* on_delete) {
  return create(init, max, hash, on_delete, INT_MAX);
}

SYMTAB* nim_create(int init, int max, HASHFN* hash, OBJFN* on_delete) {
  return create(init, max, hash, on_delete, 0);
}

void st_delete(SYMTAB* tab) {
  if (!tab) return;
  st_remove(tab, nullptr, 0);
  std::free(tab->buckets);
  std::free(tab->ids);
  std::free(tab);
}

// Grows the buckets when the table averages more than four entries a bucket,
// refuses a name and type already present in the current block, and (in a
// map) hands out the next identifier. One allocation per entry; O(1) on
// average apart from the occasional rehash.
void* st_insert(SYMTAB* tab, const char* name, int type, unsigned data_size) {
  if (tab->entry_count / 4 > tab->bucket_count && tab->bucket_count < tab->bucket_limit)
    grow_buckets(tab);
  unsigned h = bucket_of(tab, name, type);
  for (SYMENTRY* e = tab->buckets[h]; e; e = e->next) {
    if (e->type == type && std::strcmp(e->name, name) == 0) {
      if (e->level == tab->block_level) return ST_DUPLICATE;
      break;  // an outer entry: the new one shadows it
    }
  }
  if (tab->id_capacity != INT_MAX && tab->entry_count >= tab->id_capacity) {
    int cap = tab->id_capacity;
    long long grown = cap + (cap <= 256 ? 256LL : cap / 2);
    if (grown >= INT_MAX) grown = INT_MAX - 1;
    if (grown <= cap) return nullptr;
    void** ids = static_cast<void**>(std::realloc(tab->ids, grown * sizeof(void*)));
    if (!ids) return nullptr;
    tab->ids = ids;
    tab->id_capacity = static_cast<int>(grown);
  }
  // A map keeps the identifier in the first int of the block, so its block
  // has room for one whatever the caller asked for.
  std::size_t data_bytes = data_size;
  if (tab->id_capacity != INT_MAX && data_bytes < sizeof(int)) data_bytes = sizeof(int);
  std::size_t name_bytes = std::strlen(name) + 1;
  SYMENTRY* e = static_cast<SYMENTRY*>(std::malloc(sizeof(SYMENTRY) + data_bytes + name_bytes));
  if (!e) return nullptr;
  char* copy = reinterpret_cast<char*>(e + 1) + data_bytes;
  std::memcpy(copy, name, name_bytes);
  e->name = copy;
  e->type = type;
  e->level = tab->block_level;
  e->next = tab->buckets[h];
  tab->buckets[h] = e;
  void* data = data_of(e);
  if (tab->id_capacity != INT_MAX) {
    tab->ids[tab->entry_count] = data;
    *static_cast<int*>(data) = tab->entry_count;
  }
  tab->entry_count++;
  return data;
}

void* st_lookup(SYMTAB* tab, const char* name, int type) {
  unsigned h = bucket_of(tab, name, type);
  for (SYMENTRY* e = tab->buckets[h]; e; e = e->next)
    if (e->type == type && std::strcmp(e->name, name) == 0) return data_of(e);
  return nullptr;
}

int st_remove(SYMTAB* tab, const char* name, int type) {
  if (!name) {
    for (int i = 0; i < tab->bucket_count; i++) {
      for (SYMENTRY* e = tab->buckets[i]; e;) {
        SYMENTRY* next = e->next;
        free_entry(tab, e);
        e = next;
      }
      tab->buckets[i] = nullptr;
    }
    tab->entry_count = 0;
    tab->block_level = 0;
    return 0;
  }
  unsigned h = bucket_of(tab, name, type);
  for (SYMENTRY** link = &tab->buckets[h]; *link; link = &(*link)->next) {
    SYMENTRY* e = *link;
    if (e->type == type && std::strcmp(e->name, name) == 0) {
      *link = e->next;
      free_entry(tab, e);
      return 0;
    }
  }
  return -1;
}

// Chains are ordered by non-increasing level, so the entries of the closing
// block are always at the chain heads. O(buckets + removed entries).
int st_endblk(SYMTAB* tab) {
  if (tab->block_level <= 0) return tab->block_level;
  for (int i = tab->bucket_count - 1; i >= 0; i--) {
    SYMENTRY* e = tab->buckets[i];
    while (e && e->level >= tab->block_level) {
      SYMENTRY* next = e->next;
      free_entry(tab, e);
      e = next;
    }
    tab->buckets[i] = e;
  }
  return --tab->block_level;
}

// Sorts the identifier vector with the pointer sort and rewrites every
// identifier as its new position. O(n log n) comparisons.
void nim_sort(SYMTAB* map, CMPFN* cmp, void* data, int* map_out, int dir) {
  int n = map->entry_count;
  if (!map->ids || n <= 0) return;
  sort(map->ids, n, cmp, data);
  for (int i = 0; i < n; i++) {
    int* id = static_cast<int*>(map->ids[i]);
    if (map_out) {
      if (dir >= 0)
        map_out[*id] = i;
      else
        map_out[i] = *id;
    }
    *id = i;
  }
}

const char* st_keyof(const void* data) {
  return entry_of(data)->name;
}

}  // namespace tavex_miner
