// The miner's faster paths against the paths they replace, on random files:
// threads for reading and counting (1, 2 and 8 threads), -o pruned at the
// support when values lie in 0..1, sub-rule values keyed by items, values
// written without printf; and the thread count read from the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "miner/driver.h"
#include "miner/parallel.h"
#include "miner/rule_file.h"
#include "miner/rule_reader.h"
#include "test_support.h"

using namespace tavex_miner;

namespace {

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// What a random file holds.
struct Shape {
  bool weighted = false;  // values in 0..1 with some fractions, else all 1
  bool wide = false;      // some values above 1 and below 0
  bool odd = false;       // occasional oddities: empty lines, repeats, runs of blanks, CRLF
  int sets = 6000;
};

// One set per record, "name value" pairs; names item0 .. item39 drawn with
// falling popularity so that the tree gets a few levels.
std::string random_file(std::mt19937& rng, const Shape& shape) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::string text;
  for (int s = 0; s < shape.sets; ++s) {
    if (shape.odd && unit(rng) < 0.02) {
      text += unit(rng) < 0.5 ? "\n" : "  \t\n";
      continue;
    }
    int length = 1 + static_cast<int>(unit(rng) * 8);
    for (int k = 0; k < length; ++k) {
      int item = static_cast<int>(40 * unit(rng) * unit(rng));
      text += "item" + std::to_string(item) + " ";
      if (shape.wide && unit(rng) < 0.05) {
        text += unit(rng) < 0.5 ? "1.75" : "-0.25";
      } else if (shape.weighted && unit(rng) < 0.3) {
        char value[32];
        std::snprintf(value, sizeof value, "%.6g", unit(rng));
        text += value;
      } else {
        text += "1";
      }
      if (shape.odd && unit(rng) < 0.03) text += " item3 1";  // a repeated item, often
      text += (shape.odd && unit(rng) < 0.05) ? "  " : " ";
    }
    if (shape.odd && unit(rng) < 0.05) text += "\r";  // a CRLF line end
    text += "\n";
  }
  return text;
}

class FasterPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavex-faster-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // The rule file of one run with the tuning given, or "status N: message".
  std::string mine(const std::string& input, std::vector<std::string> options,
                   const MinerTuning& tuning) {
    const std::string output = dir_ + "/rules.txt";
    std::remove(output.c_str());
    std::vector<std::string> args = {"asirules"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(input);
    args.push_back(output);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    std::string message;
    int code =
        asirules_run(static_cast<int>(argv.size()), argv.data(), MinerHooks(), &message, tuning);
    if (code != 0) return "status " + std::to_string(code) + ": " + message;
    return slurp(output);
  }

  // The sequential reference: one thread, every faster path off.
  static MinerTuning reference() {
    MinerTuning t;
    t.threads = 1;
    t.prune_unit_values = false;
    t.keys_by_items = false;
    t.parallel_read_min_bytes = 1L << 62;
    t.reduce_sets = false;
    return t;
  }

  static MinerTuning threads(int n) {
    MinerTuning t;
    t.threads = n;
    t.parallel_read_min_bytes = 0;
    t.read_slice_min_bytes = 0;
    t.count_thread_min_work = 0;
    t.recode_min_sets = 0;
    return t;
  }

  std::string dir_;
};

TEST_F(FasterPaths, SameRuleFileForEveryThreadCountOnRandomFiles) {
  struct Case {
    const char* what;
    Shape shape;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"unit weights", {false, false, false}, {"-l", "-s2", "-c50", "-n4"}},
      {"weighted", {true, false, false}, {"-l", "-s2", "-c50", "-n4"}},
      {"weighted, rule support", {true, false, false}, {"-l", "-s2", "-c50", "-n4", "-o"}},
      {"values outside 0..1", {true, true, false}, {"-l", "-s3", "-c50", "-n4", "-o"}},
      {"odd records, scanable", {true, false, true}, {"-l", "-s2", "-c50", "-t", "-g10"}},
      {"hyperedges", {true, false, false}, {"-l", "-s2", "-c20", "-h", "-a"}},
      {"unsorted, percent", {false, false, true}, {"-l", "-s2", "-c50", "-q", "-p"}},
  };
  std::mt19937 rng(test_seed());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = dir_ + "/in.tab";
    write_file(input, random_file(rng, c.shape));
    const std::string expected = mine(input, c.options, reference());
    ASSERT_GT(expected.size(), 200u) << expected;
    for (int n : {1, 2, 8}) EXPECT_TRUE(mine(input, c.options, threads(n)) == expected) << n;
  }
}

