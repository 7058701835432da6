#include "module/host.h"

#include <R_ext/GraphicsEngine.h>  // R_interrupts_suspended, R_interrupts_pending
#include <R_ext/Utils.h>
#include <cli/progress.h>

namespace tavex_module {

namespace {

constexpr std::chrono::milliseconds kCheckEvery(20);

SEXP CheckInterrupt(void*) {
  R_CheckUserInterrupt();
  return R_NilValue;
}

struct NewBar {
  const char* step;
  double total;
  double show_after;
};

SEXP CreateBar(void* data) {
  const NewBar* bar = static_cast<const NewBar*>(data);
  Rcpp::List config =
      Rcpp::List::create(Rcpp::Named("name") = bar->step, Rcpp::Named("type") = "iterator",
                         Rcpp::Named("show_after") = bar->show_after, Rcpp::Named("clear") = true);
  return cli_progress_bar(bar->total > 0 ? bar->total : NA_REAL, config);
}

struct SetBar {
  SEXP bar;
  double done;
};

SEXP UpdateBar(void* data) {
  const SetBar* set = static_cast<const SetBar*>(data);
  cli_progress_set(set->bar, set->done);
  return R_NilValue;
}

// A bar made once the call has run past the delay shows at once, with its
// first figures, instead of at cli's next tick.
SEXP ShowBar(void* data) {
  const SetBar* set = static_cast<const SetBar*>(data);
  cli_progress_update(set->bar, set->done, 0, 1);
  return R_NilValue;
}

SEXP FinishBar(void* data) {
  cli_progress_done(static_cast<SEXP>(data));
  return R_NilValue;
}

// The progress bar's R code runs with interrupts held: an interrupt that
// jumped out of it half way would leave cli's state of the console broken
// (a container opened without its style), and the next cli output of the
// session would fail. A Ctrl-C that came meanwhile is taken once the bar's
// code is done, as the jump of this call.
struct BarCall {
  SEXP (*fn)(void*);
  void* data;
  SEXP result;
};

SEXP HoldingInterrupts(void* data) {
  BarCall* call = static_cast<BarCall*>(data);
  const Rboolean held = R_interrupts_suspended;
  R_interrupts_suspended = TRUE;
  call->result = call->fn(call->data);
  R_interrupts_suspended = held;
  if (R_interrupts_pending && !R_interrupts_suspended) R_CheckUserInterrupt();
  return R_NilValue;
}

}  // namespace

HostSession::HostSession(bool progress)
    : progress_(progress), started_(std::chrono::steady_clock::now()), next_check_(started_) {
  if (!progress_) return;
  SEXP option = Rf_GetOption1(Rf_install("cli.progress_show_after"));
  if (Rf_isNumeric(option) && Rf_xlength(option) == 1) {
    const double seconds = Rf_asReal(option);
    if (seconds >= 0) show_after_ = seconds;
  }
}

HostSession::~HostSession() {
  EndBar();
  if (token_ != nullptr) R_ReleaseObject(token_);
}

tavex::HostHooks HostSession::Hooks() {
  tavex::HostHooks hooks;
  hooks.interrupted = &HostSession::Interrupted;
  if (progress_) hooks.progress = &HostSession::Progress;
  hooks.data = this;
  return hooks;
}

bool HostSession::Guarded(SEXP (*fn)(void*), void* data, bool bar, SEXP* result) {
  // An R error in the bar's code jumps past the line that ends the hold.
  const Rboolean held = R_interrupts_suspended;
  BarCall call{fn, data, R_NilValue};
  try {
    if (bar)
      Rcpp::unwindProtect(HoldingInterrupts, &call);
    else
      Rcpp::unwindProtect(fn, data);
    if (result != nullptr) *result = call.result;
    return true;
  } catch (const Rcpp::LongjumpException& jump) {
    R_interrupts_suspended = held;
    // A bar made before the interrupt was taken is still to be ended.
    if (result != nullptr) *result = call.result;
    // The first jump is the one to raise; a later one (say a second
    // interrupt while the bar is ended) adds nothing.
    if (token_ == nullptr)
      token_ = jump.token;
    else
      R_ReleaseObject(jump.token);
    return false;
  }
}

int HostSession::Interrupted(void* data) {
  HostSession* session = static_cast<HostSession*>(data);
  if (session->token_ != nullptr) return 1;
  const auto now = std::chrono::steady_clock::now();
  if (now < session->next_check_) return 0;
  session->next_check_ = now + kCheckEvery;
  return session->Guarded(CheckInterrupt, nullptr) ? 0 : 1;
}

void HostSession::Progress(void* data, const char* step, double done, double total) {
  HostSession* session = static_cast<HostSession*>(data);
  if (!session->progress_ || session->token_ != nullptr) return;
  if (session->bar_ == nullptr || session->step_ != step) {
    session->EndBar();
    session->step_ = step;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - session->started_).count();
    NewBar bar{step, total, session->show_after_ > elapsed ? session->show_after_ - elapsed : 0};
    SEXP created = R_NilValue;
    const bool made = session->Guarded(CreateBar, &bar, true, &created);
    if (created == R_NilValue) return;
    R_PreserveObject(created);
    session->bar_ = created;
    if (made && bar.show_after == 0) {
      SetBar set{created, done};
      session->Guarded(ShowBar, &set, true);
    }
    return;
  }
  if (!CLI_SHOULD_TICK) return;
  SetBar set{session->bar_, done};
  session->Guarded(UpdateBar, &set, true);
}

void HostSession::EndBar() {
  if (bar_ == nullptr) return;
  SEXP bar = bar_;
  bar_ = nullptr;
  step_.clear();
  Guarded(FinishBar, bar, true);
  R_ReleaseObject(bar);
}

void HostSession::RaiseCaught() {
  EndBar();
  if (token_ == nullptr) return;
  SEXP token = token_;
  token_ = nullptr;
  throw Rcpp::LongjumpException(token);
}

}  // namespace tavex_module
