// Rule and hyperedge enumeration: the classical implication intensity and its
// models, the other indices on a worked rule, the enumeration order, the
// confidence and measure filters, the hyperedge average, and a randomized
// comparison of the delivered rules with a direct walk over the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "miner/itemset_tree.h"
#include "common/probability.h"
#include "miner/rules.h"
#include "transaction_fixtures.h"
#include "test_support.h"

using namespace tavex_miner;

namespace {

// copies of a 0/1 transaction
void add(std::vector<Txn>& txns, int copies, std::vector<int> items) {
  for (int i = 0; i < copies; ++i) txns.push_back({items, std::vector<float>(items.size(), 1)});
}

// A fully built and counted tree over the transactions.
ISTREE* build(int n, const std::vector<Txn>& txns, double supp, double conf, int mode = 1,
              const char* codes = nullptr) {
  ISTREE* tree = ist_create(n, supp, conf, mode, codes);
  count_all(tree, txns);
  while (ist_addlvl(tree) == 0) count_all(tree, txns);
  return tree;
}

struct Rule {
  int size = -1;
  std::vector<int> items;  // head first, then the body
  double occ_body = 0, occ_head = 0, support = 0, confidence = 0, measure = 0, classical = 0,
         entropic = 0, implifiance = 0, simi = 0, entropic_simi = -7;
};

Rule next_rule(ISTREE* tree, int max_size, int use_intensity = 0, int binomial = 0) {
  Rule r;
  r.items.assign(tree->depth + 1, -1);
  r.size = ist_rule(tree, r.items.data(), &r.occ_body, &r.occ_head, &r.support, &r.confidence,
                    &r.measure, &r.classical, &r.entropic, &r.implifiance, &r.simi,
                    &r.entropic_simi, max_size, use_intensity, binomial);
  if (r.size > 0) r.items.resize(r.size);
  return r;
}

std::vector<Rule> all_rules(ISTREE* tree, int max_size) {
  std::vector<Rule> rules;
  for (Rule r = next_rule(tree, max_size); r.size > 0; r = next_rule(tree, max_size))
    rules.push_back(r);
  return rules;
}

// 100 transactions: body a (item 0) 20 times, head b (item 1) 50 times, both 18.
std::vector<Txn> worked_example() {
  std::vector<Txn> txns;
  add(txns, 18, {0, 1});
  add(txns, 2, {0});
  add(txns, 32, {1});
  add(txns, 48, {});
  return txns;
}

double x_log2_x(double x) {
  return x > 0.00002 ? x * std::log2(x) : 0;
}

}  // namespace

// Which model the intensity takes, with the expectation worked out directly.
TEST(ImplicationIntensity, ModelChoice) {
  auto binomial_cdf = [](double p, int n, int k) {
    double sum = 0;
    for (int i = 0; i <= k; ++i)
      sum += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0)) *
             std::pow(p, i) * std::pow(1 - p, n - i);
    return sum;
  };
  struct Case {
    const char* name;
    double n, n_a, s_a, n_b, s_b, n_ab;
    bool crisp, binomial;
    double expected;
    double tolerance;
  };
  const Case cases[] = {
      // counter-examples 2 < 48: Poisson(10) up to 2
      {"poisson", 100, 20, 20, 50, 50, 18, true, false, 1 - 61 * std::exp(-10.0), 1e-12},
      // 60 counter-examples, E = 100: normal, z = (60 - 100) / sqrt(100)
      {"normal", 1000, 200, 200, 500, 500, 140, true, false, 1 - (double)Normal(-4), 0},
      // binomial model with (1 - p) E = 9 < 50: the binomial sum
      {"binomial", 100, 20, 20, 50, 50, 18, true, true, 1 - binomial_cdf(0.1, 100, 2), 1e-9},
      // (1 - p) E = 90: normal with variance E (1 - p)
      {"binomial-normal", 1000, 200, 200, 500, 500, 140, true, true,
       1 - (double)Normal(-40 / std::sqrt(90.0)), 0},
      // more joint weight than body weight: no counter-example at all
      {"negative count", 100, 20, 20, 50, 50, 21, true, false, 1, 0},
      // -0.5 counter-examples truncate to 0, not to -1: 1 - P(Poisson(10) = 0)
      {"half a negative count", 100, 20, 20, 50, 50, 20.5, true, false, 1 - std::exp(-10.0), 1e-15},
      // weighted: always normal; V = (100 - 100 + 30) * 15 = 450, z = (5 - 10) / sqrt(4.5)
      {"weighted", 100, 20, 15, 50, 30, 15, false, false, 1 - (double)Normal(-5 / std::sqrt(4.5)),
       0},
      // weighted with zero variance: z = 0
      {"zero variance", 100, 20, 0, 50, 30, 15, false, false, 0.5, 0},
  };
  for (const Case& c : cases) {
    double phi =
        implication_intensity(c.n, c.n_a, c.s_a, c.n_b, c.s_b, c.n_ab, c.crisp, c.binomial);
    EXPECT_NEAR(phi, c.expected, c.tolerance) << c.name;
  }
  EXPECT_NEAR(1 - 61 * std::exp(-10.0), 0.99723, 1e-5);
}

