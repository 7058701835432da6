// What the host of a long computation lends it: a question whether to stop
// and a place to report how far the work has come.
//
// Contract with the cores: both functions are called on the thread that
// called the core, between two chunks of work (a level, a pass, a row of a
// table, a few transactions), never from a worker thread, so a host may
// run R code in them. A chunk should take well under a second, so that a
// stop request is seen in time; the host keeps the calls cheap (it asks R
// only every few milliseconds), so calling them often costs little.
//
// A core that is asked to stop releases what it holds and ends by throwing
// Interrupted (the miner: by its own error code); what the host saw while
// answering (an R interrupt or error) is the host's to raise afterwards.
#ifndef TAVEX_COMMON_HOST_HOOKS_H
#define TAVEX_COMMON_HOST_HOOKS_H

#include <exception>

namespace tavex {

struct HostHooks {
  // Non-zero when the work must stop.
  int (*interrupted)(void* data) = nullptr;
  // The work is at `done` of `total` units of the step named `step` (a
  // short phrase such as "merging variables"; total 0 when unknown). A new
  // step name starts a new report.
  void (*progress)(void* data, const char* step, double done, double total) = nullptr;
  void* data = nullptr;
};

// How a core ends when its host asked it to stop.
struct Interrupted : std::exception {
  const char* what() const noexcept override { return "interrupted by the host"; }
};

// Whether the host asks to stop, for cores that end by their own codes
// instead of throwing (the miner). No hooks, or no question: never.
inline bool StopAsked(const HostHooks* hooks) {
  return hooks != nullptr && hooks->interrupted != nullptr && hooks->interrupted(hooks->data) != 0;
}

// Asks the host whether to stop; throws Interrupted when it says so.
inline void CheckHost(const HostHooks* hooks) {
  if (hooks != nullptr && hooks->interrupted != nullptr && hooks->interrupted(hooks->data) != 0)
    throw Interrupted();
}

// Reports progress, then asks whether to stop.
inline void ReportProgress(const HostHooks* hooks, const char* step, double done, double total) {
  if (hooks == nullptr) return;
  if (hooks->progress != nullptr) hooks->progress(hooks->data, step, done, total);
  CheckHost(hooks);
}

}  // namespace tavex

#endif