// A slice boundary inside a set (a record that ends after an item name, so
// its value is the next record's first field) and reader errors send the file
// to the sequential reader: same sets, same error and record number.
TEST_F(FasterPaths, ThreadedReaderFallsBackWhereSetsCrossRecords) {
  std::mt19937 rng(test_seed());
  const std::string body = random_file(rng, Shape());
  const std::vector<std::pair<const char*, std::string>> files = {
      {"a set across two records",
       body.substr(0, body.size() / 2) + "item1 1 item2\n1\n" + body.substr(body.size() / 2)},
      {"missing item in the middle",
       body.substr(0, body.size() / 3) + "item1 1 ,, 1\n" + body.substr(body.size() / 3)},
      {"no final newline", body + "item5 1 item6 0.5"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.first);
    const std::string input = dir_ + "/in.tab";
    write_file(input, f.second);
    const std::vector<std::string> options = {"-l", "-s2", "-c50", "-f ,"};
    const std::string expected = mine(input, options, reference());
    for (int n : {2, 8}) EXPECT_EQ(mine(input, options, threads(n)), expected) << n;
  }
}

// Items that the appearance file leaves out are skipped in every slice.
TEST_F(FasterPaths, ThreadedReaderKeepsTheAppearanceFileItems) {
  std::mt19937 rng(test_seed());
  const std::string input = dir_ + "/in.tab";
  write_file(input, random_file(rng, Shape{true, false, false}));
  const std::string appearance = dir_ + "/app.txt";
  write_file(appearance, "none\nitem0 body\nitem1 both\nitem2\nitem3 head\nitem5 both\n");
  const std::vector<std::string> options = {"-l", "-s1", "-c30"};
  auto run = [&](const MinerTuning& tuning) {
    std::string output = dir_ + "/rules.txt";
    std::vector<std::string> args = {"asirules", "-l", "-s1", "-c30", input, output, appearance};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    EXPECT_EQ(
        asirules_run(static_cast<int>(argv.size()), argv.data(), MinerHooks(), nullptr, tuning), 0);
    return slurp(output);
  };
  const std::string expected = run(reference());
  EXPECT_NE(expected.find("item3"), std::string::npos);
  for (int n : {2, 8}) EXPECT_EQ(run(threads(n)), expected) << n;
}

// Pruning at the support under -o gives the file of the unpruned tree, with
// unit and fractional weights, in rule and hyperedge mode.
TEST_F(FasterPaths, RuleSupportPrunedAtTheSupportWritesTheSameFile) {
  std::mt19937 rng(test_seed());
  for (bool weighted : {false, true}) {
    const std::string input = dir_ + "/in.tab";
    write_file(input, random_file(rng, Shape{weighted, false, false}));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-l", "-o", "-s3", "-c40", "-n5"},
          std::vector<std::string>{"-l", "-o", "-s1", "-c60", "-g5"},
          std::vector<std::string>{"-l", "-o", "-s2", "-c30", "-h"}}) {
      MinerTuning pruned = reference();
      pruned.prune_unit_values = true;
      const std::string expected = mine(input, options, reference());
      ASSERT_GT(expected.size(), 100u) << expected;
      EXPECT_EQ(mine(input, options, pruned), expected) << weighted << " " << options[2];
    }
  }
}

