// The route monitor over a path of 30 hops (29 routers in network
// namespaces) for 1,000 rounds at 0.01 s, beside mtr -r -n -c 1000 -i 0.01
// on the same path: the CPU time each takes, and the longest time the
// monitor keeps the window from its turn. Needs root.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchPeers.h"
#include "NetAntiFreeze.h"
#include "NetNamespaces.h"
#include "RouteMonitor.h"

namespace {

constexpr int kRouters = 29;
constexpr int kRounds = 1000;
const char* kTarget = "10.202.29.2";

std::unique_ptr<TNetNamespaces> gChain;
double gLongestPauseMs = 0;
// These are overwritten by each iteration and printed by main after the runs.
size_t gHopsSeen = 0, gMtrHops = 0;

// client - h1 - ... - h29 - target: link k is 10.202.k.0/24, its near end
// .1 and its far end .2; every router sends on toward the target and back
// to the client's address.
void MakeChain(TNetNamespaces& ns) {
  ns.AddHost("h0");
  for (int k = 1; k <= kRouters + 1; ++k) {
    const std::string near = "h" + std::to_string(k - 1), far = "h" + std::to_string(k);
    const std::string net = "10.202." + std::to_string(k - 1) + ".";
    ns.AddHost(far);
    ns.Link(near, net + "1/24", far, net + "2/24");
    ns.Ip(near, "route add default via " + net + "2");
    ns.Ip(far, "route add 10.202.0.1/32 via " + net + "1");
  }
}

double CpuSeconds(const rusage& u) {
  // The microsecond parts are added before dividing, so a sum above one second still counts
  // correctly.
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_CorvinaMonitor(benchmark::State& state) {
  for (auto _ : state) {
    // This thread joins the client's namespace for the run.
    const int ns = ::open(("/var/run/netns/" + gChain->Name("h0")).c_str(), O_RDONLY);
    const int home = ::open("/proc/self/ns/net", O_RDONLY);
    if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
      state.SkipWithError("cannot join the client's namespace");
      break;
    }
    TSocketAddress target;
    target = ResolveHostAddresses(kTarget, 0).front();
    TIcmpProbes probes(AF_INET);
    TMonitorSettings settings;
    settings.intervalMs = 10;
    settings.count = kRounds;
    settings.resolveNames = false;
    TRouteMonitor monitor(probes, target, settings);
    auto last = std::chrono::steady_clock::now();
    // Each call measures the gap since the previous call, or since just before Run for the first
    // call, and keeps the largest gap across all iterations.
    SetAntiFreezeHook([&] {
      const auto now = std::chrono::steady_clock::now();
      gLongestPauseMs =
          std::max(gLongestPauseMs, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    });
    rusage before{}, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    monitor.Run({});
    ::getrusage(RUSAGE_THREAD, &after);
    // The hook is cleared before last and the lambda's references go out of scope.
    SetAntiFreezeHook({});
    gHopsSeen = monitor.ShownHops();
    // The iteration's time is CPU seconds, not wall time, so it compares with mtr's CPU usage from
    // wait4.
    state.SetIterationTime(CpuSeconds(after) - CpuSeconds(before));
    ::setns(home, CLONE_NEWNET);
    ::close(ns);
    ::close(home);
  }
}

void BM_Mtr(benchmark::State& state) {
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out = ::open("/tmp/corvina-bench-mtr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
      ::execlp("ip", "ip", "netns", "exec", gChain->Name("h0").c_str(), "mtr", "-r", "-n", "-c",
               std::to_string(kRounds).c_str(), "-i", "0.01", kTarget, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("mtr (mtr-tiny) did not run");
      break;
    }
    FILE* report = std::fopen("/tmp/corvina-bench-mtr.txt", "r");
    char line[512];
    gMtrHops = 0;
    while (report && std::fgets(line, sizeof line, report))
      if (std::string(line).find(".|-- ") != std::string::npos) ++gMtrHops;
    if (report) std::fclose(report);
    state.SetIterationTime(CpuSeconds(usage));
  }
}

BENCHMARK(BM_CorvinaMonitor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Mtr)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  if (!TNetNamespaces::Available(why)) {
    std::printf("skipped: %s\n", why.c_str());
    return 0;
  }
  gChain = std::make_unique<TNetNamespaces>();
  MakeChain(*gChain);

  benchmark::Initialize(&argc, argv);
  TRatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  // Printing both hop counts shows whether the two tools saw the same path.
  std::printf("\nhops: Corvina %zu, mtr %zu\n", gHopsSeen, gMtrHops);
  r.PrintRatio("CPU time of 1000 rounds over 30 hops at 0.01 s, Corvina / mtr (target <= 1.5)",
               "BM_CorvinaMonitor/iterations:1/manual_time", "BM_Mtr/iterations:1/manual_time");
  std::printf("longest pause of the window during the monitor: %.1f ms (target <= 250)\n",
              gLongestPauseMs);
  std::fflush(stdout);
  // The namespaces are torn down before Shutdown, once every run is done.
  gChain.reset();
  benchmark::Shutdown();
  return 0;
}
