// A host's stop request reaches the miner wherever it may spend long: within
// an endless field, while a FIFO waits for a writer, while a level is added;
// the run then ends with E_INTERRUPTED.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "miner/driver.h"
#include "miner/itemset_tree.h"
#include "miner/parallel.h"
#include "miner/scanner.h"
#include "miner/transactions.h"
#include "test_support.h"
#include "transaction_fixtures.h"

using namespace tavex_miner;

namespace {

// A hook that says "stop" from its n-th question on, counting the questions.
struct StopAfter {
  int n;
  int asked = 0;
  static int hook(void* data) {
    StopAfter* s = static_cast<StopAfter*>(data);
    return ++s->asked >= s->n ? 1 : 0;
  }
  tavex::HostHooks hooks() {
    tavex::HostHooks h;
    h.interrupted = hook;
    h.data = this;
    return h;
  }
};

int run(std::vector<std::string> args, StopAfter& stop,
        const MinerTuning& tuning = MinerTuning()) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  MinerHooks hooks;
  hooks.interrupted = StopAfter::hook;
  hooks.data = &stop;
  return asirules_run(static_cast<int>(args.size()), argv.data(), hooks, nullptr, tuning);
}

}  // namespace

TEST(Interrupts, ScannerStopsAnEndlessField) {
  std::FILE* zero = std::fopen("/dev/zero", "r");
  if (!zero) GTEST_SKIP() << "no /dev/zero";
  TFSCAN* tfs = tfs_create();
  StopAfter stop{3};
  const tavex::HostHooks hooks = stop.hooks();
  tfs->hooks = &hooks;
  std::vector<char> buf(66);
  TFSIN* in = tfs_input_create(zero);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(tfs_getfld(tfs, in, buf.data(), 64, nullptr), TFS_ERR);
  tfs_input_delete(in);
  EXPECT_EQ(stop.asked, 3);
  TFSCAN* copy = tfs_dup(tfs);
  EXPECT_EQ(copy->hooks, nullptr);
  std::free(copy);
  std::free(tfs);
  std::fclose(zero);
}

TEST(Interrupts, RunOnADeviceOrAFifoWithoutWriterEndsInterrupted) {
  // The process number keeps two builds tested at once from sharing the FIFO.
  const std::string dir = testing::TempDir() + "tavex-" + std::to_string(getpid()) + "-";
  const std::string fifo = dir + "interrupt-fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string outfile = dir + "interrupt-out.txt";
  for (const std::string& input : {std::string("/dev/zero"), fifo}) {
    StopAfter stop{3};
    EXPECT_EQ(run({"asirules", "-l", input, outfile}, stop), E_INTERRUPTED) << input;
  }
  std::remove(fifo.c_str());
}

TEST(Interrupts, AddingALevelStopsAndLeavesTheTreeAsItWas) {
  // Four items in every transaction: the third level has nodes under several
  // nodes of the second, so the hook is asked more than once.
  const std::vector<Txn> txns(5, Txn{{0, 1, 2, 3}, {1, 1, 1, 1}});
  ISTREE* tree = ist_create(4, 0, 0, 1, nullptr);
  count_all(tree, txns);
  ASSERT_EQ(ist_addlvl(tree), 0);
  count_all(tree, txns);
  StopAfter stop{2};
  const tavex::HostHooks hooks = stop.hooks();
  tree->hooks = &hooks;
  EXPECT_EQ(ist_addlvl(tree), IST_STOPPED);
  EXPECT_EQ(tree->depth, 2);
  // Without the hook the same level is added as in an untouched tree.
  tree->hooks = nullptr;
  ASSERT_EQ(ist_addlvl(tree), 0);
  int nodes = 0;
  for (SETNODE* node = tree->levels[2]; node; node = node->next) ++nodes;
  EXPECT_EQ(nodes, 3);  // {0,1}, {0,2}, {1,2}
  ist_delete(tree);
}

