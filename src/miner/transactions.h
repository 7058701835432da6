// Transaction input of the rule miner: weighted item sets read through the
// table file scanner, item names mapped to identifiers by the item map, one
// frequency per item, and the store of loaded sets.
//
// A TransactionReader holds all of one reader's state: its scanner, its item
// map, the field buffers, the current set and the store. Nothing is shared
// between readers, so a run's reader and the slice readers of the threaded
// reading (parallel_read.cpp) are instances of the same reader, and two runs
// in one process never see each other's state. The owner creates the scanner
// and the item map (reader.scan, reader.items); the reader releases them with
// everything else in reader_reset and its destructor.
//
// Everything lives in namespace tavex_miner so that no symbol can clash with
// the host process.
#ifndef TAVEX_MINER_TRANSACTIONS_H
#define TAVEX_MINER_TRANSACTIONS_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "miner/scanner.h"
#include "miner/symtab.h"

namespace tavex_miner {

// Error codes of the readers (negative results). The driver's message table
// uses the same numbers.
constexpr int E_NOMEM = -1;     // not enough memory
constexpr int E_FREAD = -3;     // read error
constexpr int E_SETID = -14;    // set identifier missing
constexpr int E_ITEMEXP = -15;  // item missing
constexpr int E_FLDCNT = -17;   // too many fields
constexpr int E_VALEXP = -20;   // value missing after the last item of a record
constexpr int E_FLDLONG = -22;  // a field longer than FIELD_LEN + 1 bytes

// Fields (item names, values, set identifiers) are read whole up to
// FIELD_LEN + 1 = 65535 bytes; a longer one is the error E_FLDLONG naming its
// record, never a name cut short (two long names would merge, or a name
// would end inside a UTF-8 character).
constexpr int BUF_SIZE = 1 << 16;       // size of buf and sid
constexpr int FIELD_LEN = BUF_SIZE - 2;  // len of every field read

// Data block of every entry of the item map (inserted with type 0).
struct ITEMREC {
  int id;                    // identifier, maintained by the map
  float frequency;           // sum of the values read for this item
  unsigned char appearance;  // 0 ignore, 1 body only, 2 head only, 3 both
};

// An item set: count items with a value each. The two arrays follow the
// record in the same allocation (capacity identifiers, then capacity values).
struct SETREC {
  int count;      // number of items
  int* items;     // item identifiers
  float* values;  // value of each item, parallel to items
};

// One reader's state. Fields are read into buf (item names, values, set
// identifiers) and sid (the identifier of the transaction being read); both
// hold BUF_SIZE bytes.
struct TransactionReader {
  TransactionReader();   // throws std::bad_alloc
  ~TransactionReader();  // reader_reset
  TransactionReader(const TransactionReader&) = delete;
  TransactionReader& operator=(const TransactionReader&) = delete;

  TFSCAN* scan = nullptr;    // scanner (std::malloc), created by the owner, released here
  SYMTAB* items = nullptr;   // item map, ITEMREC data blocks; created by the owner
  char* buf;                 // last field read (item name, value or set identifier)
  char* sid;                 // identifier of the transaction being read; "" when none
  int bufsid = -1;           // code of a set identifier read ahead for the next set; -1 none
  SETREC* cis = nullptr;     // current item set, rebuilt by every read
  int cisvsz = 0;            // capacity of cis in items
  SETREC** isets = nullptr;  // loaded item sets, in file order (they lie in set_blocks)
  int isetcnt = 0;           // number of loaded item sets
  int isetvsz = 0;           // capacity of isets
  int reccnt = 0;            // records completed in the file being read
  int dfltapp = 3;           // appearance of items not in the map yet; 0 skips them
  // The stored sets lie one after the other in blocks of at least
  // SET_BLOCK_BYTES (std::malloc), newest first: one allocation per block
  // instead of one per set, and one release.
  struct SetBlock {
    SetBlock* next;
    std::size_t used;  // bytes taken behind the header
    std::size_t size;  // bytes behind the header
  };
  static constexpr std::size_t SET_BLOCK_BYTES = std::size_t(1) << 20;
  SetBlock* set_blocks = nullptr;
  // Items found lately, by a hash of their name (checked against the name):
  // most look-ups of a large file end here instead of in the map's chains.
  // ITEM_SLOTS slots in the storage of buf and sid, valid for the map
  // `cached_map` only (emptied when it changes); reader_reset forgets them.
  struct CachedItem {
    ITEMREC* item;          // null: an empty slot
    const char* name;       // the item's name in the map
    std::uint64_t head[2];  // the field's first 16 bytes, 0 past its end
    std::uint32_t hash;
    int length;  // of the field
  };
  static constexpr int ITEM_SLOTS = 4096;
  CachedItem* item_cache;
  const SYMTAB* cached_map = nullptr;

 private:
  // The item cache, buf and sid: one block allocated with the reader, so
  // that it never lies among the stored sets (a large block freed among a
  // million small ones makes the allocator gather them all first).
  std::unique_ptr<char[]> storage_;
};

// Releases the stored sets and isets: isetcnt and isetvsz become 0.
void release_sets(TransactionReader& reader);

// Hands the blocks of from's stored sets to to, where they are released with
// to's: the sets stay where they are, and from keeps no set (isetcnt 0; its
// isets array stays its own).
void adopt_sets(TransactionReader& to, TransactionReader& from);

// Releases cis, every stored set, isets, the item map and the scanner, and
// sets the state to its start values (buf and sid empty, bufsid -1, counters
// and capacities 0, dfltapp 3, pointers null). Safe to call at any time, any
// number of times.
void reader_reset(TransactionReader& reader);

// New set record with room for capacity items (count 0), or null when memory
// is exhausted. Released with setrec_delete (std::free).
SETREC* setrec_create(int capacity);
void setrec_delete(SETREC* set);

// Value of an item: the longest leading part of text that is a decimal
// floating-point number (sign, digits, point, exponent), 0 when there is none,
// rounded to the nearest float. "nan", "inf" and hexadecimal texts read as 0.
float scan_value(const char* text);

// Reads one item name and its value field from in and appends them to the
// reader's cis (entering a new name with appearance dfltapp, or skipping the
// pair when dfltapp is 0), adding the value to the item's frequency. Result: the
// scanner code of the last field read (0, 1, 2), E_NOMEM, E_FREAD, or
// E_VALEXP when the item ends its record (reccnt then still counts the
// records before it).
int scan_item_value(TransactionReader& reader, TFSIN* in);

// Reads one transaction into the reader's cis (created when null), in the one-set-per-record layout or the set
// identifier layout. 1 when a set was read (possibly empty), 0 at the end of
// the file, or E_NOMEM, E_FREAD, E_SETID, E_ITEMEXP, E_FLDCNT, E_VALEXP.
int scan_item_set(TransactionReader& reader, TFSIN* in, int one_per_record);

// Sorts a set by item identifier and drops repeated identifiers: an item
// listed more than once keeps its largest value (its frequency has counted
// every copy).
void normalize_set(SETREC* set);

// Appends a copy of set to the reader's isets (in its blocks): 0, or E_NOMEM.
int store_set(TransactionReader& reader, const SETREC* set);

}  // namespace tavex_miner

#endif
