// The rule miner's driver: options, appearance file, reading, frequency sort
// and recoding, level-wise counting and the output file.
#include "miner/driver.h"

#include <sys/stat.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <cassert>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "export/output_file.h"
#include "miner/parallel.h"
#include "miner/rules.h"
#include "miner/scanner.h"
#include "miner/sorting.h"
#include "miner/symtab.h"
#include "miner/transactions.h"

namespace tavex_miner {

namespace {

// What follows the text of a message: nothing, a file name, a file name and
// a record number, a number, a whole number or an option letter.
enum class Shape { plain, file, record, number, whole, letter };

struct Message {
  const char* text;
  Shape shape;
};

const Message messages[] = {
    {"no error", Shape::plain},                                    //  0
    {"not enough memory", Shape::plain},                           // -1
    {"cannot open file `%s'", Shape::file},                        // -2
    {"read error on file `%s'", Shape::file},                      // -3
    {"write error on file `%s'", Shape::file},                     // -4
    {"unknown option -%c", Shape::letter},                         // -5
    {"missing option argument", Shape::plain},                     // -6
    {"wrong number of arguments", Shape::plain},                   // -7
    {"double assignment of standard input", Shape::plain},         // -8
    {"invalid minimal support %g%%", Shape::number},               // -9
    {"invalid minimal confidence %g%%", Shape::number},            // -10
    {"invalid evaluation measure %d", Shape::whole},               // -11
    {"invalid value %g%% for evaluation measure", Shape::number},  // -12
    {"invalid rule length %d", Shape::whole},                      // -13
    {"set id missing in file `%s', record %d", Shape::record},     // -14
    {"item missing in file `%s', record %d", Shape::record},       // -15
    {"duplicate item in file `%s', record %d", Shape::record},     // -16
    {"too many fields in file `%s', record %d", Shape::record},    // -17
    {"unknown indicator in file `%s', record %d", Shape::record},  // -18
    {"unknown error", Shape::plain},                               // -19
    {"value missing in file `%s', record %d", Shape::record},      // -20
    {"not a regular file `%s'", Shape::file},                      // -21
    {"field longer than 65535 bytes in file `%s', record %d", Shape::record},  // -22
};

// How a run ends early: the message is already written; the code travels to
// the top of the run, where everything is released in one place.
struct MinerFailure {
  int code;
};

// Everything one run holds: the host's hooks, where its message goes, the
// tuning, the reader, the open files and the tree, and the named output
// file, which becomes the target's new content only when the run completes
// it. Nothing of a run lives outside it, so runs in one process (one after
// the other, or one started from a hook of another) never meet.
struct Run {
  std::string* message = nullptr;
  const MinerHooks* hooks = nullptr;
  MinerTuning tuning;
  TransactionReader reader;   // scanner, item map, current set and loaded sets
  std::FILE* in = nullptr;    // the input being read
  TFSIN* source = nullptr;    // in with the scanner's buffer: every read of in goes through it
  std::FILE* out = nullptr;   // the rule file being written
  ISTREE* tree = nullptr;     // the item set tree
  tavex::OutputFile output;
  std::FILE* console_copy = nullptr;  // a rule file "-" on its way to the output channel
  // Whether the error channel's last text left a line open (a progress line
  // such as "checking subsets of size 1 2"): a message then starts on a line
  // of its own.
  mutable bool line_open = false;
  // Whether the run read standard input or a FIFO, which a second attempt
  // could not read again.
  bool read_once_only = false;
};

constexpr int kMessageCount = sizeof(messages) / sizeof(messages[0]);

// Writes text to one channel of the host's console.
void write_text(const Run& run, int channel, const char* text, std::size_t length) {
  if (run.hooks->write && length > 0) run.hooks->write(run.hooks->data, channel, text, length);
  if (channel == MINER_ERROR && length > 0) run.line_open = text[length - 1] != '\n';
}

// Ends a progress line left open on the error channel.
void end_line(const Run& run) {
  if (run.line_open) write_text(run, MINER_ERROR, "\n", 1);
}

// printf to one channel of the host's console.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
void say(const Run& run, int channel, const char* format, ...) {
  if (!run.hooks->write) return;
  char small[256];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    write_text(run, channel, small, static_cast<std::size_t>(length));
  } else if (length > 0) {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    write_text(run, channel, text.data(), static_cast<std::size_t>(length));
  }
  va_end(args);
}

void progress(const Run& run, const char* step, double done, double total) {
  if (run.hooks->progress) run.hooks->progress(run.hooks->data, step, done, total);
}

const Message& message_of(int code) {
  if (code > 0 || code <= -kMessageCount) code = E_UNKNOWN;
  return messages[-code];
}

// Writes the text to the error channel, hands it to the host and ends the run.
[[noreturn]] void raise(Run& run, int code, const std::string& text) {
  if (code == E_NOMEM) end_line(run);  // it can come in the middle of any step
  say(run, MINER_ERROR, "%s\n", text.c_str());
  if (run.message) *run.message = text;
  throw MinerFailure{code};
}

// The message of code with its one argument; the shape of the message decides
// which argument it takes, and each typed fail below passes only that one.
template <typename T>
std::string format_message(const char* format, T value) {
  const int length = std::snprintf(nullptr, 0, format, value);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string format_record(const char* format, const char* name, int record) {
  const int length = std::snprintf(nullptr, 0, format, name, record);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, name, record);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The format of code's message when it takes the argument of that shape, or
// null: a call of the wrong typed fail (asserted against) then reports
// "unknown error" instead of handing printf an argument it does not expect.
const char* format_of(int code, Shape shape) {
  const Message& m = message_of(code);
  assert(m.shape == shape);
  return m.shape == shape ? m.text : nullptr;
}

const char* const kUnknown = "unknown error";

// Codes whose message takes no argument (any other code: "unknown error").
[[noreturn]] void fail(Run& run, int code) {
  if (code > 0 || code <= -kMessageCount) code = E_UNKNOWN;
  const char* text = format_of(code, Shape::plain);
  raise(run, code, text ? text : kUnknown);
}

[[noreturn]] void fail_file(Run& run, int code, const char* name) {
  const char* format = format_of(code, Shape::file);
  raise(run, code, format ? format_message(format, name) : kUnknown);
}

[[noreturn]] void fail_record(Run& run, int code, const char* name, int record) {
  const char* format = format_of(code, Shape::record);
  raise(run, code, format ? format_record(format, name, record) : kUnknown);
}

[[noreturn]] void fail_number(Run& run, int code, double value) {
  const char* format = format_of(code, Shape::number);
  raise(run, code, format ? format_message(format, value) : kUnknown);
}

[[noreturn]] void fail_whole(Run& run, int code, int value) {
  const char* format = format_of(code, Shape::whole);
  raise(run, code, format ? format_message(format, value) : kUnknown);
}

[[noreturn]] void fail_option(Run& run, char letter) {
  raise(run, E_OPTION, format_message(message_of(E_OPTION).text, letter));
}

// A reader's error code, with the file and the record it stopped in when its
// message names them.
[[noreturn]] void fail_reading(Run& run, int code, const char* name, int record) {
  switch (message_of(code).shape) {
    case Shape::file:
      fail_file(run, code, name);
    case Shape::record:
      fail_record(run, code, name, record);
    case Shape::plain:
      fail(run, code);
    default:
      fail(run, E_UNKNOWN);
  }
}

// Asks the host's hook whether to stop. The host keeps the question cheap,
// so it is asked after every transaction: a few long transactions can take
// seconds to count.
void check_interrupt(const Run& run) {
  if (tavex::StopAsked(run.hooks)) throw MinerFailure{E_INTERRUPTED};
}

// A read error of an appearance file, unless the scanner stopped at the
// host's request.
[[noreturn]] void fail_read(Run& run, const char* name) {
  check_interrupt(run);
  fail_file(run, E_FREAD, name);
}

// Wall-clock seconds: the phases run in threads, whose processor times add up.
double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double seconds_since(double start) {
  return now_seconds() - start;
}

// A file name that stands for a standard stream.
bool is_std_name(const char* name) {
  return !name || !*name || std::strcmp(name, "-") == 0;
}

int clamp_int(long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Items of appearance 0 after all others and equal among themselves, the
// rest by descending frequency. The order must be consistent: the sort's
// scans and its insertion pass stop only at an element that does not compare
// greater, so items of appearance 0 that were greater than each other would
// run them off the ends of a map that holds nothing else.
int item_cmp(const void* a, const void* b, void*) {
  const ITEMREC* x = static_cast<const ITEMREC*>(a);
  const ITEMREC* y = static_cast<const ITEMREC*>(b);
  if (x->appearance == 0) return y->appearance == 0 ? 0 : 1;
  if (y->appearance == 0) return -1;
  if (x->frequency > y->frequency) return -1;
  if (x->frequency < y->frequency) return 1;
  return 0;
}

void usage(const Run& run, const char* program) {
  say(run, MINER_OUTPUT, "usage: %s [options] infile outfile [appfile]\n", program);
  say(run, MINER_OUTPUT, "find association rules/hyperedges with apriori algorithm\n");
  say(run, MINER_OUTPUT, "-h       hyperedge mode (default: rule mode)\n");
  say(run, MINER_OUTPUT, "-s#      minimal support    of a rule/hyperedge (default: %g%%)\n", 10.0);
  say(run, MINER_OUTPUT, "-c#      minimal confidence of a rule/hyperedge (default: %g%%)\n", 80.0);
  say(run, MINER_OUTPUT, "-e#      additional rule evaluation measure (default: %d)\n", 0);
  say(run, MINER_OUTPUT, "-!       print a list of additional rule evaluation measures\n");
  say(run, MINER_OUTPUT,
      "-d#      minimal value of additional evaluation measure (default: %g%%)\n", 10.0);
  say(run, MINER_OUTPUT, "-m#      minimal number of items per rule/hyperedge (default: %d)\n", 1);
  say(run, MINER_OUTPUT, "-n#      maximal number of items per rule/hyperedge (default: %d)\n", 5);
  say(run, MINER_OUTPUT, "-o       use original rule support definition (body & head)\n");
  say(run, MINER_OUTPUT, "-t       write output in scanable form (quote certain characters)\n");
  say(run, MINER_OUTPUT, "-p       print support/confidence with full precision\n");
  say(run, MINER_OUTPUT, "-a       print absolute support (number of sets)\n");
  say(run, MINER_OUTPUT, "-v       print value of additional rule evaluation measure\n");
  say(run, MINER_OUTPUT, "-y       do not load item sets into memory (work on input file)\n");
  say(run, MINER_OUTPUT, "-q       do not sort items w.r.t. their frequency\n");
  say(run, MINER_OUTPUT, "-i#      ignore first # records of infile (default: %d)\n", 0);
  say(run, MINER_OUTPUT, "-l       one set per record instead of set id and item\n");
  say(run, MINER_OUTPUT,
      "-b/f/r#  blanks, field and record separators (default: \" \\t\", \" \\t\", \"\\n\")\n");
  say(run, MINER_OUTPUT, "infile   file to read item sets from\n");
  say(run, MINER_OUTPUT, "outfile  file to write association rules/hyperedges to\n");
  say(run, MINER_OUTPUT, "appfile  file stating item appearances (optional)\n");
}

void measure_list(const Run& run) {
  say(run, MINER_ERROR, "\n");
  say(run, MINER_OUTPUT, "additional rule evaluation measures (option -e#)\n");
  say(run, MINER_OUTPUT, "0: no additional rule evaluation measure\n");
  say(run, MINER_OUTPUT, "1: absolute confidence difference to prior\n");
  say(run, MINER_OUTPUT, "2: difference of confidence quotient to 1\n");
  say(run, MINER_OUTPUT, "3: absolute difference of improvement value to 1\n");
  say(run, MINER_OUTPUT, "4: information difference to prior\n");
  say(run, MINER_OUTPUT, "5: normalized chi^2 measure\n");
}

// Run parameters, as set by the options.
struct Options {
  double supp = 10;
  double conf = 80;
  int eval = 0;
  double minval = 10;
  int min = 1;
  int max = 5;
  int mode = 1;
  bool hedge = false;
  bool scanable = false;
  const char* format = "%.16f";
  bool absolute = false;
  bool load = true;
  bool sort = true;
  bool one_per_record = false;
  int use_intensity = 0;
  int binomial_model = 0;
  float min_gain = 0;
  const char* blanks = nullptr;
  const char* fldseps = nullptr;
  const char* recseps = nullptr;
  const char* files[3] = {nullptr, nullptr, nullptr};
  int file_count = 0;
};

// Parses the options; false when -! ended the run.
bool parse(Run& run, int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    char* s = argv[i];
    if (!(s[0] == '-' && s[1] != '\0')) {
      if (o.file_count >= 3) fail(run, E_ARGCNT);
      o.files[o.file_count++] = s;
      continue;
    }
    ++s;
    const char** text_option = nullptr;
    while (*s && !text_option) {
      const char letter = *s++;
      switch (letter) {
        case '!':
          measure_list(run);
          return false;
        case 'h':
          o.hedge = true;
          break;
        case 's':
          o.supp = std::strtod(s, &s);
          break;
        case 'c':
          o.conf = std::strtod(s, &s);
          break;
        case 'e':
          o.eval = clamp_int(std::strtol(s, &s, 10));
          break;
        case 'd':
          o.minval = std::strtod(s, &s);
          break;
        case 'm':
          o.min = clamp_int(std::strtol(s, &s, 10));
          break;
        case 'n':
          o.max = clamp_int(std::strtol(s, &s, 10));
          break;
        case 'o':
          o.mode = 3;
          break;
        case 't':
          o.scanable = true;
          break;
        case 'p':
          o.format = "%g%%";
          break;
        case 'a':
          o.absolute = true;
          break;
        case 'v':
          break;
        case 'y':
          o.load = false;
          break;
        case 'q':
          o.sort = false;
          break;
        case 'i':
          o.use_intensity = 1;
          break;
        case 'j':
          o.binomial_model = 1;
          break;
        case 'g': {
          long gain = std::strtol(s, &s, 10);
          o.min_gain = (gain > 100 || gain < 0) ? 0.0f : static_cast<float>(gain / 100.0);
          break;
        }
        case 'l':
          o.one_per_record = true;
          break;
        case 'b':
          text_option = &o.blanks;
          break;
        case 'f':
          text_option = &o.fldseps;
          break;
        case 'r':
          text_option = &o.recseps;
          break;
        default:
          fail_option(run, letter);
      }
    }
    if (text_option) {
      if (*s)
        *text_option = s;
      else if (i + 1 < argc)
        *text_option = argv[++i];
    }
  }
  return true;
}

// The ranges are written so that a value that is not a number ("-snan")
// fails them too: it lies within no range.
void check(Run& run, const Options& o) {
  if (!(o.supp >= 0 && o.supp <= 100)) fail_number(run, E_SUPP, o.supp);
  if (!(o.conf >= 0 && o.conf <= 100)) fail_number(run, E_CONF, o.conf);
  if (o.min < 1) fail_whole(run, E_RULELEN, o.min);
  if (o.max < 1) fail_whole(run, E_RULELEN, o.max);
  if (o.eval < 0 || o.eval > 5) fail_whole(run, E_MEASURE, o.eval);
  if (!(o.minval >= 0 && (o.eval == 3 || o.minval <= 100))) fail_number(run, E_MVAL, o.minval);
  if (o.file_count < 2) fail(run, E_ARGCNT);
  if (o.file_count == 3 && is_std_name(o.files[0]) && is_std_name(o.files[2])) fail(run, E_STDIN);
}

#if !defined(_WIN32)
// A FIFO blocks a plain open until a writer comes, which may be never: it is
// opened without blocking and waited for in slices of 100 ms, asking the host
// between them, then read as usual.
std::FILE* open_fifo(Run& run, const char* name) {
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK);
  if (fd < 0) fail_file(run, E_FOPEN, name);
  for (;;) {
    struct pollfd waiting = {fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, 100);
    if (ready > 0) break;
    if ((ready < 0 && errno != EINTR) || tavex::StopAsked(run.hooks)) {
      ::close(fd);
      check_interrupt(run);
      fail_file(run, E_FOPEN, name);
    }
  }
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* file =
      flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ? nullptr : ::fdopen(fd, "r");
  if (!file) {
    ::close(fd);
    fail_file(run, E_FOPEN, name);
  }
  return file;
}
#endif

// Opens a named file for reading, or takes standard input; announces a named
// file when asked to.
std::FILE* open_input(Run& run, const char* name, const char** shown) {
  if (is_std_name(name)) {
    *shown = "<stdin>";
    run.read_once_only = true;
    return stdin;
  }
  *shown = name;
  struct stat info;
  // A folder opens and then fails to read, which says enough already.
  if (run.hooks->regular_inputs && stat(name, &info) == 0 && !S_ISREG(info.st_mode) &&
      !S_ISDIR(info.st_mode))
    fail_file(run, E_NOTFILE, name);
#if !defined(_WIN32)
  if (stat(name, &info) == 0 && S_ISFIFO(info.st_mode)) {
    run.read_once_only = true;
    return open_fifo(run, name);
  }
#endif
  std::FILE* file = std::fopen(name, "r");
  if (!file) fail_file(run, E_FOPEN, name);
  return file;
}

// Opens an input as open_input does, with the scanner's buffer on it.
void open_source(Run& run, const char* name, const char** shown) {
  run.in = open_input(run, name, shown);
  run.source = tfs_input_create(run.in);
  if (!run.source) fail(run, E_NOMEM);
}

void close_input(Run& run) {
  tfs_input_delete(run.source);
  run.source = nullptr;
  if (run.in && run.in != stdin) std::fclose(run.in);
  run.in = nullptr;
}

// Reads the appearance file: a default keyword first, then one item per
// record with an optional keyword (none: appearance 0).
void read_appearances(Run& run, const char* name) {
  const char* shown;
  if (!is_std_name(name)) say(run, MINER_ERROR, "reading %s ... ", name);
  open_source(run, name, &shown);
  bool cut = false;
  int d = tfs_getfld(run.reader.scan, run.source, run.reader.buf, FIELD_LEN, nullptr, &cut);
  if (d < 0) fail_read(run, shown);
  if (cut) fail_record(run, E_FLDLONG, shown, 1);
  if (d == TFS_FLD) fail_record(run, E_FLDCNT, shown, 1);
  run.reader.dfltapp = appearance_code(run.reader.buf);
  if (run.reader.dfltapp < 0) fail_record(run, E_UNKAPP, shown, 1);
  while (d > 0) {
    run.reader.reccnt++;
    d = tfs_getfld(run.reader.scan, run.source, run.reader.buf, FIELD_LEN, nullptr, &cut);
    if (d < 0) fail_read(run, shown);
    if (cut) fail_record(run, E_FLDLONG, shown, run.reader.reccnt + 1);
    if (run.reader.buf[0] == '\0') {
      if (d == TFS_FLD) fail_record(run, E_ITEMEXP, shown, run.reader.reccnt + 1);
      continue;
    }
    int app = 0;
    if (d == TFS_FLD) {
      d = tfs_getfld(run.reader.scan, run.source, run.reader.sid, FIELD_LEN, nullptr, &cut);
      if (d < 0) fail_read(run, shown);
      if (cut) fail_record(run, E_FLDLONG, shown, run.reader.reccnt + 1);
      if (d == TFS_FLD) fail_record(run, E_FLDCNT, shown, run.reader.reccnt + 1);
      app = appearance_code(run.reader.sid);
      if (app < 0) fail_record(run, E_UNKAPP, shown, run.reader.reccnt + 1);
    } else if (run.reader.dfltapp == 0) {
      continue;
    }
    void* entry = st_insert(run.reader.items, run.reader.buf, 0, sizeof(ITEMREC));
    if (entry == ST_DUPLICATE) fail_record(run, E_DUPITEM, shown, run.reader.reccnt + 1);
    if (!entry) fail(run, E_NOMEM);
    ITEMREC* item = static_cast<ITEMREC*>(entry);
    item->frequency = 0;
    item->appearance = static_cast<unsigned char>(app);
  }
  close_input(run);
  say(run, MINER_ERROR, "[%d item(s)] done.\n", nim_size(run.reader.items));
}

// Reads every set of the open input into the tree or the store. A reader
// error ends the run with the file name and the record number.
template <typename Each>
void read_sets(Run& run, const char* shown, bool one_per_record, const char* step, double total,
               Each each) {
  double done = 0;
  for (;;) {
    int r = scan_item_set(run.reader, run.source, one_per_record ? 1 : 0);
    if (r == 0) break;
    if (r < 0) {
      check_interrupt(run);  // the scanner stops an endless field with a read error
      fail_reading(run, r, shown, run.reader.reccnt + 1);
    }
    normalize_set(run.reader.cis);
    assert(ist_ascending(run.reader.cis->items, run.reader.cis->count));
    each();
    progress(run, step, ++done, total);
    check_interrupt(run);
  }
}

// Drops the output of a run that did not finish: the target keeps its old
// content and no temporary file remains.
void discard_output(Run& run) {
  run.output.discard();
  run.out = nullptr;
}

// Releases everything a run holds.
void release_run(Run& run) {
  ist_delete(run.tree);
  run.tree = nullptr;
  close_input(run);
  run.out = nullptr;  // the host's standard output, or a file the run closes
  if (run.console_copy) std::fclose(run.console_copy);
  run.console_copy = nullptr;
  reader_reset(run.reader);
}

// A fresh reader state, scanner and item map for the run's separators.
void prepare_reading(Run& run, const Options& o) {
  reader_reset(run.reader);
  run.reader.items = nim_create(0, 0, nullptr, nullptr);
  run.reader.scan = tfs_create();
  if (!run.reader.items || !run.reader.scan) fail(run, E_NOMEM);
  // The scanner and the tree answer the host's question without throwing, so
  // that they can drop what they were building.
  run.reader.scan->hooks = run.hooks;
  tfs_chars(run.reader.scan, TFS_CLS_BLANK, o.blanks);
  tfs_chars(run.reader.scan, TFS_CLS_FIELD, o.fldseps);
  tfs_chars(run.reader.scan, TFS_CLS_RECORD, o.recseps);
  run.reader.cis = setrec_create(0);
  if (!run.reader.cis) fail(run, E_NOMEM);
}

// Where the transactions come from: the name shown in messages, the offset
// that counting without loading goes back to, and the size of the largest set.
struct Input {
  const char* name = nullptr;
  long start = 0;
  int largest_set = 0;
  bool unit_values = true;  // every value lies in 0..1
};

// Reads the transactions once: loaded into the store, or only counted and
// left open for the counting passes (-y).
Input read_transactions(Run& run, const Options& o) {
  double t = now_seconds();
  Input input;
  say(run, MINER_ERROR, "reading %s ... ", is_std_name(o.files[0]) ? "<stdin>" : o.files[0]);
  open_source(run, o.files[0], &input.name);
  run.reader.reccnt = 0;
  input.start = std::ftell(run.in);
  if (input.start < 0) fail_file(run, E_FREAD, input.name);
  const bool in_threads = o.load && o.one_per_record && !is_std_name(o.files[0]) &&
                          read_sets_parallel(run.reader, run.tuning, o.files[0], miner_threads(run.tuning), &input.largest_set,
                                             &input.unit_values, [&run](long done) {
                                               progress(run, "reading transactions", done, 0);
                                               check_interrupt(run);
                                             });
  if (!in_threads)
    read_sets(run, input.name, o.one_per_record, "reading transactions", 0, [&] {
      if (run.reader.cis->count > input.largest_set) input.largest_set = run.reader.cis->count;
      if (input.unit_values) input.unit_values = values_in_unit_interval(run.reader.cis->values, run.reader.cis->count);
      if (o.load) {
        if (store_set(run.reader, run.reader.cis) != 0) fail(run, E_NOMEM);
      } else {
        run.reader.isetcnt++;
      }
    });
  if (o.load) close_input(run);
  say(run, MINER_ERROR, "[%d item(s), %d set(s)] done [%.2fs].\n", nim_size(run.reader.items), run.reader.isetcnt,
      seconds_since(t));
  return input;
}

// Sorts the items by frequency and recodes the loaded sets, dropping from
// each the items that can no longer reach the minimal support. With the
// support on body and head (-o) the tree extends every set counted at least
// once, and with values above 1 a set can outweigh its rarest item, so only
// items the tree itself never extends (frequency below 1) may go: results
// must not depend on whether the sets are loaded (-y) or sorted (-q).
void sort_items(Run& run, const Options& o) {
  const int n = nim_size(run.reader.items);
  double t = now_seconds();
  say(run, MINER_ERROR, "sorting items w.r.t. their frequency ... ");
  std::vector<int> map(n > 0 ? n : 1);
  nim_sort(run.reader.items, item_cmp, nullptr, map.data(), 1);
  say(run, MINER_ERROR, "done [%.2fs].\n", seconds_since(t));
  if (!o.load) return;
  t = now_seconds();
  say(run, MINER_ERROR, "recoding loaded item sets ... ");
  float smin = static_cast<float>(static_cast<double>(static_cast<float>(o.supp)) / 100 * run.reader.isetcnt);
  if (o.mode == 3 && smin > 1) smin = 1;
  int last = n - 1;
  while (last >= 0 && !(static_cast<ITEMREC*>(nim_data(run.reader.items, last))->frequency >= smin)) --last;
  recode_sets(run.reader.isets, run.reader.isetcnt, map.data(), last, miner_threads(run.tuning),
              run.tuning);
  say(run, MINER_ERROR, "done [%.2fs].\n", seconds_since(t));
}

// Builds the item set tree level by level, one counting pass per level, up to
// the largest size asked for or found; returns that size.
int build_tree(Run& run, const Options& o, const Input& input) {
  const int n = nim_size(run.reader.items);
  const int maxsize = o.max < input.largest_set ? o.max : input.largest_set;
  {
    std::vector<char> codes(n > 0 ? n : 1);
    for (int i = 0; i < n; ++i)
      codes[i] = static_cast<char>(static_cast<ITEMREC*>(nim_data(run.reader.items, i))->appearance);
    run.tree = ist_create(n, o.supp / 100, o.conf / 100, o.mode, codes.data());
    if (!run.tree) fail(run, E_NOMEM);
    run.tree->unit_values = input.unit_values && run.tuning.prune_unit_values ? 1 : 0;
    run.tree->hooks = run.hooks;
  }
  const int threads = miner_threads(run.tuning);
  say(run, MINER_ERROR, "checking subsets of size");
  double t = now_seconds();
  for (;;) {
    say(run, MINER_ERROR, " %d", run.tree->depth);
    char step[64];
    std::snprintf(step, sizeof step, "counting item sets of size %d", run.tree->depth);
    if (o.load) {
      count_sets(run.tree, run.reader.isets, run.reader.isetcnt, threads, run.tuning,
                 [&run, &step](long done) {
        progress(run, step, done, run.reader.isetcnt);
        check_interrupt(run);
      });
    } else {
      if (tfs_seek(run.source, input.start) != 0) fail_file(run, E_FREAD, input.name);
      run.reader.reccnt = 0;
      read_sets(run, input.name, o.one_per_record, step, run.reader.isetcnt,
                [&] { ist_count(run.tree, run.reader.cis->items, run.reader.cis->values, run.reader.cis->count, 0); });
    }
    if (run.tree->depth >= maxsize) break;
    const int added = ist_addlvl(run.tree);
    if (added == IST_STOPPED) throw MinerFailure{E_INTERRUPTED};
    if (added < 0) fail(run, E_NOMEM);
    if (added > 0) break;
  }
  if (!o.load) close_input(run);
  assert(run.tree->depth <= (maxsize > 1 ? maxsize : 1));
  say(run, MINER_ERROR, " done [%.2fs].\n", seconds_since(t));
  return maxsize;
}

// What the rule writer's interrupt hook needs: the run and a count of rules.
struct RuleProgress {
  const Run* run;
  const char* step;
  double done;
};

// Copies a temporary rule file, from its start, to the output channel.
void copy_to_output(Run& run, std::FILE* file) {
  std::rewind(file);
  char chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    write_text(run, MINER_OUTPUT, chunk, got);
    check_interrupt(run);
  }
  if (std::ferror(file)) fail_file(run, E_FREAD, "<stdout>");
}

