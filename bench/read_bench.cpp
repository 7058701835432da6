// Reads a transaction file the way a loading run of the rule miner does
// (scan, normalise and store every set) and prints, on one line,
//   sets <n> items <k> seconds <wall time> peak_rss_bytes <bytes>
// Usage: read_bench FILE [one_per_record: 1 (default) or 0]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "miner/scanner.h"
#include "miner/transactions.h"

using namespace tavex_miner;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: read_bench FILE [one_per_record]\n");
    return 2;
  }
  int one_per_record = argc > 2 ? std::atoi(argv[2]) : 1;
  auto start = std::chrono::steady_clock::now();
  std::FILE* file = std::fopen(argv[1], "r");
  TFSIN* in = file ? tfs_input_create(file) : nullptr;
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  TransactionReader reader;
  reader.scan = tfs_create();
  reader.items = nim_create(0, 0, nullptr, nullptr);
  reader.cis = setrec_create(0);
  long long items = 0;
  int r;
  while ((r = scan_item_set(reader, in, one_per_record)) > 0) {
    normalize_set(reader.cis);
    items += reader.cis->count;
    if (store_set(reader, reader.cis) != 0) {
      r = E_NOMEM;
      break;
    }
  }
  tfs_input_delete(in);
  std::fclose(file);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r < 0) {
    std::fprintf(stderr, "read error %d at record %d\n", r, reader.reccnt + 1);
    return 1;
  }
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("sets %d items %lld distinct %d seconds %.3f peak_rss_bytes %lld\n", reader.isetcnt, items,
              nim_size(reader.items), seconds, static_cast<long long>(usage.ru_maxrss) * 1024);
  reader_reset(reader);
  return 0;
}
