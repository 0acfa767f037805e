// Idle processing while the network waits on the user-interface thread.
// The window layer installs a hook that processes pending window messages;
// the network code calls ProcessPendingMessages() at the points where a
// wait may let the window run, and never sees the toolkit itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Length of one wait slice while a hook is installed, in milliseconds.
inline constexpr int kAntiFreezeIdleTimeOut = 250;
// Step of the wait for a connection attempt, in milliseconds.
inline constexpr int kConnectWaitStep = 125;

// Raised by ProcessPendingMessages once the waits are abandoned. It is not
// a std::exception on purpose: handlers that turn failures into report text
// or skip a failing file must not catch it, so that the whole action
// unwinds; only the outermost event-handler guard catches it, silently.
struct EIdAbandoned {
  const char* what() const noexcept { return "The work was abandoned: the window closed."; }
};

// Raised by ProcessPendingMessages in the waits of a work whose stop signal
// was given (the Stop action of its page). An abandonment of that work
// only: the window stays, and the page decides what a stopped work leaves.
struct EIdStopped : EIdAbandoned {
  const char* what() const noexcept { return "Stopped."; }
};

// The signal of one page's work: Stop() makes the waits of that work raise
// EIdStopped at their next turn.
class TIdStopSignal {
 public:
  void Stop() { stopped_ = true; }
  void Reset() { stopped_ = false; }
  bool Stopped() const { return stopped_; }

 private:
  bool stopped_ = false;
};

// While it lives, the waits on this thread belong to the signal's work. The
// scopes nest as the works do: a work started during another's wait (from
// a handler of the window) has its own scope on top and sees only its own
// signal; once it ends, the outer work's waits see theirs again.
class TIdStopScope {
 public:
  explicit TIdStopScope(TIdStopSignal& signal);
  ~TIdStopScope();
  TIdStopScope(const TIdStopScope&) = delete;
  TIdStopScope& operator=(const TIdStopScope&) = delete;
};

// Installs the hook (an empty function removes it) and clears an earlier
// abandonment.
void SetAntiFreezeHook(std::function<void()> hook);
bool AntiFreezeActive();
// Runs the hook, when one is installed; then raises EIdAbandoned when the
// waits were abandoned meanwhile (or before), and EIdStopped when the
// innermost work's signal was given.
void ProcessPendingMessages();
// Abandons the work that waits on the user-interface thread: set when the
// main window closes, so that a lookup, batch or filter run ends at its next
// wait and the program can end.
void AbandonWaits();
bool WaitsAbandoned();

// Lets the window run while data flows: a server that sends a little at a
// time never lets a wait end empty, so a reader calls Tick() after every
// piece, and pending window messages are processed at most every slice.
class TAntiFreezeTicker {
 public:
  void Tick();

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Waits until a worker thread sets done (under mutex, announcing it on cv),
// in steps of kConnectWaitStep with the window's messages processed after
// each; raises EIdAbandoned when the window closed meanwhile (the worker
// then finishes on its own).
void WaitForWorker(std::mutex& mutex, std::condition_variable& cv, const bool& done);

// Runs work (a blocking call of the system: a name look-up) on a short-lived
// thread while this one waits with WaitForWorker, and returns its result or
// raises its error. A caller that gives up leaves the thread to end on its
// own; what it returns then is dropped.
template <typename F>
auto RunOffWindowThread(F work) -> decltype(work()) {
  using T = decltype(work());
  struct TState {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
  };
  auto state = std::make_shared<TState>();
  std::thread([state, work = std::move(work)]() mutable {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value.emplace(work());
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(state->mutex);
    state->value = std::move(value);
    state->error = error;
    state->done = true;
    state->cv.notify_all();
  }).detach();
  WaitForWorker(state->mutex, state->cv, state->done);
  if (state->error) std::rethrow_exception(state->error);
  return std::move(*state->value);
}
