// The R side of the cores' host hooks (common/host_hooks.h) for one call:
// interrupt checks and progress bars, on R's main thread.
//
// An interrupt check asks R for a pending user interrupt (and so lets R
// check its time limits and process its events) at most every 20 ms. It
// runs under R's unwind protection: an R condition that jumps out of it (an
// interrupt, the error of setTimeLimit(), an error of R code that R ran
// meanwhile) does not unwind the core's frames. The session keeps the jump,
// answers "stop" from then on, and the entry function raises it with
// RaiseCaught() once the core has released everything: an interrupt stays
// an interrupt and an error stays that R error, so tryCatch() sees it.
//
// Progress goes to a progress bar of the cli package, one bar per step,
// shown once the call has run longer than cli's `cli.progress_show_after`
// option (2 s by default) and removed at its end. The bar's R code runs with
// interrupts held, so that a Ctrl-C never leaves cli's console state half
// changed; it is taken right after.
#ifndef TAVEX_MODULE_HOST_H
#define TAVEX_MODULE_HOST_H

#include <Rcpp.h>

#include <chrono>
#include <string>

#include "common/host_hooks.h"

namespace tavex_module {

class HostSession {
 public:
  explicit HostSession(bool progress);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Hooks that point into this session.
  tavex::HostHooks Hooks();

  // True once a check has caught an R jump.
  bool Caught() const { return token_ != nullptr; }

  // Ends the progress bar and resumes the caught jump; returns when there is none.
  void RaiseCaught();

  static int Interrupted(void* session);
  static void Progress(void* session, const char* step, double done, double total);

 private:
  // Runs fn under R's unwind protection; false (and the jump kept) when R
  // jumped out of it. A bar's code (bar true) runs with interrupts held, and
  // a Ctrl-C that came meanwhile is the jump once it is done; result, when
  // given, gets fn's value, also when that jump followed.
  bool Guarded(SEXP (*fn)(void*), void* data, bool bar = false, SEXP* result = nullptr);
  void EndBar();

  SEXP token_ = nullptr;  // continuation of the caught jump, preserved
  bool progress_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point next_check_;
  double show_after_ = 2;  // seconds
  SEXP bar_ = nullptr;     // current progress bar, preserved
  std::string step_;
};

// Runs work(hooks) with the hooks of session. When the work was asked to
// stop, or a check caught an R jump meanwhile, raises what R saw once the
// work's frames are gone.
template <typename Work>
void RunHosted(HostSession& session, Work&& work) {
  const tavex::HostHooks hooks = session.Hooks();
  try {
    work(hooks);
  } catch (const tavex::Interrupted&) {
    session.RaiseCaught();
    throw Rcpp::internal::InterruptedException();
  }
  session.RaiseCaught();
}

}  // namespace tavex_module

#endif
