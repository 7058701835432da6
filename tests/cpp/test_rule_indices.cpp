// The indices the rules handed over in memory get beside the miner's: their
// special cases, the number of subjects a transaction file's supports give,
// the rules kept by a filter, and the stop between slices of a large table.
// (That every value has the bits of the R computation is checked from R, on
// random tables, against the package's R code.)
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "common/host_hooks.h"
#include "miner/driver.h"
#include "miner/rule_file.h"
#include "miner/rule_indices.h"

using namespace tavex_miner;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Stands for R's NA: a NaN the tests can tell from the computed ones.
const double kUnknown = -12345.5;

// A table of rules a -> h with these values (the rest 0): occurrences of body
// and head, and the support, confidence and classical index in percent.
RuleTable rules_of(const std::vector<std::vector<double>>& rows) {
  RuleTable t;
  t.names = {"h", "a"};
  for (const std::vector<double>& row : rows) {
    t.heads.push_back(0);
    t.body_items.push_back(1);
    t.body_start.push_back(t.body_items.size());
    std::vector<double> v(RULE_VALUES, 0.0);
    v[RULE_OCC_BODY] = row[0];
    v[RULE_OCC_HEAD] = row[1];
    v[RULE_SUPPORT] = row[2];
    v[RULE_CONFIDENCE] = row[3];
    if (row.size() > 4) v[RULE_CLASSICAL] = row[4];
    t.values.insert(t.values.end(), v.begin(), v.end());
  }
  return t;
}

}  // namespace

TEST(RuleIndices, SpecialCasesOfTheEntropyAndThePower) {
  struct Case {
    double counter, base, h;
  };
  const Case cases[] = {
      {0, 0, 0},    {3, 0, 0},  {3, -2, 0},  // no subject: no counter-example
      {0, 10, 0},                           // none among ten
      {5, 10, 1},   {9, 10, 1}, {12, 10, 1},  // half or more, and past the base
      {-1, 10, 0},                            // a float sum a hair below 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(counter_example_entropy(c.counter, c.base, kUnknown), c.h)
        << c.counter << " of " << c.base;
  const double u = 0.2;
  EXPECT_DOUBLE_EQ(counter_example_entropy(2, 10, kUnknown),
                   -(1 - u) * std::log2(1 - u) - u * std::log2(u));
  EXPECT_EQ(counter_example_entropy(1, kNaN, kUnknown), kUnknown);
  EXPECT_EQ(counter_example_entropy(kNaN, 10, kUnknown), kUnknown);
  EXPECT_EQ(counter_example_entropy(kNaN, 0, kUnknown), 0);

  EXPECT_EQ(r_power(0, 0.25), 0);
  EXPECT_EQ(r_power(1, 0.25), 1);
  EXPECT_EQ(r_power(0.0625, 0.25), 0.5);
  EXPECT_EQ(r_power(-3, 2), 9);
  EXPECT_EQ(r_power(kNaN, 0), 1);
  EXPECT_TRUE(std::isnan(r_power(kNaN, 0.25)));
}

TEST(RuleIndices, IndicesOfOneRule) {
  double out[RULE_INDICES];
  // The published 2 x 2 table (16, 4, 24, 56): n 100, a 20, b 40, a and b 16.
  literature_indices(100, 20, 40, 16, 0.9, kUnknown, out);
  EXPECT_NEAR(out[INDEX_IMPLICATION_INDEX], -2.309, 5e-4);
  EXPECT_DOUBLE_EQ(out[INDEX_IMPLICATION_INCLUSION], std::sqrt(out[INDEX_INCLUSION] * 0.9));
  // Counter-examples are two thirds of the body: inclusion 0 however large n is.
  literature_indices(4000, 600, 1000, 200, 0.9999, kUnknown, out);
  EXPECT_EQ(out[INDEX_INCLUSION], 0);
  EXPECT_EQ(out[INDEX_IMPLICATION_INCLUSION], 0);
  // Every subject has the head: no counter-example can be expected.
  literature_indices(100, 30, 100, 30, 0, kUnknown, out);
  EXPECT_EQ(out[INDEX_INCLUSION], 1);
  EXPECT_EQ(out[INDEX_IMPLICATION_INCLUSION], 0);
  EXPECT_TRUE(std::isnan(out[INDEX_IMPLICATION_INDEX]));
  // No number of subjects: nothing is known.
  literature_indices(kNaN, 30, 50, 20, 0.5, kUnknown, out);
  for (double v : out) EXPECT_EQ(v, kUnknown);
}

TEST(RuleIndices, SubjectsOfATransactionFileAreTheRoundedMedianOfTheSupports) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> rows;  // body, head, support %, confidence %
    bool rule_support;
    double n;
  };
  const Case cases[] = {
      {"odd count", {{50, 5, 50, 50}, {25, 5, 25, 50}, {55, 5, 50, 50}}, false, 100},
      // Quotients 100 and 101: the mean 100.5 rounds to even.
      {"even count, half down", {{50, 5, 50, 50}, {25.25, 5, 25, 50}}, false, 100},
      // Quotients 101 and 102: 101.5 rounds to 102.
      {"even count, half up", {{25.25, 5, 25, 50}, {51, 5, 50, 50}}, false, 102},
      {"no support and no quotient left out",
       {{10, 5, 0, 50}, {0, 5, 0, 0}, {100, 5, 50, 50}}, false, 200},
      // The support counts body and head: 40 * 0.25 / 0.25.
      {"support of the rule", {{40, 5, 25, 25}}, true, 40},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rule_subjects(rules_of(c.rows), c.rule_support), c.n) << c.what;
  EXPECT_TRUE(std::isnan(rule_subjects(rules_of({}), false)));
  EXPECT_TRUE(std::isnan(rule_subjects(rules_of({{0, 5, 0, 0}}), false)));
}

