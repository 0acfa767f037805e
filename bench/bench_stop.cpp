// How fast Stop ends a wait: for each page that waits for the network, 20
// presses at a random moment of the wait (posted from another thread, as a
// person's click reaches the window: the window takes it at its next turn),
// timed from the press to the moment the page's controls are back. The
// trace needs root (a network namespace whose route leads nowhere).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "BenchPeers.h"
#include "LoopbackServer.h"
#include "CrashReporter.h"
#include "WhoisWindow.h"

namespace {

using TClock = std::chrono::steady_clock;
std::map<std::string, std::vector<double>> gTimes;

// Runs the action; a thread presses the button 300 to 800 ms into it.
double PressDuringWait(QToolButton* stop, const std::function<void()>& action) {
  static std::mt19937 random(7);
  const int delay = std::uniform_int_distribution<int>(300, 800)(random);
  TClock::time_point posted;
  std::thread presser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    posted = TClock::now();
    QMetaObject::invokeMethod(stop, [stop] { stop->click(); }, Qt::QueuedConnection);
  });
  action();
  const auto back = TClock::now();
  presser.join();
  return std::chrono::duration<double, std::milli>(back - posted).count();
}

void Run(benchmark::State& state, const char* page,
         const std::function<double(TWhoisWindow&)>& once) {
  TWhoisWindow w;
  w.form->show();
  for (auto _ : state) {
    const double ms = once(w);
    gTimes[page].push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
}

void BM_StopWhois(benchmark::State& state) {
  TLoopbackServer silent(TLoopbackServer::Stall(10000));
  Run(state, "whois", [&](TWhoisWindow& w) {
    w.form->idWhoIs.Port = silent.Port();
    return PressDuringWait(w.form->bnWhoisStop, [&] { w.Lookup("stopped.test"); });
  });
}
BENCHMARK(BM_StopWhois)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_StopHTTP(benchmark::State& state) {
  TLoopbackServer silent(TLoopbackServer::Stall(10000));
  Run(state, "HTTP", [&](TWhoisWindow& w) {
    return PressDuringWait(w.form->bnHTTPStop, [&] {
      w.form->HTTPLoadUrl("http://127.0.0.1:" + std::to_string(silent.Port()) + "/");
    });
  });
}
BENCHMARK(BM_StopHTTP)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

bool gRouteNowhere = false;

void BM_StopTrace(benchmark::State& state) {
  if (!gRouteNowhere) {
    state.SkipWithError("needs root for a network namespace");
    return;
  }
  Run(state, "trace", [&](TWhoisWindow& w) {
    return PressDuringWait(w.form->bnTracerouteStop, [&] {
      w.dialogs.inputs.push_back(QString("10.99.1.1"));
      w.form->aTracerouteQuerySingle->trigger();
    });
  });
}
BENCHMARK(BM_StopTrace)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Probes to 10.99.1.1 go into a link whose other end takes nothing, and
  // are never answered.
  if (::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0)
    gRouteNowhere = std::system("ip link set lo up && ip link add v0 type veth peer name v1 && "
                                "ip addr add 10.99.0.1/16 dev v0 && ip link set v0 up && "
                                "ip link set v1 up && "
                                "ip neigh add 10.99.1.1 lladdr 02:00:00:00:00:01 dev v0") == 0;
  TCorvinaApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (auto& [page, times] : gTimes) {
    std::sort(times.begin(), times.end());
    std::printf("Stop on the %s page, press to controls back: median %.0f ms, longest %.0f ms of %zu "
                "presses (target: median <= 250 ms)\n",
                page.c_str(), times[times.size() / 2], times.back(), times.size());
  }
  benchmark::Shutdown();
  return 0;
}
