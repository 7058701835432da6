// Index matrices of all pairs from a table: the rounding of the rule file's
// text, the same matrix for every thread count, and a stop asked by the host.
// Their values against the rules of the miner are checked from R, where the
// rule file route is at hand.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/host_hooks.h"
#include "miner/pair_indices.h"
#include "test_support.h"

using tavex_miner::pair_index_matrix;
using tavex_miner::PairIndex;
using tavex_miner::rule_file_fraction;

namespace {

// What the package reads back for a fraction x: x * 100 written with 16
// decimals, read and divided by 100.
double through_text(double x) {
  char text[512];
  const auto r = std::to_chars(text, text + sizeof text - 1, x * 100, std::chars_format::fixed, 16);
  *r.ptr = '\0';
  return std::strtod(text, nullptr) / 100;
}

bool same_bits(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

std::vector<double> random_table(std::mt19937& rng, std::size_t rows, std::size_t cols,
                                 bool fractions) {
  std::vector<double> x(rows * cols);
  std::uniform_real_distribution<double> u(0, 1);
  for (std::size_t c = 0; c < cols; ++c) {
    const double p = u(rng);
    for (std::size_t r = 0; r < rows; ++r) {
      double v = u(rng) < p ? 1 : 0;
      if (fractions && v == 1 && u(rng) < 0.3) v = u(rng);
      x[r + c * rows] = v;
    }
  }
  return x;
}

}  // namespace

TEST(RuleFileFraction, ReadsBackWhatTheTextHolds) {
  std::mt19937_64 rng(test_seed());
  std::vector<double> values = {0, -0.0, 1, 0.5, 0.005, 0.00499999, 1e-18, 5e-19, 4.9e-19,
                                1e-300, 4.9e-324, -2.2e-16, 0.9999999999999999,
                                std::numeric_limits<double>::infinity()};
  // Halves at the 17th decimal of the percentage: k / 2^17 percent, k odd.
  for (int k = 1; k < 65536; k += 2) values.push_back(k / 131072.0 / 100);
  std::uniform_real_distribution<double> exponent(-40, 0.5);
  for (int i = 0; i < 200000; ++i) values.push_back(std::pow(10.0, exponent(rng)));
  int wrong = 0;
  for (double x : values) {
    if (!same_bits(rule_file_fraction(x), through_text(x)) && ++wrong <= 5)
      ADD_FAILURE() << "x = " << x;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(std::isnan(rule_file_fraction(std::nan(""))));
}

TEST(PairIndexMatrix, SameValuesForEveryThreadCount) {
  std::mt19937 rng(test_seed());
  // Wider than one tile of columns; one table of 0s and 1s, one with fractions.
  for (bool fractions : {false, true}) {
    const std::size_t rows = 90, cols = 150;
    const std::vector<double> x = random_table(rng, rows, cols, fractions);
    for (PairIndex index : {PairIndex::classical, PairIndex::similarity}) {
      std::vector<double> one(cols * cols, -1), many(cols * cols, -2);
      pair_index_matrix(x.data(), rows, cols, index, false, 1, nullptr, one.data());
      pair_index_matrix(x.data(), rows, cols, index, false, 4, nullptr, many.data());
      EXPECT_EQ(one, many);
      for (std::size_t a = 0; a < cols; ++a) EXPECT_EQ(one[a + a * cols], 0);
      if (index == PairIndex::similarity) {
        for (std::size_t a = 0; a < cols; ++a)
          for (std::size_t b = 0; b < a; ++b) ASSERT_EQ(one[a + b * cols], one[b + a * cols]);
      }
    }
  }
}

TEST(PairIndexMatrix, StopsWhenTheHostSaysSo) {
  std::mt19937 rng(test_seed());
  const std::size_t rows = 20, cols = 1000;
  const std::vector<double> x = random_table(rng, rows, cols, false);
  std::vector<double> out(cols * cols);
  // The calling thread asks before every tile pair it takes: alone it stops
  // at the second answer, after one tile; with helpers it stops at its
  // first, even when the helpers took every tile before it asked.
  for (unsigned threads : {1u, 3u}) {
    int asked = 0;
    tavex::HostHooks hooks;
    hooks.data = &asked;
    hooks.interrupted = threads == 1 ? [](void* data) { return ++*static_cast<int*>(data) >= 2 ? 1 : 0; }
                                     : [](void* data) { return ++*static_cast<int*>(data) >= 1 ? 1 : 0; };
    EXPECT_THROW(pair_index_matrix(x.data(), rows, cols, PairIndex::classical, false, threads,
                                   &hooks, out.data()),
                 tavex::Interrupted);
    EXPECT_EQ(asked, threads == 1 ? 2 : 1);
  }
}
