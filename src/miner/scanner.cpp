// Table file scanner: class table, escape decoding and field reading.
#include "miner/scanner.h"

#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

// Per-character reads go straight to the stream's buffer, without the
// stream's lock: each stream is read by one thread only (a slice reader
// opens its own), and reading is where large inputs spend their time.
#if defined(_WIN32)
#define TFS_GETC(f) std::getc(f)
#else
#define TFS_GETC(f) getc_unlocked(f)
#endif

namespace tavex_miner {

namespace {

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void set_defaults(TFSCAN* tfs) {
  std::memset(tfs->cflags, 0, sizeof(tfs->cflags));
  tfs->cflags[10] = TFS_CLS_RECORD;
  tfs->cflags[9] = TFS_CLS_FIELD | TFS_CLS_BLANK;
  tfs->cflags[32] = TFS_CLS_FIELD | TFS_CLS_BLANK;
}

// Counts one character; every TFS_CHECK_EVERY of them asks the hook.
inline bool stop_asked(const TFSCAN* tfs, int& countdown) {
  if (--countdown > 0) return false;
  countdown = TFS_CHECK_EVERY;
  return tavex::StopAsked(tfs->hooks);
}

// Result at the end of the stream: a read error, or the plain end of input.
inline int end_code(std::FILE* file) {
  return std::ferror(file) ? TFS_ERR : TFS_EOF;
}

// A carriage return that has no class of its own and comes right before a
// record separator is part of the line end (files from Windows editors or
// checked out with CRLF line ends): the separator is read in its place. Any
// other carriage return is an ordinary character.
inline int line_end(const unsigned char* cls, std::FILE* file, int c) {
  if (c != '\r' || cls[static_cast<unsigned char>('\r')] != 0) return c;
  const int next = TFS_GETC(file);
  if (next != EOF && (cls[next] & TFS_CLS_RECORD)) return next;
  if (next != EOF) std::ungetc(next, file);
  return c;
}

}  // namespace

std::FILE* tfs_own_stream(std::FILE* file) {
#if defined(__GLIBC__)
  // ungetc, once per field, otherwise takes the stream's lock every time.
  if (file) __fsetlocking(file, FSETLOCKING_BYCALLER);
#endif
  return file;
}

// A scanner with newline as record separator and space and tab as field
// separators and blanks. Cost: one allocation of 256 bytes.
TFSCAN* tfs_create() {
  TFSCAN* tfs = static_cast<TFSCAN*>(std::malloc(sizeof(TFSCAN)));
  if (!tfs) return nullptr;
  set_defaults(tfs);
  tfs->hooks = nullptr;
  return tfs;
}

// A copy of another scanner's whole table.
TFSCAN* tfs_dup(const TFSCAN* src) {
  TFSCAN* tfs = static_cast<TFSCAN*>(std::malloc(sizeof(TFSCAN)));
  if (!tfs) return nullptr;
  tfs_copy(tfs, src);
  tfs->hooks = nullptr;
  return tfs;
}

void tfs_copy(TFSCAN* dst, const TFSCAN* src) {
  std::memmove(dst->cflags, src->cflags, sizeof(dst->cflags));
}

// One decoded character of an escaped string. Octal escapes take up to three
// digits (values above 255 keep their low six bits plus 192), hexadecimal
// ones up to two; a backslash before NUL stands for itself, and before any
// other character for that character. The cursor never passes the NUL.
int tfs_sgetc(const char** cursor) {
  const char*& escape_cursor = *cursor;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(escape_cursor);
  int c = *p;
  if (c == '\0') return -1;
  p++;
  if (c != '\\') {
    escape_cursor = reinterpret_cast<const char*>(p);
    return c;
  }
  c = *p;
  switch (c) {
    case '\0':  // lone backslash at the end: the cursor stays on the NUL
      escape_cursor = reinterpret_cast<const char*>(p);
      return '\\';
    case 'a':
      c = 7;
      break;
    case 'b':
      c = 8;
      break;
    case 'f':
      c = 12;
      break;
    case 'n':
      c = 10;
      break;
    case 'r':
      c = 13;
      break;
    case 't':
      c = 9;
      break;
    case 'v':
      c = 11;
      break;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      int value = c - '0';
      p++;
      for (int digits = 1; digits < 3 && *p >= '0' && *p <= '7'; digits++, p++)
        value = value * 8 + (*p - '0');
      escape_cursor = reinterpret_cast<const char*>(p);
      return value > 255 ? (value & 63) + 192 : value;
    }
    case 'x': {
      p++;
      int d = hex_digit(*p);
      if (d < 0) {  // no digit: the letter x itself, cursor on the next character
        escape_cursor = reinterpret_cast<const char*>(p);
        return 'x';
      }
      int value = d;
      p++;
      d = hex_digit(*p);
      if (d >= 0) {
        value = value * 16 + d;
        p++;
      }
      escape_cursor = reinterpret_cast<const char*>(p);
      return value;
    }
    default:
      break;  // any other character stands for itself
  }
  escape_cursor = reinterpret_cast<const char*>(p + 1);
  return c;
}