// Sub-rule values by items against by text, also where a name holds a space
// (only a field separator other than the blank lets one through): the text
// map is then kept, since "a b" + "c" and "a" + "b c" give the same text.
TEST_F(FasterPaths, SubruleValuesByItemsMatchTheTextMap) {
  std::mt19937 rng(test_seed());
  std::string spaced = random_file(rng, Shape{true, false, false});
  for (char& c : spaced)
    if (c == ' ') c = ',';
  for (std::size_t at = spaced.find("item1,"); at != std::string::npos;
       at = spaced.find("item1,", at + 1))
    spaced.replace(at, 6, "item 1,");
  for (std::size_t at = spaced.find(",\n"); at != std::string::npos; at = spaced.find(",\n", at))
    spaced.erase(at, 1);
  struct Case {
    std::string text;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {random_file(rng, Shape{true, false, false}), {"-l", "-s1", "-c40", "-n5"}},
      {random_file(rng, Shape{false, false, true}), {"-l", "-s2", "-c40", "-t", "-g3"}},
      {spaced, {"-l", "-s1", "-c40", "-f,", "-b\\t"}},
  };
  for (const Case& c : cases) {
    const std::string input = dir_ + "/in.tab";
    write_file(input, c.text);
    MinerTuning by_items = reference();
    by_items.keys_by_items = true;
    const std::string expected = mine(input, c.options, reference());
    ASSERT_GT(expected.size(), 200u) << expected;
    EXPECT_EQ(mine(input, c.options, by_items), expected) << c.options[1];
  }
}

TEST(ValueFormat, SameBytesAsPrintf) {
  std::vector<double> values = {0.0,         -0.0,   1.0,    100.0,    1e-300,   5e-324,
                                1e300,       -1e300, 1.5e16, 0.125,    1.0 / 3,  2.5e-7,
                                99.99999999, NAN,    -NAN,   INFINITY, -INFINITY};
  std::mt19937_64 rng(test_seed());
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 20000; ++i) {
    values.push_back((unit(rng) - 0.3) * std::pow(10.0, static_cast<int>(unit(rng) * 40) - 20));
    std::uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
  }
  for (const char* format : {"%.16f", "%g%%"}) {
    for (double v : values) {
      std::string line;
      format_value(line, format, v);
      std::vector<char> expected(std::snprintf(nullptr, 0, format, v) + 1);
      std::snprintf(expected.data(), expected.size(), format, v);
      ASSERT_EQ(line, ", " + std::string(expected.data())) << format << " " << v;
    }
  }
}