// Writes the rules or hyperedges of the tree to the output file.
void write_output(Run& run, const Options& o, int maxsize) {
  double t = now_seconds();
  const char* out_name;
  // A host without a standard output of its own gets the rule file through
  // its output channel once the file is complete.
  RuleSink* sink = o.hedge ? nullptr : run.hooks->rules;
  const bool standard = !sink && is_std_name(o.files[1]);
  if (sink) {
    out_name = "memory";
    say(run, MINER_ERROR, "keeping the rules in memory ... ");
  } else if (standard) {
    out_name = "<stdout>";
    run.out = run.hooks->standard_output;
    if (!run.out) {
      run.console_copy = std::tmpfile();
      if (!run.console_copy) fail_file(run, E_FOPEN, out_name);
      run.out = run.console_copy;
    }
  } else {
    out_name = o.files[1];
    say(run, MINER_ERROR, "writing %s ... ", out_name);
    if (!run.output.open(out_name)) fail_file(run, E_FOPEN, out_name);
    run.out = run.output.get();
    std::setvbuf(run.out, nullptr, _IOFBF, 1 << 20);  // rule files run to many MB
  }
  ist_init(run.tree, o.min, o.eval, o.minval / 100);
  run.reader.reccnt = 0;
  RuleFileSettings settings;
  settings.format = o.format;
  settings.scanable = o.scanable;
  settings.absolute = o.absolute;
  settings.max_size = maxsize;
  settings.use_intensity = o.use_intensity;
  settings.binomial_model = o.binomial_model;
  settings.min_gain = o.min_gain;
  settings.set_count = run.reader.isetcnt;
  settings.keys_by_items = run.tuning.keys_by_items;
  settings.threads = miner_threads(run.tuning);
  settings.sink = sink;
  RuleProgress rule_progress{
      &run, sink ? "extracting rules" : o.hedge ? "writing hyperedges" : "writing rules", 0};
  tavex::HostHooks rule_hooks;
  rule_hooks.interrupted = [](void* data) -> int {
    RuleProgress* p = static_cast<RuleProgress*>(data);
    progress(*p->run, p->step, p->done++, 0);
    return tavex::StopAsked(p->run->hooks) ? 1 : 0;
  };
  rule_hooks.data = &rule_progress;
  settings.hooks = &rule_hooks;
  const int stopped = o.hedge ? write_hedges(run.out, run.tree, run.reader.items, settings, &run.reader.reccnt)
                              : write_rules(run.out, run.tree, run.reader.items, settings, &run.reader.reccnt);
  // A stop asked for after the last rule still leaves the old output: only
  // the rename below, a few system calls, lies beyond this check.
  if (stopped || tavex::StopAsked(run.hooks)) throw MinerFailure{E_INTERRUPTED};
  if (sink) {
    // nothing to flush
  } else if (standard) {
    if (std::fflush(run.out) != 0 || std::ferror(run.out)) fail_file(run, E_FWRITE, out_name);
    if (run.console_copy) copy_to_output(run, run.console_copy);
  } else if (!run.output.commit()) {
    fail_file(run, E_FWRITE, out_name);
  }
  run.out = nullptr;
  say(run, MINER_ERROR, "[%d %s(s)] done [%.2fs].\n", run.reader.reccnt, o.hedge ? "hyperedge" : "rule",
      seconds_since(t));
}

