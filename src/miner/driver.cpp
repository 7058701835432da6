// The rule miner's driver: options, appearance file, reading, frequency sort
// and recoding, level-wise counting and the output file.
#include "miner/driver.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "miner/parallel.h"
#include "miner/rules.h"
#include "miner/scanner.h"
#include "miner/sorting.h"
#include "miner/symtab.h"
#include "miner/transactions.h"

namespace tavex_miner {

std::FILE* in = nullptr;
std::FILE* out = nullptr;
ISTREE* istree = nullptr;

namespace {

const char* const error_messages[] = {
    "no error",                                   //  0
    "not enough memory",                          // -1
    "cannot open file `%s'",                      // -2
    "read error on file `%s'",                    // -3
    "write error on file `%s'",                   // -4
    "unknown option -%c",                         // -5
    "missing option argument",                    // -6
    "wrong number of arguments",                  // -7
    "double assignment of standard input",        // -8
    "invalid minimal support %g%%",               // -9
    "invalid minimal confidence %g%%",            // -10
    "invalid evaluation measure %d",              // -11
    "invalid value %g%% for evaluation measure",  // -12
    "invalid rule length %d",                     // -13
    "set id missing in file `%s', record %d",     // -14
    "item missing in file `%s', record %d",       // -15
    "duplicate item in file `%s', record %d",     // -16
    "too many fields in file `%s', record %d",    // -17
    "unknown indicator in file `%s', record %d",  // -18
    "unknown error",                              // -19
};

// How a run ends early: the message is already written; the code travels to
// the top of the run, where everything is released in one place.
struct MinerFailure {
  int code;
};

// Per-run context that the failure path needs.
struct Run {
  std::string* message = nullptr;
  const MinerHooks* hooks = nullptr;
  const char* out_name = nullptr;  // named output file, removed on failure
  bool out_opened = false;
};
Run* current = nullptr;

// Writes the message of code (outside -19..0: that of -19) with its
// arguments to standard error and ends the run with that code. The
// arguments must match the message's conversions.
[[noreturn]] void fail(int code, ...) {
  if (code > 0 || code < E_UNKNOWN) code = E_UNKNOWN;
  va_list args;
  va_start(args, code);
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(small, sizeof small, error_messages[-code], copy);
  va_end(copy);
  std::string text;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, length);
  } else if (length > 0) {
    text.resize(length + 1);
    std::vsnprintf(&text[0], text.size(), error_messages[-code], args);
    text.resize(length);
  }
  va_end(args);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  if (current && current->message) *current->message = text;
  throw MinerFailure{code};
}

