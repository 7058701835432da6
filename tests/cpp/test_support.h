// Small helpers shared by the unit tests.
#ifndef TAVEX_TESTS_TEST_SUPPORT_H
#define TAVEX_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

// A read stream holding text (a temporary file, so that empty texts work too).
inline std::FILE* open_text(const std::string& text) {
  std::FILE* f = std::tmpfile();
  if (!f) return nullptr;
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

// The whole content of a file ("" when it cannot be read).
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The seed of a randomized test: TAVEX_SEED when it is set (to repeat a run),
// a fresh one otherwise. Printed with the name of the running test, so that
// the output of a failed run says how to repeat it.
inline unsigned test_seed() {
  const char* given = std::getenv("TAVEX_SEED");
  const unsigned seed = given != nullptr && *given != '\0'
                            ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                            : std::random_device{}();
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::printf("%s.%s: seed %u (TAVEX_SEED=%u repeats it)\n", test ? test->test_suite_name() : "",
              test ? test->name() : "", seed, seed);
  std::fflush(stdout);
  return seed;
}

#endif
