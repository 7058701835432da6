#include "export/table_scan.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace tavex {

namespace {

// Bit 1: a NaN; bit 2: a number outside 0..1.
int scan_part(const double* v, std::size_t count) {
  bool nan = false, outside = false;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = v[i];
    nan |= x != x;
    outside |= x < 0 || x > 1;
  }
  return (nan ? 1 : 0) | (outside ? 2 : 0);
}

}  // namespace

TableValues scan_table(const double* values, std::size_t count, unsigned threads) {
  // Parts of at least 4 Mi cells, so that a thread is worth its start.
  constexpr std::size_t kPart = std::size_t{1} << 22;
  const std::size_t parts =
      std::max<std::size_t>(1, std::min<std::size_t>(threads, count / kPart));
  std::vector<int> found(parts, 0);
  const std::size_t share = (count + parts - 1) / parts;
  const auto work = [&](std::size_t p) {
    const std::size_t first = std::min(count, p * share);
    found[p] = scan_part(values + first, std::min(count, first + share) - first);
  };
  std::vector<std::thread> helpers;
  std::size_t started = 1;
  try {
    for (; started < parts; ++started) helpers.emplace_back(work, started);
  } catch (const std::system_error&) {
    // Fewer threads: this one scans the parts that got none.
  }
  work(0);
  for (std::size_t p = started; p < parts; ++p) work(p);
  for (std::thread& h : helpers) h.join();
  int all = 0;
  for (int f : found) all |= f;
  if (all & 1) return TableValues::missing;
  if (all & 2) return TableValues::out_of_range;
  return TableValues::in_range;
}

}  // namespace tavex
