// Field splitting and escape decoding of the table file scanner.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "miner/scanner.h"
#include "test_support.h"

using namespace tavex_miner;

namespace {

std::vector<int> decode(const char* s) {
  std::vector<int> codes;
  const char* cursor = s;
  for (int c = tfs_sgetc(&cursor); c >= 0; c = tfs_sgetc(&cursor)) codes.push_back(c);
  codes.push_back(-1);
  codes.push_back(tfs_sgetc(&cursor));  // the cursor stays on the NUL
  return codes;
}

typedef std::vector<std::pair<std::string, int>> Fields;

// Every field of text up to and including the one that ends the input.
Fields read_all(const TFSCAN* tfs, const std::string& text, int len = 255) {
  Fields out;
  std::FILE* f = open_text(text);
  std::vector<char> buf(len + 2);
  for (int guard = 0; guard < 100; guard++) {
    int d = tfs_getfld(tfs, f, buf.data(), len, nullptr);
    out.emplace_back(buf.data(), d);
    if (d <= 0) break;
  }
  std::fclose(f);
  return out;
}

}  // namespace

TEST(ScannerEscapes, DecodesEverySequence) {
  struct Case {
    const char* text;
    std::vector<int> codes;  // up to the -1 at the end, then the repeated -1
  } cases[] = {
      {"\\t", {9, -1, -1}},         {"\\a\\b\\f\\n\\r\\v", {7, 8, 12, 10, 13, 11, -1, -1}},
      {"\\101", {65, -1, -1}},      {"\\x41", {65, -1, -1}},
      {"\\x4", {4, -1, -1}},        {"\\x4g", {4, 103, -1, -1}},
      {"\\xg", {120, 103, -1, -1}}, {"\\\\", {92, -1, -1}},
      {"\\", {92, -1, -1}},         {"\\777", {255, -1, -1}},
      {"\\400", {192, -1, -1}},     {"\\0777", {63, 55, -1, -1}},
      {"\\08", {0, 56, -1, -1}},    {"\\q,", {113, 44, -1, -1}},
      {"\xe9", {233, -1, -1}},      {"", {-1, -1}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.text), c.codes) << "text " << c.text;
}

TEST(ScannerClasses, DefaultsAndRedefinition) {
  TFSCAN* tfs = tfs_create();
  ASSERT_NE(tfs, nullptr);
  for (int i = 0; i < 256; i++) {
    int want = (i == 9 || i == 32) ? 6 : i == 10 ? 1 : 0;
    EXPECT_EQ(tfs->cflags[i], want) << "char " << i;
  }
  EXPECT_EQ(tfs_chars(tfs, TFS_CLS_FIELD, nullptr), -1);
  EXPECT_EQ(tfs->cflags[static_cast<unsigned char>(' ')], 6);
  EXPECT_EQ(tfs_chars(tfs, TFS_CLS_FIELD, "\\x3b,"), 59);  // ';' and ','
  EXPECT_EQ(tfs->cflags[static_cast<unsigned char>(';')], TFS_CLS_FIELD);
  EXPECT_EQ(tfs->cflags[static_cast<unsigned char>(',')], TFS_CLS_FIELD);
  EXPECT_EQ(tfs->cflags[static_cast<unsigned char>(' ')],
            TFS_CLS_BLANK);  // other classes of space kept
  EXPECT_EQ(tfs_chars(tfs, TFS_CLS_FIELD, ""), 0);
  EXPECT_EQ(tfs->cflags[static_cast<unsigned char>(';')], 0);

  TFSCAN* copy = tfs_dup(tfs);
  ASSERT_NE(copy, nullptr);
  tfs_chars(copy, TFS_CLS_RECORD, "|");
  EXPECT_EQ(tfs->cflags[static_cast<unsigned char>('|')], 0);  // the copy is independent
  EXPECT_EQ(copy->cflags[static_cast<unsigned char>('\n')], 0);
  tfs_copy(tfs, copy);
  EXPECT_EQ(tfs->cflags[static_cast<unsigned char>('|')], TFS_CLS_RECORD);
  std::free(copy);
  std::free(tfs);
}