// The run itself; ends early by throwing MinerFailure.
void run_miner(Run& run, int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "asirules";
  say(run, MINER_ERROR, "%s - find association rules/hyperedges with apriori algorithm\n", program);
  if (argc < 2) {
    usage(run, program);
    return;
  }
  Options o;
  if (!parse(run, argc, argv, o)) return;
  check(run, o);
  if (o.hedge) {
    o.minval = o.conf;
    o.conf = 100;
  }
  prepare_reading(run, o);
  say(run, MINER_ERROR, "\n");
  if (o.file_count == 3) read_appearances(run, o.files[2]);
  const Input input = read_transactions(run, o);
  if (o.sort) sort_items(run, o);
  const int maxsize = build_tree(run, o, input);
  write_output(run, o, maxsize);
}

}  // namespace

int appearance_code(const char* text) {
  static const struct {
    const char* word;
    int code;
  } words[] = {{"i", 1},       {"in", 1},         {"a", 1},   {"ante", 1},   {"antecedent", 1},
               {"b", 1},       {"body", 1},       {"o", 2},   {"out", 2},    {"c", 2},
               {"cons", 2},    {"consequent", 2}, {"h", 2},   {"head", 2},   {"io", 3},
               {"inout", 3},   {"ac", 3},         {"bh", 3},  {"both", 3},   {"n", 0},
               {"neither", 0}, {"none", 0},       {"ign", 0}, {"ignore", 0}, {"-", 0},
               {"", 0}};
  for (const auto& w : words)
    if (std::strcmp(text, w.word) == 0) return w.code;
  return E_UNKAPP;
}

