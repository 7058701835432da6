// Thread count of a run and the pool that runs the threaded steps.
#include "miner/thread_pool.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tavex_miner {

namespace {

// Settles how many threads a run uses and runs work on them while the calling thread waits.
// miner_threads picks the count from the tuning, the environment or the usable cores, then caps
// it. run_threads starts the workers and wakes regularly to call the host's hook, and parallel_for
// uses it to split an index range into contiguous chunks.
constexpr int MAX_THREADS = 64;

// A positive whole number from the environment, or 0.
int env_count(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return 0;
  char* end = nullptr;
  // Trailing spaces are accepted but other trailing text gives 0: "8 " is 8, "8,4" is 0. A number
  // too large for long saturates and is then cut to MAX_THREADS.
  long value = std::strtol(text, &end, 10);
  while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (!end || *end || value < 1) return 0;
  return value > MAX_THREADS ? MAX_THREADS : static_cast<int>(value);
}

int cores_available() {
#if defined(__linux__) && defined(CPU_COUNT)
  // The cores this process may run on, which a container or taskset may
  // keep below the machine's.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

bool check_limits_cores() {
  const char* text = std::getenv("_R_CHECK_LIMIT_CORES_");
  if (!text || !*text) return false;
  std::string value(text);
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Any non-empty value except "false" in any case turns the limit on, even "0".
  return value != "false";
}

}  // namespace

void run_threads(int threads, std::atomic<bool>& stop, const std::function<void(int)>& work,
                 const std::function<long()>& done, const ChunkHook& between) {
  std::vector<std::exception_ptr> errors(threads);
  std::mutex lock;
  std::condition_variable finished;
  int running = threads;
  auto body = [&](int t) {
    try {
      work(t);
    } catch (...) {
      errors[t] = std::current_exception();
      stop = true;
    }
    // Reached after an exception too; without this decrement the caller would wait forever.
    std::lock_guard<std::mutex> guard(lock);
    if (--running == 0) finished.notify_one();
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  int started = 0;
  try {
    for (; started < threads; ++started) pool.emplace_back(body, started);
  } catch (const std::system_error&) {
    // No more threads to be had: the parts left run here, one after another.
    for (int t = started; t < threads; ++t) body(t);
  }
  try {
    for (;;) {
      {
        std::unique_lock<std::mutex> wait(lock);
        // The predicate is tested before sleeping, so a pool that has already finished ends the
        // loop without a call of between.
        if (finished.wait_for(wait, std::chrono::milliseconds(20), [&] { return running == 0; }))
          break;
      }
      // The lock is released here, so workers can finish while the hook runs.
      if (between) between(done());
    }
  } catch (...) {
    stop = true;
    for (auto& th : pool) th.join();
    throw;
  }
  for (auto& th : pool) th.join();
  // The joins above make errors complete; the lowest-numbered failing worker's exception wins and
  // the others are dropped.
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

int miner_threads(const MinerTuning& tuning) {
  int threads = tuning.threads > 0 ? tuning.threads : env_count("TAVEX_THREADS");
  if (threads <= 0) threads = cores_available();
  if (check_limits_cores() && threads > 2) threads = 2;
  const int limit = env_count("OMP_THREAD_LIMIT");
  if (limit > 0 && threads > limit) threads = limit;
  // Needed for counts from tuning or the cores, which env_count has not capped.
  if (threads > MAX_THREADS) threads = MAX_THREADS;
  return threads < 1 ? 1 : threads;
}

void parallel_for(int threads, int count, const std::function<void(int, int)>& work) {
  if (threads > count) threads = count;
  if (threads <= 1) {
    if (count > 0) work(0, count);
    return;
  }
  // work never sees this flag, so after one chunk throws the others still run to their end.
  std::atomic<bool> stop{false};
  run_threads(
      threads, stop,
      [&](int t) {
        // Neighbouring chunks share a bound, so no index is lost or repeated: count 10 on 3
        // threads gives 0-3, 3-6 and 6-10, ends excluded. The product is taken in long long
        // because it could overflow an int.
        work(static_cast<int>(static_cast<long long>(count) * t / threads),
             static_cast<int>(static_cast<long long>(count) * (t + 1) / threads));
      },
      [] { return 0L; }, ChunkHook());
}

bool values_in_unit_interval(const float* values, int n) {
  // The negated test also rejects NaN, which fails both comparisons; an empty array passes.
  for (int i = 0; i < n; ++i)
    if (!(values[i] >= 0 && values[i] <= 1)) return false;
  return true;
}

}  // namespace tavex_miner
