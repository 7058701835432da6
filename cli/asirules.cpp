// The rule miner as a command-line program: one run of the driver, ending the
// process with the run's error code as its exit status.
#include <cstdlib>

#include "miner/driver.h"

int main(int argc, char** argv) {
  int code = tavex_miner::asirules(&argc, argv);
  if (code != 0) std::exit(code);
  return 0;
}