namespace {

// One attempt of a run with the threads of tuning. *once_only receives
// whether it read an input that cannot be read a second time.
int run_once(int argc, char** argv, const MinerHooks& hooks, std::string* message,
             const MinerTuning& tuning, bool* once_only) {
  if (message) message->clear();
  std::unique_ptr<Run> owned;
  try {
    owned.reset(new Run());
  } catch (const std::bad_alloc&) {
    static const char text[] = "not enough memory\n";
    if (hooks.write) hooks.write(hooks.data, MINER_ERROR, text, sizeof text - 1);
    if (message) *message = "not enough memory";
    return E_NOMEM;
  }
  Run& run = *owned;
  run.message = message;
  run.hooks = &hooks;
  run.tuning = tuning;
  int code = 0;
  try {
    run_miner(run, argc, argv);
  } catch (const MinerFailure& failure) {
    code = failure.code;
  } catch (const std::bad_alloc&) {
    end_line(run);
    say(run, MINER_ERROR, "not enough memory\n");
    if (message) *message = "not enough memory";
    code = E_NOMEM;
  }
  if (code != 0) discard_output(run);
  *once_only = run.read_once_only;
  release_run(run);
  assert(run.in == nullptr && run.out == nullptr && run.tree == nullptr);
  assert(run.reader.scan == nullptr && run.reader.items == nullptr && run.reader.cis == nullptr);
  return code;
}

}  // namespace

