// Table file scanner: class table, escape decoding and field reading.
#include "miner/scanner.h"

#include <cstdlib>
#include <cstring>

namespace tavex_miner {

namespace {

constexpr int TFS_CLS_SEPARATOR = TFS_CLS_RECORD | TFS_CLS_FIELD;

// The steps of a field read are small and run for every field: kept inline.
// The general read, needed by few fields, stays out of line, so that the
// common read saves and restores few registers.
#if defined(__GNUC__)
#define TFS_INLINE inline __attribute__((always_inline))
#define TFS_OUT_OF_LINE __attribute__((noinline))
#else
#define TFS_INLINE inline
#define TFS_OUT_OF_LINE
#endif

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The stops and the sentinel of a scanner's classes.
void derive_stops(TFSCAN* tfs) {
  const unsigned char* cls = tfs->cflags;
  tfs->sentinel = -1;
  for (int c = 0; c < 256; c++) {
    unsigned char stop = (cls[c] & TFS_CLS_SEPARATOR) ? TFS_STOP_SEPARATOR : 0;
    if (c == '\r' && cls[c] == 0) stop |= TFS_STOP_CR;
    tfs->stops[c] = stop;
    if (stop && !(cls[c] & TFS_CLS_BLANK) && tfs->sentinel < 0) tfs->sentinel = c;
  }
}

void set_defaults(TFSCAN* tfs) {
  std::memset(tfs->cflags, 0, sizeof(tfs->cflags));
  tfs->cflags[10] = TFS_CLS_RECORD;
  tfs->cflags[9] = TFS_CLS_FIELD | TFS_CLS_BLANK;
  tfs->cflags[32] = TFS_CLS_FIELD | TFS_CLS_BLANK;
  derive_stops(tfs);
}

// Makes at least want unscanned characters available where the stream
// still has them: the unscanned ones move to the front of the buffer and the
// rest of it is filled from the stream. Returns how many are available, fewer
// than want only at the end of the stream (or on a read error).
int fill(TFSIN* in, int want) {
  int have = in->end - in->pos;
  if (have >= want || in->drained) return have;
  if (in->pos > 0) {
    if (have > 0) std::memmove(in->data, in->data + in->pos, static_cast<std::size_t>(have));
    if (in->base >= 0) in->base += in->pos;
    in->pos = 0;
    in->end = have;
  }
  while (in->end - in->pos < want && !in->drained) {
    const std::size_t room = static_cast<std::size_t>(in->size - in->end);
    const std::size_t got = std::fread(in->data + in->end, 1, room, in->file);
    in->end += static_cast<int>(got);
    if (got < room) in->drained = true;  // fread stops short only at the end or on an error
  }
  return in->end - in->pos;
}

// Result at the end of the stream: a read error, or the plain end of input.
inline int end_code(const TFSIN* in) {
  return std::ferror(in->file) ? TFS_ERR : TFS_EOF;
}

// A carriage return that has no class of its own and comes right before a
// record separator is part of the line end (files from Windows editors or
// checked out with CRLF line ends): the separator is read in its place. Any
// other carriage return is an ordinary character.

}  // namespace

TFSIN* tfs_input_create(std::FILE* file, int size) {
  if (size < 2) size = 2;  // room for a carriage return and the character after it
  TFSIN* in = static_cast<TFSIN*>(std::malloc(sizeof(TFSIN)));
  if (!in) return nullptr;
  in->data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size) + 1));
  if (!in->data) {
    std::free(in);
    return nullptr;
  }
  in->file = file;
  in->size = size;
  in->pos = in->end = 0;
  in->base = std::ftell(file);
  in->drained = false;
  return in;
}

void tfs_input_delete(TFSIN* in) {
  if (!in) return;
  std::free(in->data);
  std::free(in);
}

int tfs_seek(TFSIN* in, long offset) {
  in->pos = in->end = 0;
  in->drained = false;
  if (std::fseek(in->file, offset, SEEK_SET) != 0) {
    in->base = -1;
    return -1;
  }
  in->base = offset;
  return 0;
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
  derive_stops(dst);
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
  derive_stops(tfs);
  return first < 0 ? 0 : first;
}

namespace {

// The state of one field read: the unscanned characters [q, e) of the
// buffer, and how many characters the read has taken so far, for the hook.
// With a sentinel, *e holds it.
struct FieldRead {
  const TFSCAN* tfs;
  TFSIN* in;
  const unsigned char* q;
  const unsigned char* e;
  long taken_before;  // characters taken, minus the buffer position q stands at
  unsigned long asked = 0;  // questions put to the hook

  FieldRead(const TFSCAN* scan, TFSIN* input)
      : tfs(scan), in(input), q(input->data + input->pos), e(input->data + input->end),
        taken_before(-static_cast<long>(input->pos)) {
    mark_end();
  }

  void mark_end() const {
    if (tfs->sentinel >= 0) in->data[in->end] = static_cast<unsigned char>(tfs->sentinel);
  }