TEST(ScannerFields, SeparatorsAndBlanks) {
  struct Case {
    const char* blanks;  // null: keep the default
    const char* fields;
    const char* records;
    std::string text;
    Fields want;
  } cases[] = {
      {nullptr, nullptr, nullptr, "  a\t b  \n", {{"a", 2}, {"b", 1}, {"", 0}}},
      {nullptr, nullptr, nullptr, "\n", {{"", 1}, {"", 0}}},
      {nullptr, nullptr, nullptr, "a", {{"a", 0}}},
      {nullptr, nullptr, nullptr, "", {{"", 0}}},
      {nullptr, nullptr, nullptr, "a b\nc\n", {{"a", 2}, {"b", 1}, {"c", 1}, {"", 0}}},
      {nullptr, "", nullptr, "a b\n", {{"a b", 1}, {"", 0}}},
      {nullptr, ",", nullptr, "a,,b\n", {{"a", 2}, {"", 2}, {"b", 1}, {"", 0}}},
      {nullptr, ",", nullptr, "a , b\n", {{"a", 2}, {"b", 1}, {"", 0}}},
      {nullptr, ",", nullptr, "a,\n", {{"a", 2}, {"", 1}, {"", 0}}},
      // a non-blank character that separates both fields and records
      {nullptr, ";", "\\n;", "a;b", {{"a", 1}, {"b", 0}}},
      {nullptr, ";", "\\n;", ";b", {{"", 2}, {"b", 0}}},
      // blanks that are no separators stay inside a field, trailing ones go
      {"_", nullptr, nullptr, "__a_b__ c\n", {{"a_b", 2}, {"c", 1}, {"", 0}}},
      // no blanks: every separator counts
      {"", nullptr, nullptr, "a  b \n", {{"a", 2}, {"", 2}, {"b", 2}, {"", 1}, {"", 0}}},
      // after a blank separator, a non-blank one is taken with it
      {nullptr, " ,", nullptr, "a ,b\n", {{"a", 2}, {"b", 1}, {"", 0}}},
      {nullptr, nullptr, nullptr, "a \t", {{"a", 0}}},
  };
  for (const Case& c : cases) {
    TFSCAN* tfs = tfs_create();
    tfs_chars(tfs, TFS_CLS_BLANK, c.blanks);
    tfs_chars(tfs, TFS_CLS_FIELD, c.fields);
    tfs_chars(tfs, TFS_CLS_RECORD, c.records);
    EXPECT_EQ(read_all(tfs, c.text), c.want) << "text [" << c.text << "]";
    std::free(tfs);
  }
}

TEST(ScannerFields, LongFieldIsTruncatedAndSkipped) {
  TFSCAN* tfs = tfs_create();
  std::string field;
  for (int i = 0; i < 300; i++) field += static_cast<char>('a' + i % 26);
  std::FILE* f = open_text(field + " next\n");
  char buf[257 + 16];
  std::memset(buf, 'Z', sizeof(buf));
  int len = -1;
  EXPECT_EQ(tfs_getfld(tfs, f, buf, 255, &len), 2);
  EXPECT_EQ(len, 256);
  EXPECT_EQ(std::string(buf), field.substr(0, 256));
  EXPECT_EQ(buf[257], 'Z');  // nothing written past len + 2 bytes
  EXPECT_EQ(tfs_getfld(tfs, f, buf, 255, &len), 1);
  EXPECT_STREQ(buf, "next");
  EXPECT_EQ(len, 4);

  // At the end of the input *plen is left alone; an empty field sets it to 0.
  len = 77;
  EXPECT_EQ(tfs_getfld(tfs, f, buf, 255, &len), 0);
  EXPECT_EQ(len, 77);
  std::fclose(f);

  f = open_text("\n");
  EXPECT_EQ(tfs_getfld(tfs, f, buf, 255, &len), 1);
  EXPECT_EQ(len, 0);
  std::fclose(f);

  // len 0 keeps one character.
  f = open_text("abc\n");
  EXPECT_EQ(tfs_getfld(tfs, f, buf, 0, &len), 1);
  EXPECT_STREQ(buf, "a");
  std::fclose(f);
  std::free(tfs);
}

TEST(ScannerFields, ReadErrorIsReported) {
  TFSCAN* tfs = tfs_create();
  std::FILE* f = std::fopen("/dev/null", "w");  // reading a write-only stream fails
  ASSERT_NE(f, nullptr);
  char buf[257];
  EXPECT_EQ(tfs_getfld(tfs, f, buf, 255, nullptr), -1);
  EXPECT_STREQ(buf, "");
  std::fclose(f);
  std::free(tfs);
}
