// Field splitting and escape decoding of the table file scanner.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "miner/scanner.h"
#include "test_support.h"
#include "text_input.h"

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
  TextInput f(text);
  std::vector<char> buf(len + 2);
  for (int guard = 0; guard < 100; guard++) {
    int d = tfs_getfld(tfs, f.in, buf.data(), len, nullptr);
    out.emplace_back(buf.data(), d);
    if (d <= 0) break;
  }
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
  auto f = std::make_unique<TextInput>(field + " next\n");
  char buf[257 + 16];
  std::memset(buf, 'Z', sizeof(buf));
  int len = -1;
  EXPECT_EQ(tfs_getfld(tfs, f->in, buf, 255, &len), 2);
  EXPECT_EQ(len, 256);
  EXPECT_EQ(std::string(buf), field.substr(0, 256));
  EXPECT_EQ(buf[257], 'Z');  // nothing written past len + 2 bytes
  EXPECT_EQ(tfs_getfld(tfs, f->in, buf, 255, &len), 1);
  EXPECT_STREQ(buf, "next");
  EXPECT_EQ(len, 4);

  // At the end of the input *plen is left alone; an empty field sets it to 0.
  len = 77;
  EXPECT_EQ(tfs_getfld(tfs, f->in, buf, 255, &len), 0);
  EXPECT_EQ(len, 77);

  f = std::make_unique<TextInput>("\n");
  EXPECT_EQ(tfs_getfld(tfs, f->in, buf, 255, &len), 1);
  EXPECT_EQ(len, 0);

  // len 0 keeps one character.
  f = std::make_unique<TextInput>("abc\n");
  EXPECT_EQ(tfs_getfld(tfs, f->in, buf, 0, &len), 1);
  EXPECT_STREQ(buf, "a");
  f.reset();
  std::free(tfs);
}

TEST(ScannerFields, ReadErrorIsReported) {
  TFSCAN* tfs = tfs_create();
  TextInput f(std::fopen("/dev/null", "w"), TFS_INPUT_SIZE);  // reading a write-only stream fails
  ASSERT_NE(f.in, nullptr);
  char buf[257];
  EXPECT_EQ(tfs_getfld(tfs, f.in, buf, 255, nullptr), -1);
  EXPECT_STREQ(buf, "");
  std::free(tfs);
}

namespace {

// The field reading of the scanner written literally, one character of the
// stream at a time, with the character after a separator run put back: what
// the buffered scanner must give, field for field and position for position.
int literal_getfld(const TFSCAN* tfs, std::FILE* file, char* buf, int len, int* plen, bool* cut) {
  const unsigned char* cls = tfs->cflags;
  auto next = [&]() {
    int c = std::getc(file);
    if (c == '\r' && cls[c] == 0) {  // a carriage return of no class before a record separator
      const int after = std::getc(file);
      if (after != EOF && (cls[after] & TFS_CLS_RECORD)) return after;
      if (after != EOF) std::ungetc(after, file);
    }
    return c;
  };
  auto end_code = [&]() { return std::ferror(file) ? TFS_ERR : TFS_EOF; };
  buf[0] = '\0';
  *cut = false;
  int c;
  do {
    c = next();
    if (c == EOF) return end_code();
  } while (cls[c] & TFS_CLS_BLANK);
  if (cls[c] & (TFS_CLS_RECORD | TFS_CLS_FIELD)) {
    *plen = 0;
    return (cls[c] & TFS_CLS_FIELD) ? TFS_FLD : TFS_REC;
  }
  char* p = buf;
  for (int budget = len;;) {
    if (budget >= 0) {
      *p++ = static_cast<char>(c);
      budget--;
    } else {
      *cut = true;
    }
    c = next();
    if (c == EOF || (cls[c] & (TFS_CLS_RECORD | TFS_CLS_FIELD))) break;
  }
  while (p > buf && (cls[static_cast<unsigned char>(p[-1])] & TFS_CLS_BLANK)) p--;
  *p = '\0';
  *plen = static_cast<int>(p - buf);
  if (c == EOF) return end_code();
  if (!(cls[c] & TFS_CLS_FIELD)) return TFS_REC;
  while (cls[c] & TFS_CLS_BLANK) {
    c = next();
    if (c == EOF) return end_code();
  }
  if (cls[c] & (TFS_CLS_RECORD | TFS_CLS_FIELD)) return (cls[c] & TFS_CLS_RECORD) ? TFS_REC : TFS_FLD;
  std::ungetc(c, file);
  return TFS_FLD;
}

}  // namespace

