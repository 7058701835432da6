// call_apriori: one run of the rule miner from R, with the first n elements
// of argv as its argument vector.
//
// The miner writes its progress and error messages to the process's standard
// error and its usage text to standard output, as on the command line. A
// failed run does not end R: its message, already on standard error, becomes
// an ordinary R error. Ctrl-C is noticed between transactions and between
// rules and becomes an R interrupt once the run has released everything.
// Named input files must be regular files.
#include "module/entries.h"  // Rcpp first: it sets R_NO_REMAP for R's headers

#include <R_ext/Utils.h>

#include <cstdio>
#include <string>
#include <vector>

#include "miner/driver.h"

namespace {

void check_interrupt_now(void*) {
  R_CheckUserInterrupt();
}

// R_CheckUserInterrupt jumps when an interrupt is pending; inside
// R_ToplevelExec that jump ends here instead of unwinding the miner's frames.
int interrupt_pending(void*) {
  return R_ToplevelExec(check_interrupt_now, nullptr) ? 0 : 1;
}

}  // namespace

void call_apriori(int n, Rcpp::CharacterVector argv) {
  if (n == NA_INTEGER) Rcpp::stop("call_apriori: the argument count is NA");
  if (n < 1) Rcpp::stop("call_apriori: the argument count must be at least 1, not %d", n);
  if (n > argv.size())
    Rcpp::stop("call_apriori: the argument count %d exceeds the %d arguments given", n,
               static_cast<int>(argv.size()));
  std::vector<std::string> copies(n);
  for (int i = 0; i < n; ++i) {
    // An NA would reach the miner as the text "NA", a file name nobody meant.
    if (argv[i] == NA_STRING) Rcpp::stop("call_apriori: argument %d is NA", i + 1);
    copies[i] = std::string(argv[i]);
  }
  std::vector<char*> pointers(n + 1, nullptr);
  for (int i = 0; i < n; ++i) pointers[i] = &copies[i][0];

  tavex_miner::MinerHooks hooks;
  hooks.interrupted = interrupt_pending;
  // A pipe or a device given by name would block R beyond the reach of Ctrl-C.
  hooks.regular_inputs = true;
  std::string message;
  int code = tavex_miner::asirules_run(n, pointers.data(), hooks, &message);
  std::fflush(stdout);
  std::fflush(stderr);
  if (code == tavex_miner::E_INTERRUPTED) throw Rcpp::internal::InterruptedException();
  if (code != 0) Rcpp::stop(message);
}