// Threads need memory of their own (stacks, allocation arenas, counters,
// buffers), and the output is the same for every thread count, so
// a run that runs out of memory in threads is run again in half as many,
// down to one, from the start: nothing of the failed attempt remains. An
// input read from standard input or a FIFO cannot be read again; the message
// then says how to ask for fewer threads.
int asirules_run(int argc, char** argv, const MinerHooks& hooks, std::string* message,
                 const MinerTuning& tuning) {
  MinerTuning attempt = tuning;
  int threads = miner_threads(tuning);
  int code;
  for (;;) {
    attempt.threads = threads;
    bool once_only = false;
    code = run_once(argc, argv, hooks, message, attempt, &once_only);
    if (code != E_NOMEM || threads <= 1) break;
    const int fewer = threads / 2;
    if (once_only) {
      const std::string hint = "not enough memory in " + std::to_string(threads) +
                               " threads; fewer threads need less: TAVEX_THREADS=" +
                               std::to_string(fewer) + " (in R: options(tavex.threads = " +
                               std::to_string(fewer) + "))";
      if (hooks.write) {
        hooks.write(hooks.data, MINER_ERROR, hint.data(), hint.size());
        hooks.write(hooks.data, MINER_ERROR, "\n", 1);
      }
      if (message) *message = hint;
      break;
    }
    char note[128];
    const int length = std::snprintf(note, sizeof note,
                                     "not enough memory in %d threads: trying again in %d\n",
                                     threads, fewer);
    if (hooks.write && length > 0)
      hooks.write(hooks.data, MINER_ERROR, note, static_cast<std::size_t>(length));
    threads = fewer;
  }
  return code;
}

}  // namespace tavex_miner
