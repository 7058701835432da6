// Fuzz target of the rule miner's appearance file reader, through whole runs
// of the driver.
//
// Input layout: one flag byte, then the content of the appearance file.
// Flag 1 selects the one-set-per-record layout (-l) and its transaction
// file, flag 2 the hyperedge mode (-h), flag 4 makes the semicolon the only
// field separator (-f;) for both files, flag 8 reads the transactions once
// per level (-y), flag 16 keeps the items unsorted (-q). The transaction
// file is a small fixture of the chosen layout and separator.
//
// Checked after every run: the result is 0 or a code that reading an
// appearance file can give (with a message), a failed run left no output file (and no
// temporary file) behind and a run that succeeded wrote one. Then the same run without the
// appearance file must write exactly what a fresh process writes: nothing of the appearances (their
// default in particular) survives the run.
#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "miner/driver.h"
#include "miner/transactions.h"

using namespace tavex_miner;

namespace {

constexpr int kVariants = 32;

// The run's folder, a fresh one under /tmp per process.
std::string folder;
// What a run without an appearance file writes, per flag combination.
std::string plain_output[kVariants];

std::string path(const char* name) {
  return folder + "/" + name;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void write_file(const char* name, const char* bytes, std::size_t size) {
  std::FILE* f = std::fopen(path(name).c_str(), "wb");
  check(f != nullptr);
  if (size > 0) check(std::fwrite(bytes, 1, size, f) == size);
  check(std::fclose(f) == 0);
}

void write_text(const char* name, const std::string& text) {
  write_file(name, text.data(), text.size());
}

bool exists(const char* name) {
  struct stat info;
  return stat(path(name).c_str(), &info) == 0;
}

// No file of the folder is a leftover temporary output file.
bool no_temporary_files() {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool clean = true;
  while (dirent* entry = readdir(dir))
    if (std::strstr(entry->d_name, ".tmp-")) clean = false;
  closedir(dir);
  return clean;
}

std::string read_file(const char* name) {
  std::ifstream f(path(name), std::ios::binary);
  std::ostringstream text;
  text << f.rdbuf();
  return text.str();
}

// The transactions of the run, weighted, in the layout and with the field
// separator the flags select.
void write_transactions(int flags) {
  const bool pairs = !(flags & 1);
  const std::string sep = (flags & 4) ? ";" : " ";
  const char* const sets[] = {"a b c", "a b", "b c d", "a c d", "a b c d", "e"};
  std::string text;
  int id = 1;
  for (const char* set : sets) {
    std::string line;
    for (const char* c = set; *c; c++) {
      if (*c == ' ') continue;
      const std::string item = std::string(1, *c) + sep + (*c == 'b' ? "0.5" : "1");
      if (pairs) {
        text += std::to_string(id) + sep + item + "\n";
      } else {
        if (!line.empty()) line += sep;
        line += item;
      }
    }
    if (!pairs) text += line + "\n";
    id++;
  }
  write_text("sets.tab", text);
}

// One run of the driver with the flags' options; with_appearances adds the
// appearance file as the third file name.
int run(int flags, bool with_appearances, std::string* message) {
  std::vector<std::string> args{"asirules", "-s0", "-c0"};
  if (flags & 1) args.push_back("-l");
  if (flags & 2) args.push_back("-h");
  if (flags & 4) args.push_back("-f;");
  if (flags & 8) args.push_back("-y");
  if (flags & 16) args.push_back("-q");
  args.push_back(path("sets.tab"));
  args.push_back(path("out.txt"));
  if (with_appearances) args.push_back(path("app.txt"));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::remove(path("out.txt").c_str());
  MinerHooks hooks;
  return asirules_run(static_cast<int>(args.size()), argv.data(), hooks, message);
}


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Messages go nowhere (sanitizer reports are written to the descriptor,
  // not the stream).
  char name[] = "/tmp/tavex-fuzz-app-XXXXXX";
  if (!mkdtemp(name)) __builtin_trap();
  folder = name;
  stdout = std::fopen("/dev/null", "w");
  stderr = std::fopen("/dev/null", "w");
  if (!std::freopen("/dev/null", "r", stdin)) __builtin_trap();
  for (int flags = 0; flags < kVariants; flags++) {
    write_transactions(flags);
    std::string message;
    check(run(flags, false, &message) == 0);
    plain_output[flags] = read_file("out.txt");
    check(!plain_output[flags].empty());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  const int flags = bytes[0] % kVariants;
  write_transactions(flags);
  write_file("app.txt", reinterpret_cast<const char*>(bytes + 1), size - 1);

  std::string message;
  int code = run(flags, true, &message);
  check(code == 0 || code == E_NOMEM || code == E_FREAD || code == E_ITEMEXP || code == E_DUPITEM ||
        code == E_FLDCNT || code == E_UNKAPP);
  check(code == 0 || !message.empty());
  check(exists("out.txt") == (code == 0));
  check(no_temporary_files());

  check(run(flags, false, &message) == 0);
  check(read_file("out.txt") == plain_output[flags]);
  return 0;
}
