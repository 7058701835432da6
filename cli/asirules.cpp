// The rule miner as a command-line program: one run of the driver on the
// process's standard streams, ending the process with the run's error code
// as its exit status.
//
// Ctrl-C (and the other signals that would end the process: termination,
// hang-up, quit, the user signals, an alarm) asks the run to stop at its next
// check, between transactions or rules, so that it can remove its temporary
// output file and leave an existing output file as it was; the process then
// ends with the status a shell expects after that signal, 128 + its number.
// A broken pipe is no signal but a failed write: the output to a closed pipe
// ends the run with a write error, and messages to a closed standard error
// are lost without stopping it.
#include <csignal>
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

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void note_signal(int signal) {
  stop_signal = signal;
}

int stop_requested(void*) {
  return stop_signal != 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A signal the caller ignores (nohup, a background job) stays ignored.
  for (int signal : {SIGINT, SIGTERM, SIGHUP
#ifndef _WIN32
                     , SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM
#endif
       })
    if (std::signal(signal, note_signal) == SIG_IGN) std::signal(signal, SIG_IGN);
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
  tavex_miner::MinerHooks hooks;
  hooks.interrupted = stop_requested;
  hooks.write = write_stream;
  hooks.standard_output = stdout;
  int code = tavex_miner::asirules_run(argc, argv, hooks, nullptr);
  if (code == tavex_miner::E_INTERRUPTED) {
    std::fputs("interrupted\n", stderr);
    return 128 + stop_signal;
  }
  if (code != 0) std::exit(code);
  return 0;
}