namespace {

// The names in a folder, . and .. left out.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A stop asked at any question of a run, from the first to the last, in one
// thread and in several: the run ends interrupted and the old rule file
// stays as it was, never a part of the rules reported as done; asked after
// the last question, the run completes. No temporary file is left either way.
TEST(Interrupts, AStopAtAnyQuestionKeepsTheOldRuleFile) {
  const std::string dir = testing::TempDir() + "tavex-stop-" + std::to_string(getpid()) + "/";
  mkdir(dir.c_str(), 0700);
  const std::string input = dir + "in.tab", output = dir + "out.txt";
  {
    std::mt19937 draw(11);
    std::ofstream tab(input);
    for (int r = 0; r < 300; r++) {
      for (int i = 0; i < 14; i++)
        if (draw() % 2) tab << "i" << i << " 1 ";
      tab << "\n";
    }
  }
  const std::vector<std::string> args = {"asirules", "-l", "-s0", "-c99", "-n5", input, output};
  for (int threads : {1, 4}) {
    MinerTuning tuning;
    tuning.threads = threads;
    StopAfter never{INT_MAX};
    ASSERT_EQ(run(args, never, tuning), 0);
    const std::string reference = slurp(output);
    const int total = never.asked;
    ASSERT_GT(total, 1000);
    const int stride = total / 200;
    for (int n = 1; n <= total + 1; n += (n < 50 || n > total - 50) ? 1 : stride) {
      std::ofstream(output) << "old\n";
      StopAfter stop{n};
      const int code = run(args, stop, tuning);
      const std::string where = std::to_string(threads) + " threads, stop at question " +
                                std::to_string(n) + " of " + std::to_string(total);
      if (n <= total) {
        EXPECT_EQ(code, E_INTERRUPTED) << where;
        EXPECT_TRUE(slurp(output) == "old\n") << where << ": the old rule file was replaced";
      } else {
        EXPECT_EQ(code, 0) << where;
        EXPECT_TRUE(slurp(output) == reference) << where << ": the rule file is not whole";
      }
      EXPECT_EQ(entries(dir), (std::vector<std::string>{"in.tab", "out.txt"})) << where;
    }
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
  rmdir(dir.c_str());
}

// The host's hooks may run R code, so they must never be called from a worker
// thread. The threaded reader meets one field of 200 000 characters, long
// enough for a scanner to ask whether to stop in the middle of it: whoever
// asks there must be a worker watching its stop flag, not the host's hook.
TEST(Interrupts, HooksRunOnTheCallingThreadOnlyWhileReadingInThreads) {
  struct Watch {
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> asked{0}, off_thread{0};
    static void note(void* data) {
      Watch* w = static_cast<Watch*>(data);
      ++w->asked;
      if (std::this_thread::get_id() != w->caller) ++w->off_thread;
    }
    static int interrupted(void* data) {
      note(data);
      return 0;
    }
    static void progress(void* data, const char*, double, double) { note(data); }
  };
  const std::string dir = testing::TempDir() + "tavex-" + std::to_string(getpid()) + "-";
  const std::string input = dir + "long-field.tab";
  const std::string output = dir + "long-field-rules.txt";
  {
    std::string text;
    for (int r = 0; r < 20000; ++r) text += "a 1 b 1 c " + std::to_string(r % 2) + "\n";
    text += std::string(200000, 'x') + " 1 a 1\n";
    for (int r = 0; r < 20000; ++r) text += "b 1 c 1\n";
    std::FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  MinerTuning tuning;
  tuning.threads = 4;
  tuning.parallel_read_min_bytes = 0;
  tuning.read_slice_min_bytes = 0;
  tuning.count_thread_min_work = 0;
  tuning.recode_min_sets = 0;
  Watch watch;
  std::vector<std::string> args = {"asirules", "-l", "-s1", "-c10", input, output};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  MinerHooks hooks;
  hooks.interrupted = Watch::interrupted;
  hooks.progress = Watch::progress;
  hooks.data = &watch;
  // Whatever the run makes of such a field (a name too long to keep ends it
  // with an error naming the record), it reads it in threads first.
  asirules_run(static_cast<int>(argv.size()), argv.data(), hooks, nullptr, tuning);
  EXPECT_GT(watch.asked.load(), 0);
  EXPECT_EQ(watch.off_thread.load(), 0);
  std::remove(input.c_str());
  std::remove(output.c_str());
}

// A host may start a second run from a hook of the first (R code run during
// an interrupt check can): each run keeps its state to itself, so both write
// what they write alone, whether they read the same layout or not.
TEST(Interrupts, ARunStartedFromAHookOfAnotherLeavesBothUndisturbed) {
  const std::string dir = testing::TempDir() + "tavex-" + std::to_string(getpid()) + "-nested-";
  auto write = [](const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  std::string per_record, keyed;
  for (int r = 0; r < 3000; ++r) {
    per_record += "a 1 b " + std::to_string(r % 3 == 0) + " c " + std::to_string(r % 2) + "\n";
    keyed += "t" + std::to_string(r) + " x 1\nt" + std::to_string(r) + " y " +
             std::to_string(r % 5 != 0) + "\n";
  }
  write(dir + "outer.tab", per_record);
  write(dir + "inner.tab", keyed);
  const std::vector<std::string> outer = {"asirules", "-l", "-s5", "-c20", dir + "outer.tab",
                                          dir + "outer.txt"};
  const std::vector<std::string> inner = {"asirules", "-s5", "-c20", dir + "inner.tab",
                                          dir + "inner.txt"};
  struct Nest {
    std::vector<std::string> args;
    int started = 0;
    int code = -1;
    static int run(std::vector<std::string> args, const MinerHooks& hooks) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(&a[0]);
      return asirules_run(static_cast<int>(argv.size()), argv.data(), hooks, nullptr);
    }
    static int hook(void* data) {
      Nest* n = static_cast<Nest*>(data);
      if (n->started++ == 100) n->code = run(n->args, MinerHooks());
      return 0;
    }
  };
  ASSERT_EQ(Nest::run(outer, MinerHooks()), 0);
  ASSERT_EQ(Nest::run(inner, MinerHooks()), 0);
  const std::string outer_alone = slurp(dir + "outer.txt");
  const std::string inner_alone = slurp(dir + "inner.txt");
  ASSERT_FALSE(outer_alone.empty());
  ASSERT_FALSE(inner_alone.empty());
  std::remove((dir + "outer.txt").c_str());
  std::remove((dir + "inner.txt").c_str());

  Nest nest{inner};
  MinerHooks hooks;
  hooks.interrupted = Nest::hook;
  hooks.data = &nest;
  EXPECT_EQ(Nest::run(outer, hooks), 0);
  EXPECT_EQ(nest.code, 0);
  EXPECT_EQ(slurp(dir + "outer.txt"), outer_alone);
  EXPECT_EQ(slurp(dir + "inner.txt"), inner_alone);
  for (const char* name : {"outer.tab", "inner.tab", "outer.txt", "inner.txt"})
    std::remove((dir + name).c_str());
}
