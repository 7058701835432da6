// Fuzz target of the rule miner's driver: its argument vector.
//
// Input layout: the arguments after the program name, separated by NUL
// bytes. An argument that starts with "-" is passed as it is (options, and
// "-" for the standard streams); any other argument is a file name and is
// replaced by one of a few fixtures picked by its first byte, so that a run
// only ever touches files of its own folder: a small transaction file in
// one-set-per-record layout, the same in set-identifier layout, an appearance
// file, a missing file, a directory and two output names. The fixtures are
// rewritten before every run (an output name may be one of them). The folder is a fresh one under
// /tmp per process.
//
// Checked after every run: the result is 0 or a code of the message table
// (with a message), and a failed run left no output file and no temporary file behind.
#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "miner/driver.h"
#include "miner/transactions.h"

using namespace tavex_miner;

namespace {

const char* const kFixtures[] = {"items.tab", "pairs.tab", "app.txt", "missing.tab",
                                 "folder",    "out.txt",   "out2.txt"};
constexpr int kFixtureCount = sizeof(kFixtures) / sizeof(kFixtures[0]);

// The run's folder (the fuzzer itself works with paths relative to the
// current directory, so the target does not change it).
std::string folder;

std::string path(const char* name) {
  return folder + "/" + name;
}

void write_file(const char* name, const char* text) {
  std::FILE* f = std::fopen(path(name).c_str(), "w");
  if (!f) __builtin_trap();
  std::fputs(text, f);
  std::fclose(f);
}

void write_fixtures() {
  write_file("items.tab",
             "a 1 b 1 c 1 \n"
             "a 1 b 0.5 \n"
             "b 1 c 2 d 1 \n"
             "\n"
             "a 1 c 1 d 0.25 \n"
             "a 1 b 1 c 1 d 1 \n");
  write_file("pairs.tab", "1 a\n1 b\n2 b\n2 c\n3 a\n3 c\n3 d\n");
  write_file("app.txt", "both\na body\nb head\nc\n");
  std::remove(path("missing.tab").c_str());
  std::remove(path("out.txt").c_str());
  std::remove(path("out2.txt").c_str());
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

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The fixtures live in a folder of our own; the driver's messages and the
  // usage text go nowhere (sanitizer reports are written to the descriptor,
  // not the stream); standard input is empty.
  char name[] = "/tmp/tavex-fuzz-args-XXXXXX";
  if (!mkdtemp(name)) __builtin_trap();
  folder = name;
  mkdir(path("folder").c_str(), 0700);
  stdout = std::fopen("/dev/null", "w");
  stderr = std::fopen("/dev/null", "w");
  if (!std::freopen("/dev/null", "r", stdin)) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::vector<std::string> args{"asirules"};
  std::string current;
  for (std::size_t i = 0; i <= size; i++) {
    if (i == size || bytes[i] == '\0') {
      if (i < size || !current.empty()) args.push_back(current);
      current.clear();
      if (args.size() > 64) break;
    } else {
      current.push_back(static_cast<char>(bytes[i]));
    }
  }
  for (std::size_t i = 1; i < args.size(); i++) {
    if (!args[i].empty() && args[i][0] == '-') continue;
    int pick = args[i].empty() ? 0 : static_cast<unsigned char>(args[i][0]) % kFixtureCount;
    if (!args[i].empty()) args[i] = path(kFixtures[pick]);
  }
  write_fixtures();
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  std::string message;
  MinerHooks hooks;
  int code = asirules_run(static_cast<int>(args.size()), argv.data(), hooks, &message);

  check(code == 0 || (code >= -21 && code <= -1));
  check(code == 0 || !message.empty());
  if (code != 0) check(!exists("out.txt") && !exists("out2.txt"));
  check(no_temporary_files());
  return 0;
}
