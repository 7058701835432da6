// Output files of the transaction writer and of the rule miner: what a path
// names decides where the text goes (a regular file is replaced only once
// the new text is complete, a link keeps its link, a FIFO is written into),
// and a run that fails or is stopped leaves the old content and no temporary
// file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/host_hooks.h"
#include "export/output_file.h"
#include "export/transaction_file.h"
#include "miner/driver.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream text;
  text << f.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool is_link(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A fresh folder per test, removed with everything in it.
class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tavex-output-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // Names in the folder (and in its subfolder "real") that are temporary
  // output files.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    for (const std::string& dir : {folder_, path("real")}) {
      DIR* d = opendir(dir.c_str());
      if (!d) continue;
      while (dirent* entry = readdir(d))
        if (std::string(entry->d_name).find(".tmp-") != std::string::npos)
          found.push_back(entry->d_name);
      closedir(d);
    }
    return found;
  }

  std::string folder_;
};

// What the path of a case names before the write.
enum class Target { none, regular, absolute_link, relative_link, dangling_link, chained_links };

struct TargetCase {
  Target target;
  const char* label;
};

const TargetCase kTargets[] = {
    {Target::none, "new file"},
    {Target::regular, "existing regular file"},
    {Target::absolute_link, "link with an absolute path"},
    {Target::relative_link, "link with a relative path"},
    {Target::dangling_link, "link to a file not yet there"},
    {Target::chained_links, "link to a link"},
};

// Sets up the case under the name "out" and returns the file that must
// receive the text ("out" itself, or the file the links lead to).
std::string prepare(Target target, const std::string& folder) {
  mkdir((folder + "/real").c_str(), 0700);
  const std::string real = folder + "/real/data.txt";
  const std::string out = folder + "/out";
  switch (target) {
    case Target::none:
      return out;
    case Target::regular:
      write_file(out, "old\n");
      chmod(out.c_str(), 0640);
      return out;
    case Target::absolute_link:
      write_file(real, "old\n");
      EXPECT_EQ(symlink(real.c_str(), out.c_str()), 0);
      return real;
    case Target::relative_link:
      write_file(real, "old\n");
      EXPECT_EQ(symlink("real/data.txt", out.c_str()), 0);
      return real;
    case Target::dangling_link:
      EXPECT_EQ(symlink("real/data.txt", out.c_str()), 0);
      return real;
    case Target::chained_links:
      write_file(real, "old\n");
      EXPECT_EQ(symlink("data.txt", (folder + "/real/second").c_str()), 0);
      EXPECT_EQ(symlink("real/second", out.c_str()), 0);
      return real;
  }
  return out;
}

TEST_F(OutputFiles, TransactionFileReachesTheFinalTargetAndKeepsLinks) {
  const double values[] = {1, 0, 0.5, 1};
  const std::vector<std::string> names{"a", "b"};
  for (const TargetCase& c : kTargets) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    const std::string final_file = prepare(c.target, folder_);
    tavex::write_transaction_file(path("out"), values, 2, 2, names);
    EXPECT_EQ(read_file(final_file), "a 1 b 0.5 \nb 1 \n");
    EXPECT_EQ(is_link(path("out")), c.target != Target::none && c.target != Target::regular);
    EXPECT_TRUE(leftovers().empty());
    if (c.target == Target::regular) {
      struct stat info;
      ASSERT_EQ(stat(final_file.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0640u);  // the replaced file's permissions stay
    }
  }
}

