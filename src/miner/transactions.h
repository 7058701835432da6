// Transaction input of the rule miner: weighted item sets read through the
// table file scanner, item names mapped to identifiers by the item map, one
// frequency per item, and the store of loaded sets.
//
// The state below is process-wide and belongs to one run at a time. A run
// starts and ends with reader_reset() (also after an error), which releases
// everything the state holds, including the scanner and the item map, and
// puts every variable back to its start value, so no run leaves anything
// behind for the next one.
//
// The driver creates the scanner (tfscan) and the item map (nimap) and stores
// them here, because the readers use them; it allocates cis with
// setrec_create(0) before the first read.
//
// Everything lives in namespace tavex_miner so that no symbol can clash with
// the host process.
#ifndef TAVEX_MINER_TRANSACTIONS_H
#define TAVEX_MINER_TRANSACTIONS_H

#include <cstdio>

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

extern char buf[BUF_SIZE];  // last field read (item name, value or set identifier)
extern char sid[BUF_SIZE];  // identifier of the transaction being read; "" when none
extern int bufsid;          // code of a set identifier read ahead for the next set; -1 none
extern SETREC* cis;         // current item set, rebuilt by every read
extern int cisvsz;          // capacity of cis in items
extern SETREC** isets;      // loaded item sets, in file order
extern int isetcnt;         // number of loaded item sets
extern int isetvsz;         // capacity of isets
extern int reccnt;          // records completed in the file being read
extern int dfltapp;         // appearance of items not in the map yet; 0 skips them
extern TFSCAN* tfscan;      // scanner of the run (created by the driver)
extern SYMTAB* nimap;       // item map of the run, ITEMREC data blocks (created by the driver)

// Releases cis, every stored set, isets, the item map and the scanner, and
// sets all the state above to its start values (buf and sid empty, bufsid -1,
// counters and capacities 0, dfltapp 3, pointers null). Safe to call at any
// time, any number of times.
void reader_reset();

// New set record with room for capacity items (count 0), or null when memory
// is exhausted. Released with setrec_delete (std::free).
SETREC* setrec_create(int capacity);
void setrec_delete(SETREC* set);

// Value of an item: the longest leading part of text that is a decimal
// floating-point number (sign, digits, point, exponent), 0 when there is none,
// rounded to the nearest float. "nan", "inf" and hexadecimal texts read as 0.
float scan_value(const char* text);

// Reads one item name and its value field from in and appends them to cis
// (entering a new name with appearance dfltapp, or skipping the pair when
// dfltapp is 0), adding the value to the item's frequency. Result: the
// scanner code of the last field read (0, 1, 2), E_NOMEM, E_FREAD, or
// E_VALEXP when the item ends its record (reccnt then still counts the
// records before it).
int scan_item_value(std::FILE* in);

// Reads one transaction into cis, in the one-set-per-record layout or the set
// identifier layout. 1 when a set was read (possibly empty), 0 at the end of
// the file, or E_NOMEM, E_FREAD, E_SETID, E_ITEMEXP, E_FLDCNT, E_VALEXP.
int scan_item_set(std::FILE* in, int one_per_record);

// Sorts a set by item identifier and drops repeated identifiers: an item
// listed more than once keeps its largest value (its frequency has counted
// every copy).
void normalize_set(SETREC* set);

// Appends a copy of set to isets: 0, or E_NOMEM.
int store_set(const SETREC* set);

}  // namespace tavex_miner

#endif
