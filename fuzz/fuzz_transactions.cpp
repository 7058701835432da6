// Fuzz target of the table file scanner and the transaction reader.
//
// Input layout: one flag byte, then (when flag 4 is set) three NUL-terminated
// class texts for blanks, field separators and record separators (a text
// starting with byte 1 keeps that class's default), then the file content.
// Flag 1 selects the one-set-per-record layout, flag 2 a known item list with
// dfltapp 0 (unknown items skipped), the bits above 4 the size of the
// scanner's buffer. Every set read is normalised and stored,
// the map is sorted by frequency and the stored sets recoded, as a run does;
// everything is released per input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "miner/transactions.h"

using namespace tavex_miner;

namespace {

// Next NUL-terminated text of the input, or null when the input ends first.
const char* next_text(const std::vector<char>& data, std::size_t* at) {
  std::size_t start = *at;
  while (*at < data.size() && data[*at] != '\0') ++*at;
  if (*at >= data.size()) return nullptr;
  ++*at;
  return data[start] == '\1' ? nullptr : &data[start];
}

int by_frequency(const void* a, const void* b, void*) {
  float x = static_cast<const ITEMREC*>(a)->frequency;
  float y = static_cast<const ITEMREC*>(b)->frequency;
  return (x < y) - (x > y);
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  std::vector<char> data(bytes, bytes + size);
  int flags = static_cast<unsigned char>(data[0]);
  std::size_t at = 1;

  TransactionReader reader;
  reader.scan = tfs_create();
  reader.items = nim_create(0, 0, nullptr, nullptr);
  reader.cis = setrec_create(0);
  if (!reader.scan || !reader.items || !reader.cis) {
    reader_reset(reader);
    return 0;
  }
  if (flags & 4) {
    const char* blanks = next_text(data, &at);
    const char* fields = next_text(data, &at);
    const char* records = next_text(data, &at);
    tfs_chars(reader.scan, TFS_CLS_BLANK, blanks);
    tfs_chars(reader.scan, TFS_CLS_FIELD, fields);
    tfs_chars(reader.scan, TFS_CLS_RECORD, records);
  }
  if (flags & 2) {
    for (const char* name : {"a", "b", "c"}) {
      ITEMREC* item = static_cast<ITEMREC*>(st_insert(reader.items, name, 0, sizeof(ITEMREC)));
      item->frequency = 0;
      item->appearance = 3;
    }
    reader.dfltapp = 0;
  }
  std::size_t length = size > at ? size - at : 0;
  if (length > 0) {
    std::FILE* file = fmemopen(&data[at], length, "r");
    // The flag byte's high bits give a buffer of 2 to 32 bytes, refilled
    // inside fields and line ends; 0 keeps the usual size.
    const int buffer = (flags >> 3) == 0 ? TFS_INPUT_SIZE : (flags >> 3) + 1;
    TFSIN* in = file ? tfs_input_create(file, buffer) : nullptr;
    if (in) {
      int r;
      while ((r = scan_item_set(reader, in, flags & 1)) > 0) {
        check(r == 1);
        normalize_set(reader.cis);
        for (int i = 0; i < reader.cis->count; i++) {
          check(reader.cis->items[i] >= 0 && reader.cis->items[i] < nim_size(reader.items));
          check(i == 0 || reader.cis->items[i - 1] < reader.cis->items[i]);
        }
        if (store_set(reader, reader.cis) != 0) break;
      }
      check(r <= 0 && (r >= E_FLDCNT || r == E_VALEXP));
    }
    tfs_input_delete(in);
    if (file) std::fclose(file);
  }
  int n = nim_size(reader.items);
  std::vector<int> map(n > 0 ? n : 1);
  nim_sort(reader.items, by_frequency, nullptr, map.data(), 1);
  for (int i = 0; i < reader.isetcnt; i++) {
    SETREC* set = reader.isets[i];
    for (int k = 0; k < set->count; k++) set->items[k] = map[set->items[k]];
    ist_sort(set->items, set->values, set->count);
    for (int k = 1; k < set->count; k++) check(set->items[k - 1] < set->items[k]);
  }
  reader_reset(reader);
  return 0;
}