// A FIFO (or a device) is written into, never replaced by a regular file.
TEST_F(OutputFiles, FifoIsWrittenIntoDirectly) {
  const std::string fifo = path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(fifo.c_str(), path("link").c_str()), 0);
  const double values[] = {1, 2};
  for (const std::string& name : {fifo, path("link")}) {
    SCOPED_TRACE(name);
    // A reader that does not block, so that opening the FIFO for writing
    // returns at once and the small text fits its buffer.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    tavex::write_transaction_file(name, values, 2, 1, {"x"});
    char text[64] = {0};
    const ssize_t got = read(reader, text, sizeof text - 1);
    close(reader);
    EXPECT_EQ(std::string(text, got > 0 ? got : 0), "x 1 \nx 2 \n");
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(is_link(path("link")));
  }
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(OutputFiles, DiscardedOutputLeavesTheTargetAsItWas) {
  for (const TargetCase& c : kTargets) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    const std::string final_file = prepare(c.target, folder_);
    const bool existed = access(final_file.c_str(), F_OK) == 0;
    {
      tavex::OutputFile file;
      ASSERT_TRUE(file.open(path("out")));
      std::fputs("half a line", file.get());
      std::fflush(file.get());
      EXPECT_EQ(existed ? read_file(final_file) : "", existed ? "old\n" : "");
    }  // never committed
    EXPECT_EQ(access(final_file.c_str(), F_OK) == 0, existed);
    if (existed) {
      EXPECT_EQ(read_file(final_file), "old\n");
    }
    EXPECT_TRUE(leftovers().empty());
  }
  // A folder cannot be replaced by a file, and nothing is created beside it.
  tavex::OutputFile file;
  EXPECT_FALSE(file.open(path("real")));
  EXPECT_TRUE(leftovers().empty());
}

// Runs the miner on a small file in the test's folder; the hook, when given,
// asks the run to stop after `stop_after` checks.
struct StopAfter {
  int calls = 0;
  int stop_after = 0;
};

int stop_hook(void* data) {
  StopAfter* s = static_cast<StopAfter*>(data);
  return ++s->calls > s->stop_after ? 1 : 0;
}

int run_miner(std::vector<std::string> args, StopAfter* stop = nullptr) {
  args.insert(args.begin(), "asirules");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  tavex_miner::MinerHooks hooks;
  if (stop) {
    hooks.interrupted = stop_hook;
    hooks.data = stop;
  }
  std::string message;
  return tavex_miner::asirules_run(static_cast<int>(args.size()), argv.data(), hooks, &message);
}

// Enough rules that the writer asks the hook several times.
std::string many_items() {
  std::string text;
  for (int row = 0; row < 40; ++row) {
    for (int item = 0; item < 12; ++item)
      if ((row + item) % 3 != 0) text += "i" + std::to_string(item) + " 1 ";
    text += "\n";
  }
  return text;
}

TEST_F(OutputFiles, StoppedRunKeepsTheOldRuleFile) {
  for (const TargetCase& c : kTargets) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    write_file(path("t.tab"), many_items());
    const std::string final_file = prepare(c.target, folder_);
    const bool existed = access(final_file.c_str(), F_OK) == 0;
    // A whole run into another file counts the checks of the hook; a run
    // stopped halfway through them is stopped while the rules are written.
    StopAfter count;
    count.stop_after = 1000000;
    ASSERT_EQ(run_miner({"-l", "-s0", "-c0", "-n3", path("t.tab"), path("whole.txt")}, &count), 0);
    const std::string complete = read_file(path("whole.txt"));
    ASSERT_GE(count.calls, 2);
    StopAfter stop;
    stop.stop_after = count.calls / 2;
    EXPECT_EQ(run_miner({"-l", "-s0", "-c0", "-n3", path("t.tab"), path("out")}, &stop),
              tavex_miner::E_INTERRUPTED);
    EXPECT_EQ(access(final_file.c_str(), F_OK) == 0, existed);
    if (existed) {
      EXPECT_EQ(read_file(final_file), "old\n");
    }
    EXPECT_EQ(is_link(path("out")), c.target != Target::none && c.target != Target::regular);
    EXPECT_TRUE(leftovers().empty());
    // The same run to its end writes the whole file through the link.
    EXPECT_EQ(run_miner({"-l", "-s0", "-c0", "-n3", path("t.tab"), path("out")}), 0);
    EXPECT_EQ(read_file(final_file), complete);
    EXPECT_TRUE(leftovers().empty());
  }
}

