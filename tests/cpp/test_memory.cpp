// Runs that run out of memory in threads: the miner runs again in fewer
// threads and writes the same rule file as one thread does; the message of
// a failure stands on a line of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "miner/driver.h"
#include "miner/parallel.h"
#include "test_support.h"

using namespace tavex_miner;

// The address sanitizer brings allocation functions of its own, which the
// replacements below would mix with.
#if defined(__SANITIZE_ADDRESS__)
#define TAVEX_OWN_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVEX_OWN_NEW 0
#endif
#endif
#ifndef TAVEX_OWN_NEW
#define TAVEX_OWN_NEW 1
#endif

namespace {

// While set, every allocation through operator new on a thread other than
// the one that set it fails, as it does when threads exhaust the memory a
// process may take.
std::atomic<bool> starve_threads{false};
std::thread::id starving_owner;

// Unused where the sanitizers own operator new.
[[maybe_unused]] bool starved() {
  return starve_threads.load(std::memory_order_relaxed) &&
         std::this_thread::get_id() != starving_owner;
}

}  // namespace

#if TAVEX_OWN_NEW
void* operator new(std::size_t size) {
  if (starved()) throw std::bad_alloc();
  if (void* p = std::malloc(size > 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

// The replacement new above allocates with malloc, so free is its match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
  std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void operator delete(void* p, std::size_t) noexcept {
  ::operator delete(p);
}

void* operator new[](std::size_t size) {
  return ::operator new(size);
}

void operator delete[](void* p) noexcept {
  ::operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept {
  ::operator delete(p);
}
#endif

namespace {

void collect(void* data, int channel, const char* text, std::size_t length) {
  if (channel == MINER_ERROR) static_cast<std::string*>(data)->append(text, length);
}

int run(std::vector<std::string> args, std::string* said, std::string* message,
        const MinerTuning& tuning) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  MinerHooks hooks;
  hooks.write = collect;
  hooks.data = said;
  return asirules_run(static_cast<int>(args.size()), argv.data(), hooks, message, tuning);
}

}  // namespace

TEST(Memory, ThreadsThatRunOutOfMemoryGiveWayToFewer) {
  if (!TAVEX_OWN_NEW) GTEST_SKIP() << "allocations cannot be made to fail under the sanitizer";
  const std::string dir = testing::TempDir() + "tavex-memory-" + std::to_string(getpid()) + "-";
  const std::string input = dir + "in.tab", one = dir + "one.txt", many = dir + "many.txt";
  {
    // Weighted values: counting takes the threads that share the items.
    std::mt19937 draw(5);
    std::ofstream tab(input);
    for (int r = 0; r < 20000; r++) {
      for (int i = 0; i < 24; i++)
        if (draw() % 3 == 0) tab << "i" << i << " 0." << 1 + draw() % 9 << " ";
      tab << "\n";
    }
  }
  MinerTuning tuning;
  tuning.parallel_read_min_bytes = 1;
  tuning.read_slice_min_bytes = 1;
  tuning.count_thread_min_work = 1;
  std::string said, message;
  tuning.threads = 1;
  ASSERT_EQ(run({"asirules", "-l", "-s1", "-c50", "-n4", input, one}, &said, &message, tuning), 0);

  tuning.threads = 4;
  said.clear();
  starving_owner = std::this_thread::get_id();
  starve_threads = true;
  const int code =
      run({"asirules", "-l", "-s1", "-c50", "-n4", input, many}, &said, &message, tuning);
  starve_threads = false;
  EXPECT_EQ(code, 0) << said;
  EXPECT_EQ(slurp(many), slurp(one));
  EXPECT_NE(said.find("\nnot enough memory\nnot enough memory in 4 threads: trying again in 2\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("not enough memory in 2 threads: trying again in 1\n"), std::string::npos)
      << said;

  // Standard input cannot be read twice: the message says how to ask for
  // fewer threads.
  std::FILE* saved_stdin = stdin;
  stdin = std::fopen(input.c_str(), "r");
  said.clear();
  starve_threads = true;
  const int piped =
      run({"asirules", "-l", "-s1", "-c50", "-n4", "-", many}, &said, &message, tuning);
  starve_threads = false;
  std::fclose(stdin);
  stdin = saved_stdin;
  EXPECT_EQ(piped, -1);
  EXPECT_EQ(message,
            "not enough memory in 4 threads; fewer threads need less: TAVEX_THREADS=2 "
            "(in R: options(tavex.threads = 2))");
  std::remove(input.c_str());
  std::remove(one.c_str());
  std::remove(many.c_str());
}
