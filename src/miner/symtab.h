// Hashed symbol table of the rule miner, and its name/identifier map form.
//
// An entry is one allocation holding its header, the caller's data block and a
// copy of its name; every operation hands out the address of the data block.
// A map (nim_create) also numbers its entries 0, 1, 2, ... in insertion order:
// the first int of every data block is the entry's identifier, and nim_data
// gives the data block of an identifier back. The plain form keeps no
// identifier vector but supports nested visibility blocks (st_endblk).
//
// Ownership: the creator owns the table and releases it with st_delete, which
// frees every entry (after calling on_delete on its data block, when set).
//
// Everything lives in namespace tavex_miner so that no symbol can clash with
// the host process.
#ifndef TAVEX_MINER_SYMTAB_H
#define TAVEX_MINER_SYMTAB_H

#include <cstdint>

#include "miner/sorting.h"

namespace tavex_miner {

typedef std::uint32_t HASHFN(const char* name, int type);
typedef void OBJFN(void* data);

// Result of st_insert for a name and type already present in the current
// block: the pointer with all bits set. Test for it before using the result.
inline void* const ST_DUPLICATE = reinterpret_cast<void*>(~std::uintptr_t(0));

constexpr int ST_DFLT_BUCKETS = 1023;    // initial buckets when init <= 0
constexpr int ST_DFLT_MAXBKT = 1048575;  // bucket limit when max <= 0

struct SYMENTRY;  // header of an entry, private to symtab.cpp

struct SYMTAB {
  int entry_count;     // number of entries
  int block_level;     // current visibility block (0 = outermost); open one with ++block_level
  int bucket_count;    // current number of hash buckets
  int bucket_limit;    // the table never grows beyond this many buckets
  HASHFN* hash;        // hash of (name, type)
  OBJFN* on_delete;    // called on a data block before its entry is freed; may be null
  SYMENTRY** buckets;  // bucket_count chain heads
  int id_capacity;     // slots of ids; INT32_MAX for a plain table (no vector)
  void** ids;          // map form: ids[k] is the data block of identifier k
};

// Default hash: h = type; h = (h ^ (h << 3)) ^ c for every byte c of the name
// taken as a signed char, all modulo 2^32 ("abc", 0 gives 6960).
std::uint32_t st_strhash(const char* name, int type);

// New plain table, or null when memory is exhausted. init <= 0 means 1023
// buckets, max <= 0 means 1048575; a null hash selects st_strhash.
SYMTAB* st_create(int init, int max, HASHFN* hash, OBJFN* on_delete);

// The same in map form (identifier vector enabled, capacity 0).
SYMTAB* nim_create(int init, int max, HASHFN* hash, OBJFN* on_delete);

// Removes every entry (on_delete on each) and frees the table. Null is ignored.
void st_delete(SYMTAB* tab);

// New entry for name and type in the current block: its data block of
// data_size bytes (uninitialised, except a map's identifier), ST_DUPLICATE when
// name and type exist in the current block already, null when memory is
// exhausted (the table is then unchanged).
void* st_insert(SYMTAB* tab, const char* name, int type, unsigned data_size);

// Data block of the innermost visible entry with this name and type, or null.
void* st_lookup(SYMTAB* tab, const char* name, int type);

// Removes the innermost entry with this name and type: 0, or -1 when there is
// none. A null name removes every entry and resets entry_count and block_level
// to 0. The identifier vector of a map is not touched.
int st_remove(SYMTAB* tab, const char* name, int type);

// Closes the current block (removing its entries) and returns the new block
// level; at level 0 nothing happens.
int st_endblk(SYMTAB* tab);

// Sorts the identifier vector of a map by cmp on the data blocks and
// renumbers: identifier = new position. map_out (null, or entry_count ints)
// receives map_out[old] = new for dir >= 0, map_out[new] = old for dir < 0.
void nim_sort(SYMTAB* map, CMPFN* cmp, void* data, int* map_out, int dir);

// Number of entries of a map.
inline int nim_size(const SYMTAB* map) {
  return map->entry_count;
}

// Data block of identifier id (0 <= id < nim_size) of a map.
inline void* nim_data(const SYMTAB* map, int id) {
  return map->ids[id];
}

// Name of the entry that owns the data block data.
const char* st_keyof(const void* data);

}  // namespace tavex_miner

#endif
