// Runs the dynamic cloud partition on values read from a file of native
// doubles and prints, on one line,
//   values <n> classes <k> passes <passes> seconds <wall time>
// The pass count is not part of what R receives, so the benchmark asks this
// executable for it on the same values.
// Usage: cloud_passes FILE K
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <ostream>
#include <streambuf>
#include <vector>

#include "cloud/dynamic_cloud.h"

namespace {

// Swallows the report: only the passes and the time are wanted here.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cloud_passes FILE K\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  std::vector<double> x;
  double buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, sizeof(double), 4096, in)) > 0)
    x.insert(x.end(), buffer, buffer + got);
  std::fclose(in);
  const int k = std::atoi(argv[2]);
  NullBuffer nothing;
  std::ostream report(&nothing);
  const auto start = std::chrono::steady_clock::now();
  tavex::CloudPartition p;
  try {
    p = tavex::dynamic_cloud(x, k, report);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("values %zu classes %d passes %lld seconds %.3f\n", x.size(), k, p.passes, seconds);
  return 0;
}