// The lines of a rule file with the body items of every line and the lines
// themselves in sorted order: not sorting the items by frequency (-q) changes
// the order in which rules and their body items come, nothing else.
std::string normalized_rules(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t arrow = line.find(" -> ");
    if (arrow != std::string::npos) {
      std::vector<std::string> body;
      std::istringstream names(line.substr(0, arrow));
      for (std::string name; names >> name;) body.push_back(name);
      std::sort(body.begin(), body.end());
      std::string joined;
      for (const std::string& name : body) joined += name + " ";
      line = joined + line.substr(arrow + 1);
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Results do not depend on loading the sets (-y) or sorting the items (-q):
// an item listed twice in a record keeps one defined value, and with the
// support on body and head (-o) and values above 1 no pair is lost to the
// trimming of the loaded sets.
TEST_F(OutputFiles, RulesDoNotDependOnLoadingOrSorting) {
  struct Case {
    const char* label;
    const char* text;
    std::vector<std::string> options;
  } cases[] = {
      {"repeated items",
       "d 0.5 d 0.5 d 1 b 1 b 1 b 1 a 0.5 b 0.5 \na 1 d 0.5 c 1 a 0.5 \n",
       {"-l", "-s0", "-c0", "-n2"}},
      {"-o with values above 1",
       "a 2.5 b 2 c 1 \nb 2 c 1 \nb 2 c 1 \nb 2 c 1 \nb 2 c 1 \nb 2 c 1 \nc 1 \nc 1 \nc 1 \nc 1 \n",
       {"-l", "-o", "-s30", "-c0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(path("t.tab"), c.text);
    std::string first;
    for (const char* mode : {"", "-y", "-q"}) {
      std::vector<std::string> args = c.options;
      if (*mode) args.push_back(mode);
      args.push_back(path("t.tab"));
      args.push_back(path("rules.txt"));
      ASSERT_EQ(run_miner(args), 0) << mode;
      const std::string rules = normalized_rules(read_file(path("rules.txt")));
      EXPECT_GT(std::count(rules.begin(), rules.end(), '\n'), 1) << mode;
      if (!*mode)
        first = rules;
      else
        EXPECT_EQ(rules, first) << mode;
    }
  }
}

}  // namespace

// A stop asked while the transaction file is written, in one thread and in
// several: Interrupted, the old file as it was, no temporary file; a stop
// asked after the last block changes nothing.
TEST_F(OutputFiles, StoppedTransactionFileKeepsTheOldFile) {
  // About 20 blocks of rows.
  const std::size_t nrow = 400000, ncol = 30;
  std::vector<double> values(nrow * ncol, 1);
  std::vector<std::string> names;
  for (std::size_t j = 0; j < ncol; ++j) names.push_back("column" + std::to_string(j));
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    StopAfter never{0, 1 << 30};
    tavex::HostHooks hooks;
    hooks.interrupted = stop_hook;
    hooks.data = &never;
    tavex::write_transaction_file(path("whole.tab"), values.data(), nrow, ncol, names, threads,
                                  &hooks);
    ASSERT_GT(never.calls, 8);
    // One thread asks once per block, so every question can be aimed at;
    // with more, the questions while waiting depend on timing, and only the
    // first two (before the first block it takes, before the next one) are
    // always asked.
    std::vector<int> stops = {0, 1};
    if (threads == 1) stops.insert(stops.end(), {never.calls / 2, never.calls - 2});
    for (int after : stops) {
      std::ofstream(path("out.tab")) << "old\n";
      StopAfter stop{0, after};
      hooks.data = &stop;
      EXPECT_THROW(tavex::write_transaction_file(path("out.tab"), values.data(), nrow, ncol,
                                                 names, threads, &hooks),
                   tavex::Interrupted)
          << "stop after " << after << " of " << never.calls;
      EXPECT_EQ(read_file(path("out.tab")), "old\n");
      EXPECT_TRUE(leftovers().empty());
    }
  }
}
