// Counts the window's turns that the network code gives while a test runs:
// the anti-freeze hook is installed for the counter's lifetime.
#pragma once

#include <atomic>
#include <functional>

#include "NetAntiFreeze.h"

struct THookCounter {
  std::atomic<int> calls{0};
  // Runs on every call, after the count.
  std::function<void()> extra;
  THookCounter() {
    SetAntiFreezeHook([this] {
      ++calls;
      if (extra) extra();
    });
  }
  ~THookCounter() { SetAntiFreezeHook({}); }
  THookCounter(const THookCounter&) = delete;
  THookCounter& operator=(const THookCounter&) = delete;
};
