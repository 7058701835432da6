// Table file scanner of the rule miner: splits a character stream into records
// and fields by a per-character class table, and decodes the backslash escapes
// used to name separator characters on the command line.
//
// A TFSCAN holds nothing but its 256 class masks, what a field read derives
// from them, and an optional interrupt hook (no buffer, no file), so one
// scanner serves every read of a run. It is created with tfs_create
// or tfs_dup (std::malloc) and released by the caller with std::free.
//
// Fields are read from a TFSIN: a stream with a large buffer of its own that
// the scanner walks directly, a block of characters at a time, instead of
// asking the stream for every character and putting back the one that
// follows a field. Every read of a stream goes through its TFSIN from the
// first field on, so that nothing is read past the scanner's buffer.
//
// Everything lives in namespace tavex_miner so that no symbol can clash with
// the host process.
#ifndef TAVEX_MINER_SCANNER_H
#define TAVEX_MINER_SCANNER_H

#include <cstdio>

#include "common/host_hooks.h"

namespace tavex_miner {

// Character classes (bits of a mask; a character may carry several).
constexpr int TFS_CLS_RECORD = 1;  // record separator (default: newline)
constexpr int TFS_CLS_FIELD = 2;   // field separator (default: space, tab)
constexpr int TFS_CLS_BLANK = 4;   // blank, skipped around fields (default: space, tab)

// Results of tfs_getfld.
constexpr int TFS_ERR = -1;  // the stream reported a read error
constexpr int TFS_EOF = 0;   // end of input
constexpr int TFS_REC = 1;   // end of record
constexpr int TFS_FLD = 2;   // end of field, more fields follow in this record

struct TFSCAN {
  unsigned char cflags[256];  // class mask of every character, by unsigned code
  // Derived from cflags by every function here that changes them (change the
  // classes only through them): TFS_STOP_SEPARATOR for the record and field
  // separators, TFS_STOP_CR for a carriage return of no class, which a field
  // read looks at with the character after it; and a character that stops
  // both a field and a run of blanks (-1 when there is none), which a field
  // read puts behind the end of its buffer so that its loops need not test
  // for that end.
  unsigned char stops[256];
  int sentinel;
  // Asked for every TFS_CHECK_EVERY characters that one field read takes
  // (when the buffer runs out, and at the end of the read) whether to stop
  // (hooks->interrupted); then tfs_getfld returns
  // TFS_ERR, so that an endless field (/dev/zero) returns. Null at creation;
  // tfs_dup and tfs_copy do not carry it. The host's hooks go only on a
  // scanner read on the calling thread; a worker's scanner gets hooks that
  // ask its stop flag.
  const tavex::HostHooks* hooks;
};

constexpr int TFS_CHECK_EVERY = 1 << 16;
constexpr unsigned char TFS_STOP_SEPARATOR = 1;
constexpr unsigned char TFS_STOP_CR = 2;

// New scanner with the default classes, or null when memory is exhausted.
TFSCAN* tfs_create();

// New scanner with a copy of the table of src, or null when memory is exhausted.
TFSCAN* tfs_dup(const TFSCAN* src);

// Copies all 256 masks of src into dst.
void tfs_copy(TFSCAN* dst, const TFSCAN* src);

// Next character code (0..255) of an escaped string at *cursor, which moves
// past it. -1 at the terminating NUL (the cursor stays there), and again on
// every later call.
int tfs_sgetc(const char** cursor);

// Makes the characters of chars (escapes decoded) the only members of the
// class bit(s) type. -1 when chars is null (nothing changes), otherwise the
// first decoded code, or 0 for an empty string (which empties the class).
int tfs_chars(TFSCAN* tfs, int type, const char* chars);

// Buffered input of the scanner: the characters data[pos .. end) are read
// from the stream and not yet scanned (data holds size + 1 bytes, the last
// for the scanner's sentinel); data[0] lies at offset base of the
// stream (-1 when the stream has no position, a pipe say). The stream stays
// the caller's: tfs_input_delete releases the buffer only.
struct TFSIN {
  std::FILE* file;
  unsigned char* data;  // size + 1 bytes (std::malloc)
  int size;
  int pos;
  int end;
  long base;
  bool drained;  // the stream reported its end (or an error): nothing more to read
};

constexpr int TFS_INPUT_SIZE = 1 << 16;  // the buffer of a TFSIN, unless told otherwise

// New input reading file from its current position through a buffer of size
// bytes (at least 2), or null when memory is exhausted.
TFSIN* tfs_input_create(std::FILE* file, int size = TFS_INPUT_SIZE);
void tfs_input_delete(TFSIN* in);

// Offset in the stream of the next character to scan, or -1 when the stream
// has no position.
inline long tfs_tell(const TFSIN* in) {
  return in->base < 0 ? -1 : in->base + in->pos;
}

// Moves to offset of the stream, dropping what the buffer holds: 0, or -1
// when the stream cannot be positioned.
int tfs_seek(TFSIN* in, long offset);

// Reads one field into buf (always NUL-terminated, blanks around it removed)
// and tells how it ended: TFS_ERR, TFS_EOF, TFS_REC or TFS_FLD. At most len + 1
// characters are stored, the rest of a longer field is read and dropped; buf
// needs len + 2 bytes. *plen (when plen is not null) receives the number of
// characters stored, except when end of input or an error comes before any
// non-blank character (then *plen is not written). *cut (when cut is not
// null) tells whether characters of the field were dropped.
int tfs_getfld(const TFSCAN* tfs, TFSIN* in, char* buf, int len, int* plen, bool* cut = nullptr);

}  // namespace tavex_miner

#endif
