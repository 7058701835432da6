// Reading weighted transactions in both layouts, their error codes, and the
// store of loaded sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "miner/transactions.h"
#include "test_support.h"
#include "text_input.h"

using namespace tavex_miner;

namespace {

typedef std::map<std::string, float> Set;  // item name -> value

// A fresh run's reader state, released again after each test.
class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_reset(r);
    r.scan = tfs_create();
    r.items = nim_create(0, 0, nullptr, nullptr);
    r.cis = setrec_create(0);
    ASSERT_TRUE(r.scan && r.items && r.cis);
  }
  void TearDown() override { reader_reset(r); }

  TransactionReader r;

  ITEMREC* item(const char* name) { return static_cast<ITEMREC*>(st_lookup(r.items, name, 0)); }

  Set current() {
    Set s;
    for (int i = 0; i < r.cis->count; i++)
      s[st_keyof(nim_data(r.items, r.cis->items[i]))] += r.cis->values[i];
    return s;
  }

  // Reads every set of text; the result codes (the last one 0 or an error) in codes.
  std::vector<Set> read_all(const std::string& text, int one_per_record, std::vector<int>* codes) {
    std::vector<Set> sets;
    TextInput f(text);
    for (int guard = 0; guard < 1000; guard++) {
      int code = scan_item_set(r, f.in, one_per_record);
      codes->push_back(code);
      if (code <= 0) break;
      sets.push_back(current());
    }
    return sets;
  }
};

}  // namespace

TEST_F(Reader, OneSetPerRecord) {
  std::vector<int> codes;
  auto sets = read_all("a 1 b 0.5 \n\nb 2 c abc\nc 1e-3", 1, &codes);
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[0], (Set{{"a", 1.0f}, {"b", 0.5f}}));
  EXPECT_EQ(sets[1], Set{});  // a blank line is an empty transaction
  EXPECT_EQ(sets[2], (Set{{"b", 2.0f}, {"c", 0.0f}}));
  EXPECT_EQ(sets[3], (Set{{"c", 0.001f}}));  // last record without newline
  EXPECT_EQ(codes, (std::vector<int>{1, 1, 1, 1, 0}));
  EXPECT_EQ(item("a")->frequency, 1.0f);
  EXPECT_EQ(item("b")->frequency, 2.5f);
  EXPECT_EQ(item("c")->frequency, 0.001f);
  EXPECT_EQ(item("a")->appearance, 3);
  EXPECT_EQ(r.reccnt, 3);
}

TEST_F(Reader, SetIdentifierLayout) {
  std::vector<int> codes;
  auto sets = read_all("s1 a 1\ns1 b 0.5\n\ns2 a 0.3\ns1 c 1\ns3\n", 0, &codes);
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[0], (Set{{"a", 1.0f}, {"b", 0.5f}}));  // the empty record between is skipped
  EXPECT_EQ(sets[1], (Set{{"a", 0.3f}}));
  EXPECT_EQ(sets[2], (Set{{"c", 1.0f}}));  // s1 again: only consecutive records join
  EXPECT_EQ(sets[3], Set{});               // s3 alone, then the end of the file
  EXPECT_EQ(codes.back(), 0);
  EXPECT_EQ(r.bufsid, -1);
  EXPECT_NEAR(item("a")->frequency, 1.3f, 1e-6);

  // An identifier alone followed by the same identifier with an item, and a
  // last record without newline.
  codes.clear();
  sets = read_all("s4\ns4 a 2\ns5 b 1", 0, &codes);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0], (Set{{"a", 2.0f}}));
  EXPECT_EQ(sets[1], (Set{{"b", 1.0f}}));
  EXPECT_EQ(codes.back(), 0);
}

TEST_F(Reader, ErrorCodes) {
  struct Case {
    int one_per_record;
    const char* fields;  // field separators, null for the default
    const char* text;
    int want;  // code of the first failing read
  } cases[] = {
      {0, nullptr, "s1 a 1 b 2\n", E_FLDCNT},
      {0, ",", ",a,1\n", E_SETID},
      {0, ",", "s1,\n", E_ITEMEXP},
      {0, ",", "s1,a,1\ns2,,1\n", E_ITEMEXP},
      {1, ",", "a,1,,b,2\n", E_ITEMEXP},
      {1, ",", "a,1,\n", E_ITEMEXP},
      // an empty first field before more fields is not an empty transaction
      // followed by a second one made of the rest of the record
      {1, ",", ",a,1\n", E_ITEMEXP},
      // an item that ends its record has no value, wherever the record ends:
      // the next record's first field is never taken for it
      {1, nullptr, "a 1 b\nc 1 d 1\n", E_VALEXP},
      {1, nullptr, "a 1 b \r\nc 1\n", E_VALEXP},
      {1, nullptr, "a 1 b", E_VALEXP},
      {0, nullptr, "s1 a\ns1 b 1\n", E_VALEXP},
  };
  for (const Case& c : cases) {
    SetUp();
    tfs_chars(r.scan, TFS_CLS_FIELD, c.fields);
    std::vector<int> codes;
    read_all(c.text, c.one_per_record, &codes);
    EXPECT_EQ(codes.back(), c.want) << "text [" << c.text << "]";
    TearDown();
  }
}

