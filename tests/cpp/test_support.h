// Small helpers shared by the unit tests.
#ifndef TAVEX_TESTS_TEST_SUPPORT_H
#define TAVEX_TESTS_TEST_SUPPORT_H

#include <cstdio>
#include <string>

// A read stream holding text (a temporary file, so that empty texts work too).
inline std::FILE* open_text(const std::string& text) {
  std::FILE* f = std::tmpfile();
  if (!f) return nullptr;
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

#endif