// Clears the class bits type everywhere, then sets them for every decoded
// character of chars. Cost: 256 + strlen(chars).
int tfs_chars(TFSCAN* tfs, int type, const char* chars) {
  if (!chars) return -1;
  unsigned char clear = static_cast<unsigned char>(~type);
  for (int i = 0; i < 256; i++) tfs->cflags[i] &= clear;
  const char* cursor = chars;
  int first = tfs_sgetc(&cursor);
  for (int c = first; c >= 0; c = tfs_sgetc(&cursor))
    tfs->cflags[c] |= static_cast<unsigned char>(type);
  return first < 0 ? 0 : first;
}

// One field: leading blanks skipped, characters up to the next separator
// stored while the budget len lasts (at most len + 1; the rest is dropped),
// trailing blanks trimmed. After a separator that is also a blank (space and
// tab by default) the following blanks are skipped too, so that a run of them
// counts as one separator and blanks before a line end do not make an empty
// field. Cost: one table look-up per character read; nothing is allocated.
int tfs_getfld(const TFSCAN* tfs, std::FILE* file, char* buf, int len, int* plen, bool* cut) {
  const unsigned char* cls = tfs->cflags;
  buf[0] = '\0';
  if (cut) *cut = false;
  int countdown = TFS_CHECK_EVERY;
  int c;
  do {  // leading blanks
    c = TFS_GETC(file);
    if (c == EOF) return end_code(file);
    c = line_end(cls, file, c);
    if (stop_asked(tfs, countdown)) return TFS_ERR;
  } while (cls[c] & TFS_CLS_BLANK);

  if (cls[c] & (TFS_CLS_RECORD | TFS_CLS_FIELD)) {  // empty field
    if (plen) *plen = 0;
    return (cls[c] & TFS_CLS_FIELD) ? TFS_FLD : TFS_REC;
  }

  char* p = buf;
  int budget = len;
  for (;;) {
    if (budget >= 0) {
      *p++ = static_cast<char>(c);
      budget--;
    } else if (cut) {
      *cut = true;
    }
    c = TFS_GETC(file);
    if (c == EOF) break;
    c = line_end(cls, file, c);
    if (cls[c] & (TFS_CLS_RECORD | TFS_CLS_FIELD)) break;
    if (stop_asked(tfs, countdown)) return TFS_ERR;
  }
  while (p > buf && (cls[static_cast<unsigned char>(p[-1])] & TFS_CLS_BLANK)) p--;
  *p = '\0';
  if (plen) *plen = static_cast<int>(p - buf);

  if (c == EOF) return end_code(file);
  if (!(cls[c] & TFS_CLS_FIELD)) return TFS_REC;
  // A field separator that is also a blank: look past it and the blanks after it.
  while (cls[c] & TFS_CLS_BLANK) {
    c = TFS_GETC(file);
    if (c == EOF) return end_code(file);
    c = line_end(cls, file, c);
    if (stop_asked(tfs, countdown)) return TFS_ERR;
  }
  if (cls[c] & TFS_CLS_RECORD) return TFS_REC;
  if (cls[c] & TFS_CLS_FIELD) return TFS_FLD;
  std::ungetc(c, file);
  return TFS_FLD;
}

}  // namespace tavex_miner