TEST(RuleIndices, KeptRulesKeepTheirItemsValuesAndIndicesInOrder) {
  RuleTable t;
  t.names = {"a", "b", "c", "d"};
  // Rules of 2, 3, 2 and 4 items; body items and values tell them apart.
  const std::vector<std::vector<int>> bodies = {{1}, {1, 2}, {3}, {1, 2, 3}};
  std::vector<double> indices;
  for (std::size_t r = 0; r < bodies.size(); ++r) {
    t.heads.push_back(static_cast<int>(r % 2));
    t.body_items.insert(t.body_items.end(), bodies[r].begin(), bodies[r].end());
    t.body_start.push_back(t.body_items.size());
    for (std::size_t v = 0; v < RULE_VALUES; ++v) t.values.push_back(100.0 * r + v);
    for (std::size_t i = 0; i < RULE_INDICES; ++i) indices.push_back(10.0 * r + i);
  }
  EXPECT_EQ(keep_table_rules(t, indices, {0, 1, 0, 1}), 2u);
  EXPECT_EQ(t.size(), 2u);
  EXPECT_EQ(t.heads, (std::vector<int>{1, 1}));
  EXPECT_EQ(t.body_items, (std::vector<int>{1, 2, 1, 2, 3}));
  EXPECT_EQ(t.body_start, (std::vector<std::size_t>{0, 2, 5}));
  ASSERT_EQ(t.values.size(), 2 * RULE_VALUES);
  EXPECT_EQ(t.values[0], 100);
  EXPECT_EQ(t.values[RULE_VALUES], 300);
  EXPECT_EQ(indices, (std::vector<double>{10, 11, 12, 30, 31, 32}));
  std::vector<double> none;
  EXPECT_EQ(keep_table_rules(t, none, {0, 0}), 0u);
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.body_start, (std::vector<std::size_t>{0}));
  EXPECT_TRUE(t.body_items.empty() && t.values.empty());
}

namespace {

// A host that counts the rules reported done and stops at its n-th question.
struct Host {
  explicit Host(int stop) : stop_at(stop) {}
  int stop_at;
  int asked = 0;
  std::vector<double> done;
  tavex::HostHooks hooks() {
    tavex::HostHooks h;
    h.interrupted = [](void* d) {
      Host* host = static_cast<Host*>(d);
      return ++host->asked >= host->stop_at ? 1 : 0;
    };
    h.progress = [](void* d, const char*, double done, double) {
      static_cast<Host*>(d)->done.push_back(done);
    };
    h.data = this;
    return h;
  }
};

}  // namespace

TEST(RuleIndices, ALargeTableIsDoneInSlicesThatTheHostCanStop) {
  std::vector<std::vector<double>> rows(600000, {30, 50, 20, 60, 90});
  const RuleTable t = rules_of(rows);
  for (int threads : {1, 4}) {
    Host all(1 << 30);
    const tavex::HostHooks hooks = all.hooks();
    const std::vector<double> got = all_table_indices(t, 100, kUnknown, threads, &hooks);
    ASSERT_EQ(got.size(), rows.size() * RULE_INDICES);
    double one[RULE_INDICES];
    literature_indices(100, 30, 50, 30 * 0.6, 0.9, kUnknown, one);
    for (std::size_t r = 0; r < rows.size(); r += 99991)
      for (std::size_t i = 0; i < RULE_INDICES; ++i)
        EXPECT_EQ(got[r * RULE_INDICES + i], one[i]) << "rule " << r << ", " << threads;
    // Told before every slice and at the end.
    EXPECT_EQ(all.done, (std::vector<double>{0, 262144, 524288, 600000})) << threads;

    Host second(2);
    const tavex::HostHooks stop = second.hooks();
    EXPECT_THROW(all_table_indices(t, 100, kUnknown, threads, &stop), tavex::Interrupted);
    EXPECT_EQ(second.asked, 2);
  }
}

TEST(RuleIndices, TheSinkGivesATablesRulesTheirIndicesAndStartsEmptyOnEveryRun) {
  // A run tried again in fewer threads hands over its rules a second time
  // into the same sink: the sink must then hold them once.
  char dir[] = "/tmp/tavex-sink-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string input = std::string(dir) + "/in.tab";
  {
    std::ofstream out(input);
    // Every item with its value.
    const char* rows[] = {"a 1 b 1 c 1", "a 1 b 1",     "a 1 c 1 d 1", "b 1 c 1 d 1",
                          "a 1 b 1 c 1 d 1", "a 1 d 1", "b 1",         "c 1 d 1"};
    for (int i = 0; i < 40; ++i) out << rows[i % 8] << (i % 3 == 0 ? " e 1" : "") << "\n";
  }
  std::vector<std::string> args = {"asirules", "-l", "-s5", "-c30", "-n3", input, "-"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  MinerHooks hooks;
  RuleSink sink;
  sink.subjects = 40;
  sink.unknown = kUnknown;
  hooks.rules = &sink;
  std::size_t first = 0;
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(asirules_run(static_cast<int>(argv.size()), argv.data(), hooks, nullptr), 0);
    ASSERT_GT(sink.table.size(), 5u);
    if (run == 0) first = sink.table.size();
    EXPECT_EQ(sink.table.size(), first) << run;
    EXPECT_EQ(sink.table.body_start.size(), first + 1) << run;
    ASSERT_EQ(sink.indices.size(), sink.table.size() * RULE_INDICES) << run;
    std::vector<double> want(sink.indices.size());
    table_indices(sink.table, 40, kUnknown, 0, sink.table.size(), want.data());
    EXPECT_EQ(sink.indices, want) << run;
  }
  std::remove(input.c_str());
  rmdir(dir);
}