TEST_F(Reader, MissingValueNamesTheRecordOfTheItem) {
  std::vector<int> codes;
  read_all("a 1\nb 1\nc 1 d\ne 1\n", 1, &codes);
  EXPECT_EQ(codes.back(), E_VALEXP);
  EXPECT_EQ(r.reccnt + 1, 3);  // the record holding d
}

// Names are read whole up to the field limit: names that differ only past
// their 256th byte stay two items, a name of multi-byte characters keeps
// every byte, and a longer field is an error in its own record (in either
// position of the record, the name or the value).
TEST_F(Reader, LongNamesAreReadWholeOrRefusedWithTheirRecord) {
  const std::string common(300, 'x');
  std::string accented = "a";
  for (int i = 0; i < 200; i++) accented += "\xc3\xa9";
  const std::string longest(FIELD_LEN + 1, 'y');
  std::vector<int> codes;
  auto sets = read_all(common + "1 1 " + common + "2 1\n" + accented + " 1\n" + longest + " 1\n",
                       1, &codes);
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0], (Set{{common + "1", 1.0f}, {common + "2", 1.0f}}));
  EXPECT_EQ(sets[1], (Set{{accented, 1.0f}}));
  EXPECT_EQ(sets[2], (Set{{longest, 1.0f}}));
  EXPECT_EQ(codes.back(), 0);

  for (const std::string& text : {"a 1\nb 1\n" + longest + "z 1\n",
                                  "a 1\nb 1\nc " + std::string(FIELD_LEN + 2, '1') + "\n"}) {
    SetUp();
    codes.clear();
    read_all(text, 1, &codes);
    EXPECT_EQ(codes.back(), E_FLDLONG);
    EXPECT_EQ(r.reccnt + 1, 3);
    TearDown();
  }
}

// A carriage return before the record separator belongs to the line end, so a
// file with CRLF line ends reads as the same file with LF ones; elsewhere it
// is an ordinary character of a name.
TEST_F(Reader, CarriageReturnBeforeNewlineEndsTheLine) {
  struct Case {
    int one_per_record;
    const char* crlf;
    const char* lf;
  } cases[] = {
      {1, "a 1 b 0.5\r\n\r\nc 1 \r\nb 1\r\n", "a 1 b 0.5\n\nc 1 \nb 1\n"},
      {1, "a 1\t\r\nb 1", "a 1\t\nb 1"},
      {0, "s1 a 1\r\ns1 b 1\r\ns2 a 1\r\n", "s1 a 1\ns1 b 1\ns2 a 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lf);
    SetUp();
    std::vector<int> crlf_codes, lf_codes;
    const std::vector<Set> crlf = read_all(c.crlf, c.one_per_record, &crlf_codes);
    const int crlf_records = r.reccnt;
    TearDown();
    SetUp();
    const std::vector<Set> lf = read_all(c.lf, c.one_per_record, &lf_codes);
    EXPECT_EQ(crlf, lf);
    EXPECT_EQ(crlf_codes, lf_codes);
    EXPECT_EQ(crlf_records, r.reccnt);
    TearDown();
  }
  SetUp();
  std::vector<int> codes;
  const std::vector<Set> sets = read_all("a\rb 1 c 1\r \n", 1, &codes);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0], (Set{{"a\rb", 1.0f}, {"c", 1.0f}}));
}

TEST_F(Reader, ReadErrorIsMinus3) {
  TextInput f(std::fopen("/dev/null", "w"), TFS_INPUT_SIZE);
  ASSERT_NE(f.in, nullptr);
  EXPECT_EQ(scan_item_set(r, f.in, 1), E_FREAD);
  EXPECT_EQ(scan_item_set(r, f.in, 0), E_FREAD);
}