TEST(RuleMeasures, Table) {
  struct Case {
    int measure;
    double cf, p_a, p_b, expected;
  };
  const Case cases[] = {
      {1, 0.9, 0.2, 0.5, 0.4},  {2, 0.9, 0.2, 0.5, 1 - 0.5 / 0.9},
      {2, 0.25, 0.2, 0.5, 0.5},  // cf below the prior: 1 - cf / p_b
      {2, 0.0, 0.2, 0.0, 0},     // cf = p_b = 0
      {3, 0.5, 0.2, 0.5, 0},     // cf equal to the prior
      {3, 0.9, 0.2, 0.0, 0},    {3, 0.25, 0.2, 0.5, 0.5},
      {4, 0.5, 0.2, 0.5, 0},                            // independence carries no information
      {4, 0.9, 0.2, 1.0, 0},                            // degenerate prior
      {5, 0.5, 0.2, 0.5, 0},    {5, 1.0, 0.5, 0.5, 1},  // perfect association: chi^2 / n = 1
      {5, 0.9, 1.0, 0.5, 0},                            // body everywhere
      {0, 0.9, 0.2, 0.5, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(rule_measure(c.measure, c.cf, c.p_a, c.p_b), c.expected, 1e-12)
        << "measure " << c.measure << " cf " << c.cf << " p_b " << c.p_b;
  // Information gain of a perfect association of two halves: one bit.
  EXPECT_NEAR(rule_measure(4, 1.0, 0.5, 0.5), 1.0, 1e-12);
}

// The worked rule a -> b with every index, from a counted tree.
TEST(RuleExtraction, WorkedRuleCarriesEveryIndex) {
  ISTREE* tree = build(2, worked_example(), 0.1, 0.5);
  ist_init(tree, 2, 0, 0);
  Rule r = next_rule(tree, 5);
  ASSERT_EQ(r.size, 2);
  EXPECT_EQ(r.items, (std::vector<int>{1, 0}));  // head b, body a
  EXPECT_EQ(r.occ_body, 20);
  EXPECT_EQ(r.occ_head, 50);
  EXPECT_DOUBLE_EQ(r.support, 0.2);  // support of the body
  EXPECT_DOUBLE_EQ(r.confidence, 0.9);
  const double phi = 1 - 61 * std::exp(-10.0);
  EXPECT_NEAR(r.classical, phi, 1e-12);
  EXPECT_NEAR(r.classical, 0.99723, 1e-5);
  EXPECT_NEAR(r.implifiance, phi * std::pow(48.0 / 50 * 0.9, 0.25), 1e-12);
  EXPECT_EQ(r.simi, (double)Normal(8 / std::sqrt(10.0)));
  // Counter-examples 2 of 100: u = 0.1 of the body, 0.04 of the head's absence.
  const double h1 = 0.5 * (1 + x_log2_x(0.4) + x_log2_x(0.6));
  const double h2 = 0.5 * (1 + x_log2_x(0.46) + x_log2_x(0.54));
  EXPECT_NEAR(r.entropic, (1 - 1 / 20.0) * std::sqrt((1 - h1) * (1 - h2)), 1e-12);
  EXPECT_EQ(r.entropic_simi, -7) << "the entropic similarity is never written";
  EXPECT_EQ(r.measure, 0);
  // The other head (b -> a) has confidence 18 / 50, then the end.
  Rule other = next_rule(tree, 5);
  ASSERT_EQ(other.size, 2);
  EXPECT_EQ(other.items, (std::vector<int>{0, 1}));
  EXPECT_DOUBLE_EQ(other.confidence, 0.36);
  EXPECT_EQ(next_rule(tree, 5).size, -1);
  EXPECT_EQ(next_rule(tree, 5).size, -1);
  ist_delete(tree);
}

TEST(RuleExtraction, SupportModeThreeReportsJointSupport) {
  ISTREE* tree = build(2, worked_example(), 0.1, 0.5, 3);
  ist_init(tree, 2, 0, 0);
  Rule r = next_rule(tree, 5);
  ASSERT_EQ(r.size, 2);
  EXPECT_DOUBLE_EQ(r.support, 0.18);
  ist_delete(tree);
}

TEST(RuleExtraction, EmptyBodyRules) {
  ISTREE* tree = build(2, worked_example(), 0.1, 0.5);
  ist_init(tree, 1, 0, 0);
  Rule r = next_rule(tree, 5);
  ASSERT_EQ(r.size, 1);
  EXPECT_EQ(r.items, (std::vector<int>{0}));
  EXPECT_EQ(r.occ_body, 100);
  EXPECT_DOUBLE_EQ(r.confidence, 0.2);
  EXPECT_DOUBLE_EQ(r.support, 1.0);
  ist_delete(tree);
}

// The empty body's weight is the transaction count itself, also past 2^24
// where a float would round it: its body occurs n times, its support is 1 and
// its confidence n_b / n.
TEST(RuleExtraction, EmptyBodyWeighsEveryTransactionPastFloatPrecision) {
  ISTREE* tree = ist_create(1, 0, 0.5, 1, nullptr);
  int item = 0;
  float value = 1;
  const int n = (1 << 24) + 1;
  for (int i = 0; i < 2; ++i) ist_count(tree, &item, &value, 1, 0);
  for (int i = 2; i < n; ++i) ist_count(tree, nullptr, nullptr, 0, 0);
  ist_init(tree, 1, 0, 0);
  Rule r = next_rule(tree, 5);
  ASSERT_EQ(r.size, 1);
  EXPECT_EQ(r.occ_body, n);
  EXPECT_EQ(r.support, 1.0);
  EXPECT_EQ(r.confidence, 2.0 / n);
  ist_delete(tree);
}

// Below the maximal size only a minimal confidence of exactly 0 rejects; at
// the maximal size the filter index must reach it (less 1e-12).
TEST(RuleExtraction, ConfidenceFilterBySize) {
  std::vector<Txn> txns = worked_example();
  {
    ISTREE* tree = build(2, txns, 0.1, 0.0);
    ist_init(tree, 1, 0, 0);
    auto rules = all_rules(tree, 2);
    ASSERT_EQ(rules.size(), 2u);
    for (const Rule& r : rules) EXPECT_EQ(r.size, 2);
    ist_delete(tree);
  }
  {
    ISTREE* tree = build(2, txns, 0.1, 0.9);
    ist_init(tree, 1, 0, 0);
    auto rules = all_rules(tree, 2);  // sizes 1 pass, b -> a fails at size 2
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[2].items, (std::vector<int>{1, 0}));
    ist_delete(tree);
  }
  {
    // With the classical index as the filter and a threshold just at it.
    ISTREE* tree = build(2, txns, 0.1, 1 - 61 * std::exp(-10.0));
    ist_init(tree, 2, 0, 0);
    Rule r = next_rule(tree, 2, 1);
    ASSERT_EQ(r.size, 2);
    EXPECT_EQ(r.items, (std::vector<int>{1, 0}));
    EXPECT_EQ(next_rule(tree, 2, 1).size, -1);
    ist_delete(tree);
  }
}

TEST(RuleExtraction, AdditionalMeasureFilters) {
  ISTREE* tree = build(2, worked_example(), 0.1, 0.5);
  ist_init(tree, 1, 1, 0.35);  // |cf - p_b|: a -> b 0.4 passes, b -> a 0.16 not
  auto rules = all_rules(tree, 5);
  ASSERT_EQ(rules.size(), 3u);  // two empty-body rules are not measured
  EXPECT_EQ(rules[0].size, 1);
  EXPECT_EQ(rules[0].measure, 0);
  EXPECT_EQ(rules[2].items, (std::vector<int>{1, 0}));
  EXPECT_NEAR(rules[2].measure, 0.4, 1e-12);
  ist_delete(tree);
}

// Heads of a set come from its largest item down; appearance codes restrict
// them: a body-only item never heads, a head-only item is the only head.
TEST(RuleExtraction, HeadOrderAndAppearance) {
  std::vector<Txn> txns;
  add(txns, 10, {0, 1, 2});
  struct Case {
    std::vector<char> codes;
    std::vector<std::vector<int>> rules;  // head first
  };
  const Case cases[] = {
      {{3, 3, 3}, {{2, 0, 1}, {1, 0, 2}, {0, 1, 2}}},
      {{3, 1, 3}, {{2, 0, 1}, {0, 1, 2}}},
      {{3, 2, 3}, {{1, 0, 2}}},
      {{0, 3, 3}, {}},  // the ignored item never gets a node: no set of three
  };
  for (const Case& c : cases) {
    ISTREE* tree = build(3, txns, 0.1, 0.5, 1, c.codes.data());
    ist_init(tree, 3, 0, 0);
    std::vector<std::vector<int>> got;
    for (const Rule& r : all_rules(tree, 5)) got.push_back(r.items);
    EXPECT_EQ(got, c.rules) << "codes " << int(c.codes[0]) << int(c.codes[1]) << int(c.codes[2]);
    ist_delete(tree);
  }
}

TEST(HyperedgeEnumeration, AverageConfidenceOfTheOneItemHeads) {
  std::vector<Txn> txns;
  add(txns, 10, {1, 2, 3});
  add(txns, 10, {1, 2});
  add(txns, 15, {1, 3});
  add(txns, 30, {2, 3});
  add(txns, 35, {0});
  ISTREE* tree = build(4, txns, 0.05, 1.0);
  ist_init(tree, 3, 0, 0.38);
  int hedge[4];
  double support = 0, confidence = 0;
  ASSERT_EQ(ist_hedge(tree, hedge, &support, &confidence), 3);
  EXPECT_EQ(std::vector<int>(hedge, hedge + 3), (std::vector<int>{1, 2, 3}));
  EXPECT_NEAR(confidence, (0.5 + 0.4 + 0.25) / 3, 1e-15);
  EXPECT_NEAR(confidence, 0.3833, 1e-4);
  EXPECT_DOUBLE_EQ(support, 0.1);
  EXPECT_EQ(ist_hedge(tree, hedge, &support, &confidence), -1);
  // A single item's average is its frequency: 0.35, 0.35, 0.5, 0.55.
  ist_init(tree, 1, 0, 0.5);
  std::vector<int> singles;
  while (ist_hedge(tree, hedge, &support, &confidence) == 1) singles.push_back(hedge[0]);
  EXPECT_EQ(singles, (std::vector<int>{2, 3}));
  ist_delete(tree);
}

// Random weighted data: every rule ist_rule delivers, and only those, must be
// found by walking the tree's counters directly, with the body count read by
// navigation (0 where the tree holds no such set) and the thresholds applied
// literally. Hyperedges likewise, with their average confidence.
TEST(RuleExtraction, MatchesDirectWalkOnRandomData) {
  const unsigned seed = test_seed();
  std::mt19937 rng(seed);
  const float kValues[] = {1, 1, 0.5f, 0.25f, 0.75f};
  const double kSupports[] = {0, 0.1, 0.25, 0.4};
  const double kConfidences[] = {0.3, 0.6, 0.9};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int n = 1 + rng() % 6;
    const int txn_count = 1 + rng() % 14;
    const double supp = kSupports[rng() % 4], conf = kConfidences[rng() % 3];
    const int mode = rng() % 3 == 0 ? 3 : 1;
    std::vector<char> codes(n, 3);
    if (rng() % 2)
      for (auto& c : codes) c = static_cast<char>(rng() % 4);
    std::vector<Txn> txns(txn_count);
    for (auto& t : txns)
      for (int i = 0; i < n; ++i)
        if (rng() % 2) {
          t.items.push_back(i);
          t.values.push_back(kValues[rng() % 5]);
        }
    ISTREE* tree = build(n, txns, supp, conf, mode, codes.data());

    // Count of a set by navigation; -1 when the tree holds none.
    auto lookup = [&](std::vector<int> set) -> double {
      if (set.empty()) return tree->txn_count;
      ist_up(tree, 1);
      for (size_t i = 0; i + 1 < set.size(); ++i)
        if (ist_down(tree, set[i]) < 0) return -1;
      return ist_getcnt(tree, set.back());
    };
    const double N = tree->txn_count;
    const float smin_body = (float)std::max(1.0, std::ceil(N * supp));
    const float smin_set = mode == 3 ? smin_body : (float)std::ceil(N * supp * conf);
    using Key = std::tuple<std::vector<int>, double, double, double>;  // items, n_a, n_b, cf
    std::vector<Key> expected_rules, expected_hedges;
    std::vector<std::pair<std::vector<int>, double>> hedge_confidences;
    for (int d = 0; d < tree->depth; ++d)
      for (SETNODE* p = tree->levels[d]; p; p = p->next) {
        std::vector<int> path;
        for (SETNODE* q = p; q->parent; q = q->parent)
          path.insert(path.begin(), ist_item_id(q->item));
        for (int k = 0; k < p->size; ++k) {
          std::vector<int> set = path;
          set.push_back(p->offset + k);
          const double n_s = p->counts[k];
          // hyperedge: no appearance test
          if ((float)n_s >= smin_body) {
            double sum = 0;
            for (size_t x = 0; x < set.size(); ++x) {
              std::vector<int> rest = set;
              rest.erase(rest.begin() + x);
              double c = lookup(rest);
              sum += n_s / (c < 0 ? 0 : c);
            }
            hedge_confidences.push_back({set, set.size() == 1 ? n_s / N : sum / set.size()});
          }
          int heads_only = 0;
          for (int item : set) heads_only += codes[item] == 2;
          if (codes[set.back()] == 0 || heads_only > 1) continue;
          if ((float)n_s < smin_set) continue;
          for (int h : set) {
            if (!(codes[h] & 2) || (heads_only && codes[h] != 2)) continue;
            std::vector<int> body = set;
            body.erase(std::find(body.begin(), body.end(), h));
            double n_a = lookup(body);
            if (n_a < 0) n_a = 0;
            if ((float)n_a < smin_body) continue;
            std::vector<int> items = {h};
            items.insert(items.end(), body.begin(), body.end());
            expected_rules.emplace_back(items, n_a, tree->levels[0]->counts[h], n_s / n_a);
          }
        }
      }
    ist_init(tree, 1, 0, 0);
    std::vector<Key> got_rules;
    int last_size = 0;
    for (Rule r = next_rule(tree, 99); r.size > 0; r = next_rule(tree, 99)) {
      EXPECT_GE(r.size, last_size) << "sizes must not decrease";
      last_size = r.size;
      got_rules.emplace_back(r.items, r.occ_body, r.occ_head, r.confidence);
      EXPECT_DOUBLE_EQ(r.support, (mode == 1 ? r.occ_body : r.confidence * r.occ_body) / N);
    }
    std::sort(expected_rules.begin(), expected_rules.end());
    std::sort(got_rules.begin(), got_rules.end());
    EXPECT_EQ(got_rules, expected_rules);

    ist_init(tree, 1, 0, 0);
    int hedge[8];
    double support, confidence;
    size_t next = 0;
    for (int size; (size = ist_hedge(tree, hedge, &support, &confidence)) > 0; ++next) {
      ASSERT_LT(next, hedge_confidences.size());
      EXPECT_EQ(std::vector<int>(hedge, hedge + size), hedge_confidences[next].first);
      EXPECT_NEAR(confidence, hedge_confidences[next].second, 1e-12);
    }
    EXPECT_EQ(next, hedge_confidences.size());
    ist_delete(tree);
  }
}
