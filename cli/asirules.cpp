// The rule miner as a command-line program: one run of the driver on the
// process's standard streams, ending the process with the run's error code
// as its exit status.
#include <cstdio>
#include <cstdlib>

#include "miner/driver.h"

namespace {

// Every text is flushed at once, so that the two streams interleave on a
// terminal as the run wrote them.
void write_stream(void*, int channel, const char* text, std::size_t length) {
  std::FILE* stream = channel == tavex_miner::MINER_OUTPUT ? stdout : stderr;
  std::fwrite(text, 1, length, stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  tavex_miner::MinerHooks hooks;
  hooks.write = write_stream;
  hooks.standard_output = stdout;
  int code = tavex_miner::asirules_run(argc, argv, hooks, nullptr);
  if (code != 0) std::exit(code);
  return 0;
}
