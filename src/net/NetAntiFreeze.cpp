/*
 * Keeps process-wide idle state: the installed hook, an abandonment flag and a stack of stop
 * signals pushed by scopes. ProcessPendingMessages runs the hook, then raises for abandonment or
 * the innermost signal; the ticker and WaitForWorker call it at throttled points.
 */
#include "NetAntiFreeze.h"

#include <vector>

namespace {
std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}
bool& Abandoned() {
  static bool abandoned = false;
  return abandoned;
}
std::vector<TIdStopSignal*>& Scopes() {
  static std::vector<TIdStopSignal*> scopes;
  return scopes;
}
}  // namespace

TIdStopScope::TIdStopScope(TIdStopSignal& signal) { Scopes().push_back(&signal); }

// Pops the newest signal, so scopes must end in reverse order of creation.
TIdStopScope::~TIdStopScope() { Scopes().pop_back(); }

void SetAntiFreezeHook(std::function<void()> hook) {
  Hook() = std::move(hook);
  Abandoned() = false;
}

bool AntiFreezeActive() { return static_cast<bool>(Hook()); }

void ProcessPendingMessages() {
  // A copy, so that a hook that removes itself does not destroy the function
  // that is running.
  if (auto hook = Hook()) hook();
  if (Abandoned()) throw EIdAbandoned();
  if (!Scopes().empty() && Scopes().back()->Stopped()) throw EIdStopped();
}

void AbandonWaits() { Abandoned() = true; }

bool WaitsAbandoned() { return Abandoned(); }

void TAntiFreezeTicker::Tick() {
  if (!AntiFreezeActive()) return;
  const auto now = std::chrono::steady_clock::now();
  // With the 250 ms slice, a tick 100 ms after the last processing returns at once, and one at 260
  // ms processes.
  if (now - last_ < std::chrono::milliseconds(kAntiFreezeIdleTimeOut)) return;
  ProcessPendingMessages();
  // Taken after the hook, so time spent inside it does not count toward the next slice.
  last_ = std::chrono::steady_clock::now();
}

void WaitForWorker(std::mutex& mutex, std::condition_variable& cv, const bool& done) {
  for (;;) {
    {
      std::unique_lock lock(mutex);
      // The lock is released before ProcessPendingMessages, so the worker can set done while the
      // hook runs.
      if (cv.wait_for(lock, std::chrono::milliseconds(kConnectWaitStep), [&] { return done; }))
        return;
    }
    ProcessPendingMessages();
  }
}
