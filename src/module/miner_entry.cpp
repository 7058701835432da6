// call_apriori: one run of the rule miner from R, with the first n elements
// of argv as its argument vector.
//
// The miner's usage text and measure list go to R's output console, its
// progress and error messages to R's error console; under Rscript these are
// the process's standard output and standard error, as on the command line.
// The attributes of argv can make the run quiet and show progress
// (module/console.h). A rule file named "-" reaches R's output console once
// it is complete. A failed run does not end R: its message becomes an
// ordinary R error. Ctrl-C is noticed between transactions, while a level is
// added, between candidate rules and between written rules, and is raised
// once the run has released everything.
//
// A run keeps its whole state to itself, so a second run may start while one
// is on its way (R code run during an interrupt check or a progress update
// can start one): it runs with a host session of its own, and the first run
// goes on undisturbed.
// Named input files must be regular files.
#include "module/entries.h"  // Rcpp first: it sets R_NO_REMAP for R's headers

#include <string>
#include <vector>

#include "miner/driver.h"
#include "module/console.h"
#include "module/host.h"

namespace {

struct MinerHost {
  tavex_module::HostSession* session;
  bool quiet;
};

int host_interrupted(void* data) {
  return tavex_module::HostSession::Interrupted(static_cast<MinerHost*>(data)->session);
}

void host_progress(void* data, const char* step, double done, double total) {
  tavex_module::HostSession::Progress(static_cast<MinerHost*>(data)->session, step, done, total);
}

void host_write(void* data, int channel, const char* text, std::size_t length) {
  if (static_cast<MinerHost*>(data)->quiet) return;
  tavex_module::WriteConsole(channel == tavex_miner::MINER_OUTPUT ? tavex_module::Console::output
                                                                  : tavex_module::Console::error,
                             text, length);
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

  const tavex_module::CallSettings settings = tavex_module::SettingsOf(argv);
  tavex_module::HostSession session(settings.progress);
  MinerHost host{&session, settings.quiet};
  tavex_miner::MinerHooks hooks;
  hooks.interrupted = host_interrupted;
  if (settings.progress) hooks.progress = host_progress;
  hooks.write = host_write;
  hooks.data = &host;
  // A pipe or a device given by name is refused: the package reads files.
  hooks.regular_inputs = true;
  std::string message;
  const int code = tavex_miner::asirules_run(n, pointers.data(), hooks, &message);
  session.RaiseCaught();
  if (code == tavex_miner::E_INTERRUPTED) throw Rcpp::internal::InterruptedException();
  if (code != 0) Rcpp::stop(message);
}