// Asks the host's hook whether to stop, once every `every` transactions or
// rules (the hook may be slow compared with counting one transaction).
void check_interrupt(long done, long every = 1024) {
  if (done % every != 0 || !current || !current->hooks->interrupted) return;
  if (current->hooks->interrupted(current->hooks->data)) throw MinerFailure{E_INTERRUPTED};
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

void usage(const char* program) {
  std::printf("usage: %s [options] infile outfile [appfile]\n", program);
  std::printf("find association rules/hyperedges with apriori algorithm\n");
  std::printf("-h       hyperedge mode (default: rule mode)\n");
  std::printf("-s#      minimal support    of a rule/hyperedge (default: %g%%)\n", 10.0);
  std::printf("-c#      minimal confidence of a rule/hyperedge (default: %g%%)\n", 80.0);
  std::printf("-e#      additional rule evaluation measure (default: %d)\n", 0);
  std::printf("-!       print a list of additional rule evaluation measures\n");
  std::printf("-d#      minimal value of additional evaluation measure (default: %g%%)\n", 10.0);
  std::printf("-m#      minimal number of items per rule/hyperedge (default: %d)\n", 1);
  std::printf("-n#      maximal number of items per rule/hyperedge (default: %d)\n", 5);
  std::printf("-o       use original rule support definition (body & head)\n");
  std::printf("-t       write output in scanable form (quote certain characters)\n");
  std::printf("-p       print support/confidence with full precision\n");
  std::printf("-a       print absolute support (number of sets)\n");
  std::printf("-v       print value of additional rule evaluation measure\n");
  std::printf("-y       do not load item sets into memory (work on input file)\n");
  std::printf("-q       do not sort items w.r.t. their frequency\n");
  std::printf("-i#      ignore first # records of infile (default: %d)\n", 0);
  std::printf("-l       one set per record instead of set id and item\n");
  std::printf(
      "-b/f/r#  blanks, field and record separators (default: \" \\t\", \" \\t\", \"\\n\")\n");
  std::printf("infile   file to read item sets from\n");
  std::printf("outfile  file to write association rules/hyperedges to\n");
  std::printf("appfile  file stating item appearances (optional)\n");
  std::fflush(stdout);
}

void measure_list() {
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  std::printf("additional rule evaluation measures (option -e#)\n");
  std::printf("0: no additional rule evaluation measure\n");
  std::printf("1: absolute confidence difference to prior\n");
  std::printf("2: difference of confidence quotient to 1\n");
  std::printf("3: absolute difference of improvement value to 1\n");
  std::printf("4: information difference to prior\n");
  std::printf("5: normalized chi^2 measure\n");
  std::fflush(stdout);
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
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    char* s = argv[i];
    if (!(s[0] == '-' && s[1] != '\0')) {
      if (o.file_count >= 3) fail(E_ARGCNT);
      o.files[o.file_count++] = s;
      continue;
    }
    ++s;
    const char** text_option = nullptr;
    while (*s && !text_option) {
      const char letter = *s++;
      switch (letter) {
        case '!':
          measure_list();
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
          fail(E_OPTION, letter);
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
void check(const Options& o) {
  if (!(o.supp >= 0 && o.supp <= 100)) fail(E_SUPP, o.supp);
  if (!(o.conf >= 0 && o.conf <= 100)) fail(E_CONF, o.conf);
  if (o.min < 1) fail(E_RULELEN, o.min);
  if (o.max < 1) fail(E_RULELEN, o.max);
  if (o.eval < 0 || o.eval > 5) fail(E_MEASURE, o.eval);
  if (!(o.minval >= 0 && (o.eval == 3 || o.minval <= 100))) fail(E_MVAL, o.minval);
  if (o.file_count < 2) fail(E_ARGCNT);
  if (o.file_count == 3 && is_std_name(o.files[0]) && is_std_name(o.files[2])) fail(E_STDIN);
}

// Opens a named file for reading, or takes standard input; announces a named
// file when asked to.
std::FILE* open_input(const char* name, const char** shown) {
  if (is_std_name(name)) {
    *shown = "<stdin>";
    return stdin;
  }
  *shown = name;
  std::FILE* file = std::fopen(name, "r");
  if (!file) fail(E_FOPEN, name);
  return file;
}

void close_input() {
  if (in && in != stdin) std::fclose(in);
  in = nullptr;
}

// Reads the appearance file: a default keyword first, then one item per
// record with an optional keyword (none: appearance 0).
void read_appearances(const char* name) {
  const char* shown;
  if (!is_std_name(name)) std::fprintf(stderr, "reading %s ... ", name);
  in = open_input(name, &shown);
  int d = tfs_getfld(tfscan, in, buf, FIELD_LEN, nullptr);
  if (d < 0) fail(E_FREAD, shown);
  if (d == TFS_FLD) fail(E_FLDCNT, shown, 1);
  dfltapp = appearance_code(buf);
  if (dfltapp < 0) fail(E_UNKAPP, shown, 1);
  while (d > 0) {
    reccnt++;
    d = tfs_getfld(tfscan, in, buf, FIELD_LEN, nullptr);
    if (d < 0) fail(E_FREAD, shown);
    if (buf[0] == '\0') {
      if (d == TFS_FLD) fail(E_ITEMEXP, shown, reccnt + 1);
      continue;
    }
    int app = 0;
    if (d == TFS_FLD) {
      d = tfs_getfld(tfscan, in, sid, FIELD_LEN, nullptr);
      if (d < 0) fail(E_FREAD, shown);
      if (d == TFS_FLD) fail(E_FLDCNT, shown, reccnt + 1);
      app = appearance_code(sid);
      if (app < 0) fail(E_UNKAPP, shown, reccnt + 1);
    } else if (dfltapp == 0) {
      continue;
    }
    void* entry = st_insert(nimap, buf, 0, sizeof(ITEMREC));
    if (entry == ST_DUPLICATE) fail(E_DUPITEM, shown, reccnt + 1);
    if (!entry) fail(E_NOMEM);
    ITEMREC* item = static_cast<ITEMREC*>(entry);
    item->frequency = 0;
    item->appearance = static_cast<unsigned char>(app);
  }
  close_input();
  std::fprintf(stderr, "[%d item(s)] done.\n", nim_size(nimap));
}

// Reads every set of the open input into the tree or the store. A reader
// error ends the run with the file name and the record number.
template <typename Each>
void read_sets(const char* shown, bool one_per_record, Each each) {
  long done = 0;
  for (;;) {
    int r = scan_item_set(in, one_per_record ? 1 : 0);
    if (r == 0) break;
    if (r < 0) fail(r, shown, reccnt + 1);
    normalize_set(cis);
    each();
    check_interrupt(++done);
  }
}

// Removes the output file of a run that did not finish, when it is a plain
// file (never a device or a pipe).
void discard_output() {
  if (out && out != stdout) std::fclose(out);
  out = nullptr;
  if (current && current->out_opened && current->out_name) {
    struct stat info;
    if (stat(current->out_name, &info) == 0 && S_ISREG(info.st_mode))
      std::remove(current->out_name);
  }
}

// Releases everything a run holds and puts the process-wide state back.
void release_run() {
  ist_delete(istree);
  istree = nullptr;
  close_input();
  if (out && out != stdout) std::fclose(out);
  out = nullptr;
  reader_reset();
  std::fflush(stdout);
  std::fflush(stderr);
}

// The run itself; ends early by throwing MinerFailure.
void run(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "asirules";
  std::fprintf(stderr, "%s - find association rules/hyperedges with apriori algorithm\n", program);
  if (argc < 2) {
    std::fflush(stderr);
    usage(program);
    return;
  }
  Options o;
  if (!parse(argc, argv, o)) return;
  check(o);
  if (o.hedge) {
    o.minval = o.conf;
    o.conf = 100;
  }

  reader_reset();
  nimap = nim_create(0, 0, nullptr, nullptr);
  tfscan = tfs_create();
  if (!nimap || !tfscan) fail(E_NOMEM);
  tfs_chars(tfscan, TFS_CLS_BLANK, o.blanks);
  tfs_chars(tfscan, TFS_CLS_FIELD, o.fldseps);
  tfs_chars(tfscan, TFS_CLS_RECORD, o.recseps);
  cisvsz = isetvsz = isetcnt = reccnt = 0;
  isets = nullptr;
  dfltapp = 3;
  cis = setrec_create(0);
  if (!cis) fail(E_NOMEM);
  std::fprintf(stderr, "\n");

  if (o.file_count == 3) read_appearances(o.files[2]);

  // Reading the transactions.
  double t = now_seconds();
  const char* in_name;
  std::fprintf(stderr, "reading %s ... ", is_std_name(o.files[0]) ? "<stdin>" : o.files[0]);
  in = open_input(o.files[0], &in_name);
  reccnt = 0;
  const long start = std::ftell(in);
  if (start < 0) fail(E_FREAD, in_name);
  int maxcnt = 0;
  bool unit_values = true;  // every value lies in 0..1
  const int threads = miner_threads();
  const bool read_in_threads = o.load && o.one_per_record && !is_std_name(o.files[0]) &&
                               read_sets_parallel(o.files[0], threads, &maxcnt, &unit_values,
                                                  [](long done) { check_interrupt(done, 1); });
  if (!read_in_threads)
    read_sets(in_name, o.one_per_record, [&] {
      if (cis->count > maxcnt) maxcnt = cis->count;
      if (unit_values) unit_values = values_in_unit_interval(cis->values, cis->count);
      if (o.load) {
        if (store_set(cis) != 0) fail(E_NOMEM);
      } else {
        isetcnt++;
      }
    });
  if (o.load) close_input();
  std::fprintf(stderr, "[%d item(s), %d set(s)] done [%.2fs].\n", nim_size(nimap), isetcnt,
               seconds_since(t));

  // Sorting the items by frequency and recoding the loaded sets.
  const int n = nim_size(nimap);
  if (o.sort) {
    t = now_seconds();
    std::fprintf(stderr, "sorting items w.r.t. their frequency ... ");
    std::vector<int> map(n > 0 ? n : 1);
    nim_sort(nimap, item_cmp, nullptr, map.data(), 1);
    std::fprintf(stderr, "done [%.2fs].\n", seconds_since(t));
    if (o.load) {
      t = now_seconds();
      std::fprintf(stderr, "recoding loaded item sets ... ");
      const float smin =
          static_cast<float>(static_cast<double>(static_cast<float>(o.supp)) / 100 * isetcnt);
      int last = n - 1;
      while (last >= 0 && !(static_cast<ITEMREC*>(nim_data(nimap, last))->frequency >= smin))
        --last;
      for (int i = isetcnt - 1; i >= 0; --i) {
        SETREC* set = isets[i];
        for (int k = 0; k < set->count; ++k) set->items[k] = map[set->items[k]];
        ist_sort(set->items, set->values, set->count);
        int k = set->count;
        while (k > 0 && set->items[k - 1] > last) --k;
        set->count = k;
      }
      std::fprintf(stderr, "done [%.2fs].\n", seconds_since(t));
    }
  }

  // Building the tree level by level.
  const int maxsize = o.max < maxcnt ? o.max : maxcnt;
  {
    std::vector<char> codes(n > 0 ? n : 1);
    for (int i = 0; i < n; ++i)
      codes[i] = static_cast<char>(static_cast<ITEMREC*>(nim_data(nimap, i))->appearance);
    istree = ist_create(n, o.supp / 100, o.conf / 100, o.mode, codes.data());
    if (!istree) fail(E_NOMEM);
    istree->unit_values = unit_values && miner_tuning.prune_unit_values ? 1 : 0;
  }
  std::fprintf(stderr, "checking subsets of size");
  t = now_seconds();
  for (;;) {
    std::fprintf(stderr, " %d", istree->depth);
    if (o.load) {
      count_sets(istree, isets, isetcnt, threads, [](long done) { check_interrupt(done, 1); });
    } else {
      if (std::fseek(in, start, SEEK_SET) != 0) fail(E_FREAD, in_name);
      reccnt = 0;
      read_sets(in_name, o.one_per_record,
                [&] { ist_count(istree, cis->items, cis->values, cis->count, 0); });
    }
    if (istree->depth >= maxsize) break;
    const int added = ist_addlvl(istree);
    if (added < 0) fail(E_NOMEM);
    if (added > 0) break;
  }
  if (!o.load) close_input();
  std::fprintf(stderr, " done [%.2fs].\n", seconds_since(t));

  // Writing.
  t = now_seconds();
  const char* out_name;
  if (is_std_name(o.files[1])) {
    out = stdout;
    out_name = "<stdout>";
  } else {
    out_name = o.files[1];
    std::fprintf(stderr, "writing %s ... ", out_name);
    out = std::fopen(out_name, "w");
    if (!out) fail(E_FOPEN, out_name);
    current->out_name = out_name;
    current->out_opened = true;
  }
  ist_init(istree, o.min, o.eval, o.minval / 100);
  reccnt = 0;
  RuleFileSettings settings;
  settings.format = o.format;
  settings.scanable = o.scanable;
  settings.absolute = o.absolute;
  settings.max_size = maxsize;
  settings.use_intensity = o.use_intensity;
  settings.binomial_model = o.binomial_model;
  settings.min_gain = o.min_gain;
  settings.set_count = isetcnt;
  settings.keys_by_items = miner_tuning.keys_by_items;
  long rules_done = 0;
  auto between_rules = [](void* data) -> int {
    check_interrupt(++*static_cast<long*>(data), 128);
    return 0;
  };
  settings.interrupted = between_rules;
  settings.interrupt_data = &rules_done;
  if (o.hedge)
    write_hedges(out, istree, nimap, settings, &reccnt);
  else
    write_rules(out, istree, nimap, settings, &reccnt);
  if (std::fflush(out) != 0 || std::ferror(out)) fail(E_FWRITE, out_name);
  if (out != stdout) {
    std::FILE* file = out;
    out = nullptr;
    if (std::fclose(file) != 0) fail(E_FWRITE, out_name);
  }
  out = nullptr;
  current->out_opened = false;
  std::fprintf(stderr, "[%d %s(s)] done [%.2fs].\n", reccnt, o.hedge ? "hyperedge" : "rule",
               seconds_since(t));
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

int asirules_run(int argc, char** argv, const MinerHooks& hooks, std::string* message) {
  Run state;
  state.message = message;
  state.hooks = &hooks;
  current = &state;
  if (message) message->clear();
  int code = 0;
  try {
    run(argc, argv);
  } catch (const MinerFailure& failure) {
    code = failure.code;
  } catch (const std::bad_alloc&) {
    std::fputs("not enough memory\n", stderr);
    if (message) *message = "not enough memory";
    code = E_NOMEM;
  }
  if (code != 0) discard_output();
  release_run();
  current = nullptr;
  return code;
}

int asirules(int* argc, char** argv) {
  MinerHooks none;
  return asirules_run(*argc, argv, none, nullptr);
}

}  // namespace tavex_miner