// Random texts over a small alphabet (separators, blanks, carriage returns,
// line ends, NUL, bytes above 127, long runs), random classes, field lengths
// and buffer sizes from 2 bytes up, so that refills fall inside fields,
// separator runs and line ends: every field, code, length, cut and position
// is the literal reading's.
TEST(ScannerFields, BufferedReadingIsTheLiteralReading) {
  std::mt19937 rng(test_seed());
  const char alphabet[] = {'a', 'b', ' ', '\t', '\n', '\r', ',', ';', '_', '\0', '\xe9', '\\'};
  const char* class_choices[] = {nullptr, "", " ", "\\t", ",", ";\\n", "\\r", "\\n\\r", "_ ", "\\0", " ,;"};
  const int choices = sizeof(class_choices) / sizeof(class_choices[0]);
  for (int round = 0; round < 3000; round++) {
    std::string text;
    const int length = static_cast<int>(rng() % 120);
    while (static_cast<int>(text.size()) < length) {
      const char c = alphabet[rng() % sizeof(alphabet)];
      const int repeat = rng() % 8 == 0 ? 1 + static_cast<int>(rng() % 40) : 1;
      text.append(static_cast<std::size_t>(repeat), c);
    }
    if (rng() % 4 == 0) text += "\r\n";
    TFSCAN* tfs = tfs_create();
    const char* blanks = class_choices[rng() % choices];
    const char* fields = class_choices[rng() % choices];
    const char* records = class_choices[rng() % choices];
    tfs_chars(tfs, TFS_CLS_BLANK, blanks);
    tfs_chars(tfs, TFS_CLS_FIELD, fields);
    tfs_chars(tfs, TFS_CLS_RECORD, records);
    const int len = rng() % 3 == 0 ? static_cast<int>(rng() % 6) : 255;
    const int size = 2 + static_cast<int>(rng() % 9);
    std::FILE* literal = open_text(text);
    TextInput buffered(text, size);
    std::ostringstream where;
    where << "round " << round << ", buffer " << size << ", len " << len << ", classes ["
          << (blanks ? blanks : "-") << "] [" << (fields ? fields : "-") << "] ["
          << (records ? records : "-") << "], text [" << text << "]";
    std::vector<char> want(len + 2), got(len + 2);
    for (int field = 0; field < 400; field++) {
      int want_len = -7, got_len = -7;
      bool want_cut = false, got_cut = false;
      const int want_code = literal_getfld(tfs, literal, want.data(), len, &want_len, &want_cut);
      const int got_code = tfs_getfld(tfs, buffered.in, got.data(), len, &got_len, &got_cut);
      ASSERT_EQ(got_code, want_code) << where.str() << ", field " << field;
      ASSERT_EQ(got_len, want_len) << where.str() << ", field " << field;
      ASSERT_EQ(got_cut, want_cut) << where.str() << ", field " << field;
      if (want_len >= 0) {
        ASSERT_EQ(std::memcmp(got.data(), want.data(), want_len + 1), 0) << where.str();
      }
      ASSERT_EQ(tfs_tell(buffered.in), std::ftell(literal)) << where.str() << ", field " << field;
      if (want_code <= 0) break;
    }
    std::fclose(literal);
    std::free(tfs);
  }
}

// Going back to an offset drops what the buffer held; a stream without a
// position (a pipe) has no offset to tell.
TEST(ScannerFields, SeekAndTellFollowTheStream) {
  TFSCAN* tfs = tfs_create();
  TextInput f("ab cd\nef\n", 3);
  char buf[16];
  ASSERT_EQ(tfs_getfld(tfs, f.in, buf, 14, nullptr), TFS_FLD);
  EXPECT_EQ(tfs_tell(f.in), 3);
  ASSERT_EQ(tfs_seek(f.in, 6), 0);
  ASSERT_EQ(tfs_getfld(tfs, f.in, buf, 14, nullptr), TFS_REC);
  EXPECT_STREQ(buf, "ef");
  EXPECT_EQ(tfs_tell(f.in), 9);
  ASSERT_EQ(tfs_seek(f.in, 0), 0);
  ASSERT_EQ(tfs_getfld(tfs, f.in, buf, 14, nullptr), TFS_FLD);
  EXPECT_STREQ(buf, "ab");

  std::FILE* pipe = popen("printf 'x y\\n'", "r");
  ASSERT_NE(pipe, nullptr);
  TFSIN* in = tfs_input_create(pipe, 2);
  EXPECT_EQ(tfs_getfld(tfs, in, buf, 14, nullptr), TFS_FLD);
  EXPECT_EQ(tfs_tell(in), -1);
  EXPECT_EQ(tfs_getfld(tfs, in, buf, 14, nullptr), TFS_REC);
  EXPECT_STREQ(buf, "y");
  tfs_input_delete(in);
  pclose(pipe);
  std::free(tfs);
}