// The thread count from the tuning, TAVEX_THREADS and the limits.
TEST(MinerThreads, FromEnvironmentAndLimits) {
  struct Case {
    int tuning;
    const char* threads;
    const char* check;
    const char* omp;
    int expected;  // 0: the cores available (at most 64)
  };
  const Case cases[] = {
      {0, "3", nullptr, nullptr, 3},   {5, "3", nullptr, nullptr, 5},
      {0, "8", "TRUE", nullptr, 2},    {0, "8", "false", nullptr, 8},
      {0, "8", nullptr, "4", 4},       {0, "1", "TRUE", nullptr, 1},
      {0, "abc", nullptr, nullptr, 0}, {0, "-2", nullptr, nullptr, 0},
      {0, "3x", nullptr, nullptr, 0},  {0, "1000", nullptr, nullptr, 64},
  };
  MinerTuning tuning;
  const char* names[] = {"TAVEX_THREADS", "_R_CHECK_LIMIT_CORES_", "OMP_THREAD_LIMIT"};
  std::vector<std::string> before;
  std::vector<bool> had;
  for (const char* name : names) {
    const char* v = std::getenv(name);
    had.push_back(v != nullptr);
    before.push_back(v ? v : "");
  }
  unsetenv("TAVEX_THREADS");
  unsetenv("_R_CHECK_LIMIT_CORES_");
  unsetenv("OMP_THREAD_LIMIT");
  tuning.threads = 0;
  int cores = miner_threads(tuning);
  if (cores > 64) cores = 64;
  for (const Case& c : cases) {
    tuning.threads = c.tuning;
    const char* values[] = {c.threads, c.check, c.omp};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    EXPECT_EQ(miner_threads(tuning), c.expected ? c.expected : cores) << c.threads;
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i])
      setenv(names[i], before[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

// Rules kept in memory against the rule file they replace, read back: the
// same rules in the same order with the same names, and every value the
// same bits (a reader of the file gets the 16 printed decimals back).
TEST_F(FasterPaths, RulesInMemoryAreTheParsedRuleFile) {
  struct Case {
    const char* what;
    Shape shape;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"unit weights", {false, false, false}, {"-l", "-t", "-s2", "-c50", "-n4"}},
      {"weighted, no filter", {true, false, false}, {"-l", "-t", "-s2", "-c0", "-n3"}},
      {"weighted, rule support, binomial", {true, false, false},
       {"-l", "-t", "-s2", "-c40", "-n4", "-o", "-j"}},
      {"values outside 0..1", {true, true, false}, {"-l", "-t", "-s3", "-c50", "-n4", "-o"}},
      {"odd records, classical filter, gain", {true, false, true},
       {"-l", "-t", "-s2", "-c30", "-i", "-g5", "-m2"}},
  };
  auto bits = [](double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
  };
  std::mt19937 rng(test_seed());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = dir_ + "/in.tab";
    write_file(input, random_file(rng, c.shape));
    const std::string text = mine(input, c.options, reference());
    std::istringstream file(text);
    const RuleTable expected = read_rule_file(file);
    ASSERT_GT(expected.size(), 5u) << text.substr(0, 200);
    for (int n : {1, 2, 8}) {
      SCOPED_TRACE(n);
      std::vector<std::string> args = {"asirules"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back(input);
      args.push_back(dir_ + "/never-written.txt");
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(&a[0]);
      RuleSink sink;
      MinerHooks hooks;
      hooks.rules = &sink;
      ASSERT_EQ(
          asirules_run(static_cast<int>(argv.size()), argv.data(), hooks, nullptr, threads(n)), 0);
      EXPECT_FALSE(std::ifstream(dir_ + "/never-written.txt").good());
      const RuleTable& got = sink.table;
      ASSERT_EQ(got.size(), expected.size());
      ASSERT_EQ(got.body_start, expected.body_start);
      for (std::size_t r = 0; r < got.size(); ++r) {
        ASSERT_EQ(got.names[got.heads[r]], expected.names[expected.heads[r]]) << r;
        for (std::size_t p = got.body_start[r]; p < got.body_start[r + 1]; ++p)
          ASSERT_EQ(got.names[got.body_items[p]], expected.names[expected.body_items[p]]) << r;
        for (std::size_t v = 0; v < RULE_VALUES; ++v) {
          const double a = got.values[r * RULE_VALUES + v];
          const double b = expected.values[r * RULE_VALUES + v];
          ASSERT_EQ(bits(a), bits(b)) << "rule " << r << " value " << v << ": " << a << " " << b;
        }
      }
    }
  }
}

// The filter of a sink sees every rule's values and keeps only what it says.
TEST_F(FasterPaths, RuleSinkKeepsWhatItsFilterKeeps) {
  std::mt19937 rng(test_seed());
  const std::string input = dir_ + "/in.tab";
  write_file(input, random_file(rng, Shape{true, false, false}));
  auto run = [&](RuleSink& sink) {
    std::vector<std::string> args = {"asirules", "-l", "-s2", "-c50", input, "-"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    MinerHooks hooks;
    hooks.rules = &sink;
    EXPECT_EQ(asirules_run(static_cast<int>(argv.size()), argv.data(), hooks, nullptr), 0);
  };
  RuleSink all, some;
  run(all);
  ASSERT_GT(all.table.size(), 10u);
  // Halfway between the lowest and the highest confidence (in percent).
  double low = 100, high = 0;
  for (std::size_t r = 0; r < all.table.size(); ++r) {
    low = std::min(low, all.table.values[r * RULE_VALUES + 3]);
    high = std::max(high, all.table.values[r * RULE_VALUES + 3]);
  }
  ASSERT_LT(low, high);
  const double bound = (low + high) / 2;
  some.keep = [bound](const double* values, int) { return values[3] >= bound; };
  run(some);
  std::size_t kept = 0;
  for (std::size_t r = 0; r < all.table.size(); ++r) {
    if (all.table.values[r * RULE_VALUES + 3] < bound) continue;
    ASSERT_LT(kept, some.table.size());
    EXPECT_EQ(all.table.heads[r], some.table.heads[kept]);
    EXPECT_EQ(all.table.values[r * RULE_VALUES + 6], some.table.values[kept * RULE_VALUES + 6]);
    ++kept;
  }
  EXPECT_EQ(kept, some.table.size());
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, all.table.size());
}

}  // namespace