  // Leaves q in the buffer for the next read.
  void save() const { in->pos = static_cast<int>(q - in->data); }

  // At least want unscanned characters, where the input has them; the
  // number available.
  int refill(int want) {
    const int at = static_cast<int>(q - in->data);
    in->pos = at;
    const int n = fill(in, want);
    taken_before += at - in->pos;  // the characters that left the front of the buffer
    q = in->data + in->pos;
    e = in->data + in->end;
    mark_end();
    return n;
  }

  // Asks the hook once for every TFS_CHECK_EVERY characters taken so far
  // (so that an endless field returns): true when it says stop.
  bool stop_asked() {
    const unsigned long taken = static_cast<unsigned long>(taken_before + (q - in->data));
    while (asked < taken / TFS_CHECK_EVERY) {
      asked++;
      if (tavex::StopAsked(tfs->hooks)) return true;
    }
    return false;
  }

  // Whether the carriage return at q (of no class) is followed by a record
  // separator; the buffer may be refilled, q staying on the carriage return.
  bool ends_line(const unsigned char* cls) {
    if (e - q < 2 && refill(2) < 2) return false;
    return (cls[q[1]] & TFS_CLS_RECORD) != 0;
  }

  // Skips blanks and takes the character after them into c, reading a line
  // end with a carriage return as its separator; a separator that is a blank
  // is skipped with the blanks. Then q points to that character (or, for a
  // line end, its carriage return) and *width is 1 or 2. Result: 1, 0 at the
  // end of the input, TFS_ERR when the hook says stop.
  TFS_INLINE int next_non_blank(const unsigned char* cls, int* c, int* width) {
    for (;;) {
      if (tfs->sentinel >= 0) {
        while (cls[*q] & TFS_CLS_BLANK) q++;
      } else {
        while (q < e && (cls[*q] & TFS_CLS_BLANK)) q++;
      }
      if (q == e) {
        if (stop_asked()) return TFS_ERR;
        if (refill(1) == 0) return 0;
        continue;
      }
      *c = *q;
      *width = 1;
      if ((tfs->stops[*c] & TFS_STOP_CR) && ends_line(cls)) {
        *c = q[1];
        *width = 2;
        if (cls[*c] & TFS_CLS_BLANK) {
          q += 2;
          continue;
        }
      }
      return 1;
    }
  }
};

// What fast_field returns when the general read has to do the work.
constexpr int TFS_GENERAL = -2;

// The common field read, all of it inside the buffer: blanks, a field that
// starts and ends there on an ordinary character and a separator (no line
// end with a carriage return, no end of the buffer), and the blanks and the
// separator after it. Taken only when the whole rest of the buffer would fit
// into buf and is shorter than the hook's count, so that nothing is cut and
// the hook has nothing to ask; with a sentinel, so that no loop tests for the
// end of the buffer. Gives the same result as the general read, or
// TFS_GENERAL with nothing changed but buf, and the general read starts over.
TFS_INLINE int fast_field(const TFSCAN* tfs, TFSIN* in, char* buf, int len, int* plen) {
  const unsigned char* cls = tfs->cflags;
  const unsigned char* stops = tfs->stops;
  unsigned char* const data = in->data;
  const unsigned char* q = data + in->pos;
  const unsigned char* const e = data + in->end;
  if (e - q > static_cast<long>(len) + 1 || e - q >= TFS_CHECK_EVERY) return TFS_GENERAL;
  data[in->end] = static_cast<unsigned char>(tfs->sentinel);
  while (cls[*q] & TFS_CLS_BLANK) q++;
  if (stops[*q]) return TFS_GENERAL;  // an empty field, a carriage return, or the end of the buffer
  char* p = buf;
  do {
    *p++ = static_cast<char>(*q++);
  } while (!stops[*q]);
  if (q == e || (stops[*q] & TFS_STOP_CR)) return TFS_GENERAL;
  const int c = *q++;
  while (p > buf && (cls[static_cast<unsigned char>(p[-1])] & TFS_CLS_BLANK)) p--;
  *p = '\0';
  int code;
  if (!(cls[c] & TFS_CLS_FIELD)) {
    code = TFS_REC;
  } else if (!(cls[c] & TFS_CLS_BLANK)) {
    code = (cls[c] & TFS_CLS_RECORD) ? TFS_REC : TFS_FLD;
  } else {
    while (cls[*q] & TFS_CLS_BLANK) q++;
    if (q == e || (stops[*q] & TFS_STOP_CR)) return TFS_GENERAL;
    const int next = *q;
    if (cls[next] & TFS_CLS_SEPARATOR) {
      q++;
      code = (cls[next] & TFS_CLS_RECORD) ? TFS_REC : TFS_FLD;
    } else {
      code = TFS_FLD;
    }
  }
  in->pos = static_cast<int>(q - data);
  if (plen) *plen = static_cast<int>(p - buf);
  return code;
}

int general_field(const TFSCAN* tfs, TFSIN* in, char* buf, int len, int* plen, bool* cut);

}  // namespace