TEST_F(Reader, UnknownItemsAreSkippedWithoutDefaultAppearance) {
  for (int layout : {1, 0}) {
    SetUp();
    st_insert(r.items, "a", 0, sizeof(ITEMREC));
    st_insert(r.items, "b", 0, sizeof(ITEMREC));
    item("a")->frequency = item("b")->frequency = 0;
    r.dfltapp = 0;
    std::vector<int> codes;
    // The record of x alone is an empty set, also as the last record
    // without newline.
    std::vector<Set> sets = layout ? read_all("a 1 x 2 b 3\nx 4\nx 5", 1, &codes)
                                   : read_all("t a 1\nt x 2\nt b 3\nu x 4\nv x 5", 0, &codes);
    ASSERT_EQ(sets.size(), 3u) << "layout " << layout;
    EXPECT_EQ(sets[0], (Set{{"a", 1.0f}, {"b", 3.0f}}));
    EXPECT_EQ(sets[1], Set{});
    EXPECT_EQ(sets[2], Set{});
    EXPECT_EQ(item("x"), nullptr);
    EXPECT_EQ(nim_size(r.items), 2);
    EXPECT_EQ(codes.back(), 0);
    TearDown();
  }
}

TEST_F(Reader, RepeatedItemCountsTwiceAndNormalisesOnce) {
  {
    TextInput f("b 1 a 2 b 0.5 c 1 a 1\n");
    ASSERT_EQ(scan_item_set(r, f.in, 1), 1);
  }
  EXPECT_EQ(item("b")->frequency, 1.5f);
  EXPECT_EQ(item("a")->frequency, 3.0f);
  normalize_set(r.cis);
  ASSERT_EQ(r.cis->count, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(r.cis->items[i], i);  // b = 0, a = 1, c = 2
  // a repeated identifier keeps its largest value, wherever it stood
  EXPECT_EQ(r.cis->values[0], 1.0f);
  EXPECT_EQ(r.cis->values[1], 2.0f);
  EXPECT_EQ(r.cis->values[2], 1.0f);
}

TEST_F(Reader, CurrentSetGrowsAndKeepsEveryValue) {
  std::string line;
  for (int i = 0; i < 600; i++) line += "i" + std::to_string(i) + " " + std::to_string(i) + " ";
  TextInput f(line + "\n");
  std::vector<int> seen_capacities;
  // read pair by pair to watch the capacity change
  r.cis->count = 0;
  int d;
  do {
    d = scan_item_value(r, f.in);
    if (seen_capacities.empty() || seen_capacities.back() != r.cisvsz)
      seen_capacities.push_back(r.cisvsz);
  } while (d == TFS_FLD);
  EXPECT_EQ(seen_capacities, (std::vector<int>{256, 512, 768}));
  ASSERT_EQ(r.cis->count, 600);
  for (int i = 0; i < 600; i++) {
    EXPECT_EQ(r.cis->items[i], i);
    EXPECT_EQ(r.cis->values[i], static_cast<float>(i));
  }
}

TEST_F(Reader, StoredSetsAreCopiesAndTheArrayGrows) {
  std::map<int, int> want = {{1, 256}, {257, 512}, {513, 768}, {769, 1152}};
  SETREC* set = setrec_create(4);
  for (int i = 0; i < 800; i++) {
    set->count = i % 5;  // some empty sets too
    for (int k = 0; k < set->count; k++) {
      set->items[k] = i + k;
      set->values[k] = 0.5f * k;
    }
    ASSERT_EQ(store_set(r, set), 0);
    if (want.count(r.isetcnt)) {
      EXPECT_EQ(r.isetvsz, want[r.isetcnt]) << "after " << r.isetcnt;
    }
  }
  set->items[0] = -1;  // the stored sets do not share storage with the original
  setrec_delete(set);
  ASSERT_EQ(r.isetcnt, 800);
  for (int i = 0; i < 800; i++) {
    ASSERT_EQ(r.isets[i]->count, i % 5);
    for (int k = 0; k < i % 5; k++) {
      EXPECT_EQ(r.isets[i]->items[k], i + k);
      EXPECT_EQ(r.isets[i]->values[k], 0.5f * k);
    }
  }
  reader_reset(r);  // releases every stored set (the sanitizer build checks for leaks)
  EXPECT_EQ(r.isets, nullptr);
  EXPECT_EQ(r.isetcnt, 0);
  EXPECT_EQ(r.dfltapp, 3);
  EXPECT_EQ(r.bufsid, -1);
}

TEST(ItemValue, DecimalPrefixOnly) {
  struct Case {
    const char* text;
    float want;
  } cases[] = {
      {"abc", 0.0f},
      {"1e-3", 0.001f},
      {"1", 1.0f},
      {"-2.5e+1x", -25.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"1e", 1.0f},
      {"1e+", 1.0f},
      {"-", 0.0f},
      {".", 0.0f},
      {"+.e1", 0.0f},
      {"nan", 0.0f},
      {"inf", 0.0f},
      {"-inf", 0.0f},
      {"0x10", 0.0f},
      {"1.23457e+06", 1234570.0f},
      {"", 0.0f},
      {" 1", 0.0f},
      {"0.333333", 0.333333f},
      {"1e-50", 0.0f},
      {"3.4028235e38", 3.4028235e38f},
  };
  for (const Case& c : cases) EXPECT_EQ(scan_value(c.text), c.want) << "text [" << c.text << "]";
  EXPECT_TRUE(std::signbit(scan_value("-0")));
  EXPECT_TRUE(std::isinf(scan_value("1e39")));
  EXPECT_TRUE(std::isinf(scan_value("1e99999999999")));
}

// The fast path for short decimals must give exactly what the literal rule
// gives: strtod on the decimal prefix, rounded to float.
TEST(ItemValue, FastPathMatchesStrtodOnRandomTexts) {
  unsigned seed = test_seed();
  std::mt19937 rng(seed);
  const char* pieces[] = {"0", "1", "5", "9", "00", "123", ".", "e", "E", "-", "+", "x", "25"};
  for (int round = 0; round < 5000; round++) {
    std::string t;
    int n = 1 + rng() % 12;
    for (int k = 0; k < n; k++) t += pieces[rng() % (sizeof(pieces) / sizeof(*pieces))];
    if (round % 3 == 0)
      t = std::to_string(rng() % 100000) + "." + std::to_string(rng()) + "e-" +
          std::to_string(rng() % 30);
    // literal reference: the longest prefix that is sign, digits, point, exponent
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) i++;
    std::size_t digits = 0;
    while (i < t.size() && isdigit(static_cast<unsigned char>(t[i]))) i++, digits++;
    if (i < t.size() && t[i] == '.') {
      i++;
      while (i < t.size() && isdigit(static_cast<unsigned char>(t[i]))) i++, digits++;
    }
    float want = 0.0f;
    if (digits > 0) {
      if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) j++;
        if (j < t.size() && isdigit(static_cast<unsigned char>(t[j]))) {
          while (j < t.size() && isdigit(static_cast<unsigned char>(t[j]))) j++;
          i = j;
        }
      }
      want = static_cast<float>(std::strtod(t.substr(0, i).c_str(), nullptr));
    }
    float got = scan_value(t.c_str());
    ASSERT_TRUE(std::memcmp(&got, &want, sizeof(float)) == 0 ||
                (std::isnan(got) && std::isnan(want)))
        << "seed " << seed << " text [" << t << "] got " << got << " want " << want;
  }
}

