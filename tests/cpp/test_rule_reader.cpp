// Reading a rule file back: every name the writer can produce decodes to the
// name it came from, rule lines split into items and values, and damaged lines
// are refused with their number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "miner/rule_file.h"
#include "miner/rule_reader.h"
#include "test_support.h"

using namespace tavex_miner;

namespace {

std::string header() {
  std::string h(RULE_HEADER);
  return h;
}

std::string values(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += ", " + std::to_string(i + 1) + ".5000000000000000";
  return out;
}

}  // namespace

TEST(RuleReader, ScanableNamesDecodeToTheirSource) {
  std::vector<std::string> names = {"abc",     "a b",   "a\tb",      std::string("\xc8"),
                                    "",        "q\"\\", "x -> y, z", std::string("\x01\x7f", 2),
                                    "sex=male"};
  // Random names over every byte value, the zero byte included.
  std::mt19937 rng(20261222u);
  for (int n = 0; n < 300; ++n) {
    std::string name(rng() % 6, '\0');
    for (char& c : name) c = static_cast<char>(rng() % 256);
    names.push_back(name);
  }
  for (const std::string& name : names) {
    std::string written;
    scanable_name(name.c_str(), written);
    // scanable_name takes a C string: the source is the name up to a zero byte.
    std::string source(name.c_str());
    std::size_t pos = 0;
    std::string decoded;
    ASSERT_TRUE(read_scanable_name(written + " ", pos, decoded)) << written;
    EXPECT_EQ(decoded, source) << written;
    EXPECT_EQ(pos, written.size());
  }
}

TEST(RuleReader, RuleLinesGiveItemsAndValues) {
  std::istringstream in(header() + "a -> \"b c\"" + values(9) + "\n" + "\"b c\" a -> d" +
                        values(10) + "\n" + "a \"\" -> d" + values(8) +
                        ", nan, -nan");  // no newline at the end
  RuleTable t = read_rule_file(in);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t.names, (std::vector<std::string>{"a", "b c", "d", ""}));
  EXPECT_EQ(t.body_items, (std::vector<int>{0, 1, 0, 0, 3}));
  EXPECT_EQ(t.body_start, (std::vector<std::size_t>{0, 1, 3, 5}));
  EXPECT_EQ(t.heads, (std::vector<int>{1, 2, 2}));
  EXPECT_DOUBLE_EQ(t.values[0], 1.5);
  EXPECT_DOUBLE_EQ(t.values[8], 9.5);
  EXPECT_TRUE(std::isnan(t.values[9]));  // no gain on a rule of two items
  EXPECT_DOUBLE_EQ(t.values[19], 10.5);
  EXPECT_TRUE(std::isnan(t.values[28]) && std::isnan(t.values[29]));
}

TEST(RuleReader, DamagedFilesAreRefusedWithTheLineNumber) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string ok = "a -> b" + values(9) + "\n";
  const std::vector<Case> cases = {
      {"", "does not start with its header line"},
      {"hyp -> con\n" + ok, "does not start with its header line"},
      {header() + ok + "a -> b" + values(8) + "\n", "unreadable line 3 "},
      {header() + "a b -> c" + values(9) + "\n", "unreadable line 2 "},
      {header() + "a -> c" + values(10) + "\n", "unreadable line 2 "},
      {header() + "-> c" + values(9) + "\n", "unreadable line 2 "},
      {header() + "\"a -> c" + values(9) + "\n", "unreadable line 2 "},
      {header() + "\"a\\x4\" -> c" + values(9) + "\n", "unreadable line 2 "},
      {header() + "a -> c, x" + values(8) + "\n", "unreadable line 2 "},
      {header() + "a -> c" + values(9) + ",\n", "unreadable line 2 "},
      {header() + "a=b -> c" + values(9) + "\n", "unreadable line 2 "},
      {header() + ok + "\n", "unreadable line 3 "}};
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    try {
      read_rule_file(in);
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// file_value against printf's 16 decimals read back by strtod, on values of
// every size the rule file holds (also ties, tiny and negative values, zeros,
// infinities and NaNs), bit for bit.
TEST(RuleReader, FileValueIsThePrintedValueReadBack) {
  auto bits = [](double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
  };
  std::vector<double> values = {0.0,      -0.0,     1.0,      100.0,   0.1,    1e-17,  -1e-17,
                                5e-17,    -5e-17,   0.5e-16,  1.5e-16, 2.5e-16, 1e300, -3.75,
                                HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""), 99.99999999999999,
                                std::ldexp(1.0, -60), std::ldexp(3.0, -57), 5e-324};
  std::mt19937_64 rng(test_seed());
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 200000; ++i) {
    const double magnitude = std::pow(10.0, -20 + 30 * unit(rng));
    double x = unit(rng) * magnitude;
    if (i % 7 == 0) x = -x;
    // Binary fractions just below and above 16 places, where ties occur.
    if (i % 5 == 0) x = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80));
    // Single-precision values, as the occurrences are.
    if (i % 11 == 0) x = static_cast<float>(x);
    values.push_back(x);
  }
  for (double x : values) {
    char text[512];
    std::snprintf(text, sizeof text, "%.16f", x);
    const double expected = std::strtod(text, nullptr);
    ASSERT_EQ(bits(file_value(x)), bits(expected)) << text << " from " << x;
  }
}