// One field: leading blanks skipped, characters up to the next separator
// stored while the budget len lasts (at most len + 1; the rest is dropped),
// trailing blanks trimmed. After a separator that is also a blank (space and
// tab by default) the following blanks are skipped too, so that a run of them
// counts as one separator and blanks before a line end do not make an empty
// field; the character that ends that run stays unscanned unless it is a
// separator. The buffer is walked directly, a carriage return of no class
// being looked at with the character after it. The hook is asked at every
// refill of the buffer and once at the end. Most fields are read by
// fast_field; the rest, and whatever it leaves, by the general read below.
// Cost: one table look-up per character; nothing is allocated.
int tfs_getfld(const TFSCAN* tfs, TFSIN* in, char* buf, int len, int* plen, bool* cut) {
  if (tfs->sentinel >= 0) {
    const int code = fast_field(tfs, in, buf, len, plen);
    if (code != TFS_GENERAL) {
      if (cut) *cut = false;
      return code;
    }
  }
  return general_field(tfs, in, buf, len, plen, cut);
}

namespace {

// The general read: any field, any classes, refilling the buffer as needed.
TFS_OUT_OF_LINE int general_field(const TFSCAN* tfs, TFSIN* in, char* buf, int len, int* plen,
                                  bool* cut) {
  const unsigned char* cls = tfs->cflags;
  const unsigned char* stops = tfs->stops;
  FieldRead r(tfs, in);
  buf[0] = '\0';
  if (cut) *cut = false;
  int c, width;

  const int found = r.next_non_blank(cls, &c, &width);
  if (found <= 0) {
    r.save();
    if (found < 0 || r.stop_asked()) return TFS_ERR;
    return end_code(in);
  }
  r.q += width;
  if (cls[c] & TFS_CLS_SEPARATOR) {  // empty field
    r.save();
    if (r.stop_asked()) return TFS_ERR;
    if (plen) *plen = 0;
    return (cls[c] & TFS_CLS_FIELD) ? TFS_FLD : TFS_REC;
  }

  // The field: c is its first character, the rest follows in the buffer.
  char* p = buf;
  char* const last = buf + len;  // the last place to store a character in
  *p++ = static_cast<char>(c);
  bool at_end = false;  // the field ended at the end of the input
  for (;;) {
    const unsigned char* q = r.q;
    const unsigned char* const e = r.e;
    if (e - q <= last - p + 1) {  // the buffer's characters all fit
      if (tfs->sentinel >= 0) {
        while (!stops[*q]) *p++ = static_cast<char>(*q++);
      } else {
        while (q < e && !stops[*q]) *p++ = static_cast<char>(*q++);
      }
    } else {  // store while there is room, then only look for the end
      const unsigned char* const full = q + (last - p + 1);
      while (q < full && !stops[*q]) *p++ = static_cast<char>(*q++);
      if (q == full) {
        while (q < e && !stops[*q]) q++;
        if (q > full && cut) *cut = true;
      }
    }
    r.q = q;
    if (q == e) {
      if (r.stop_asked()) return TFS_ERR;
      if (r.refill(1) == 0) {
        at_end = true;
        break;
      }
      continue;
    }
    c = *q;
    if (stops[c] & TFS_STOP_CR) {
      if (r.ends_line(cls)) {
        c = r.q[1];
        r.q += 2;
        break;
      }
      // an ordinary character of the field
      r.q++;
      if (p <= last) {
        *p++ = '\r';
      } else if (cut) {
        *cut = true;
      }
      continue;
    }
    r.q++;  // the separator
    break;
  }
  while (p > buf && (cls[static_cast<unsigned char>(p[-1])] & TFS_CLS_BLANK)) p--;
  *p = '\0';
  if (plen) *plen = static_cast<int>(p - buf);

  int code, found_next;
  if (at_end) {
    code = end_code(in);
  } else if (!(cls[c] & TFS_CLS_FIELD)) {
    code = TFS_REC;
  } else if (!(cls[c] & TFS_CLS_BLANK)) {
    code = (cls[c] & TFS_CLS_RECORD) ? TFS_REC : TFS_FLD;
  } else if ((found_next = r.next_non_blank(cls, &c, &width)) <= 0) {
    // A field separator that is also a blank: the blanks after it are
    // skipped, and a separator after them is taken with it.
    code = found_next < 0 ? TFS_ERR : end_code(in);
  } else if (cls[c] & TFS_CLS_SEPARATOR) {
    r.q += width;
    code = (cls[c] & TFS_CLS_RECORD) ? TFS_REC : TFS_FLD;
  } else {
    code = TFS_FLD;  // the start of the next field, left to scan
  }
  r.save();
  if (r.stop_asked()) return TFS_ERR;
  return code;
}

}  // namespace

}  // namespace tavex_miner