// Random sets, short and long, with repeated identifiers whose values are
// NaN, zeros of both signs or equal numbers: normalising gives, bit for bit,
// what sorting with ist_sort and keeping the largest copy gives.
TEST(NormalizeSet, IsTheSortThenTheLargestCopy) {
  std::mt19937 rng(test_seed());
  const float nan = std::nanf("");
  const float values[] = {1.0f, 0.5f, 0.0f, -0.0f, nan, -nan, 2.0f, 0.25f};
  for (int round = 0; round < 20000; round++) {
    const int n = static_cast<int>(rng() % (round % 10 == 0 ? 80 : 34));
    const int range = 1 + static_cast<int>(rng() % (rng() % 2 ? 1000 : 2 * n + 1));
    SETREC* got = setrec_create(n);
    SETREC* want = setrec_create(n);
    got->count = want->count = n;
    for (int i = 0; i < n; i++) {
      got->items[i] = want->items[i] = static_cast<int>(rng() % range) - (rng() % 50 == 0 ? 5 : 0);
      got->values[i] = want->values[i] = values[rng() % 8];
    }
    if (rng() % 5 == 0) std::sort(got->items, got->items + n);  // ascending runs, with repeats
    std::copy(got->items, got->items + n, want->items);
    normalize_set(got);
    if (want->count > 1) {
      ist_sort(want->items, want->values, want->count);
      int k = 0;
      for (int i = 1; i < want->count; i++) {
        if (want->items[i] == want->items[k]) {
          if (want->values[i] > want->values[k]) want->values[k] = want->values[i];
          continue;
        }
        k++;
        want->items[k] = want->items[i];
        want->values[k] = want->values[i];
      }
      want->count = k + 1;
    }
    ASSERT_EQ(got->count, want->count) << "round " << round;
    for (int i = 0; i < want->count; i++) {
      ASSERT_EQ(got->items[i], want->items[i]) << "round " << round << ", item " << i;
      ASSERT_EQ(std::memcmp(&got->values[i], &want->values[i], sizeof(float)), 0)
          << "round " << round << ", item " << i;
    }
    setrec_delete(got);
    setrec_delete(want);
  }
}
