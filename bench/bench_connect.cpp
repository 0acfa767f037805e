// A connection to a name whose first address (IPv6) swallows every packet
// and whose second (IPv4) answers: the time until connected, and a whole
// GET of that name beside curl's (which races the addresses the same way).
// Runs in the test kit's network namespace; needs root.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchPeers.h"
#include "HttpScriptServer.h"
#include "IdHTTP.h"
#include "NetNamespaces.h"
#include "NetTcpClient.h"
#include "TempFolder.h"

namespace {

TTempFolder gScratch;
// Made in main before the benchmarks run and reset only after Shutdown, so every benchmark and Url
// can read its port.
std::unique_ptr<THttpScriptServer> gServer;

// The URL names the host rather than an address, so each GET has to resolve dual.test and choose
// among its addresses itself.
std::string Url() { return "http://dual.test:" + std::to_string(gServer->Port()) + "/"; }

void BM_ConnectFirstAddressSilent(benchmark::State& state) {
  for (auto _ : state) {
    TIdTCPClient client;
    client.Host = "dual.test";
    client.Port = gServer->Port();
    const auto start = std::chrono::steady_clock::now();
    client.Connect();
    state.SetIterationTime(std::chrono::duration<double>(client.ConnectedAt - start).count());
    if (client.PeerAddress != "10.201.96.1") state.SkipWithError("connected elsewhere");
  }
}
BENCHMARK(BM_ConnectFirstAddressSilent)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GetFirstAddressSilent(benchmark::State& state) {
  for (auto _ : state) {
    TIdHTTP http;
    TMemoryStream body;
    http.Get(Url(), body);
    if (body.ToString() != "ok") state.SkipWithError("wrong answer");
  }
}
BENCHMARK(BM_GetFirstAddressSilent)->Unit(benchmark::kMillisecond);

void BM_CurlFirstAddressSilent(benchmark::State& state) {
  for (auto _ : state)
    if (!RunPeer({"curl", "-s", Url()}, gScratch.Path() + "curl.out")) {
      state.SkipWithError("curl is not installed");
      break;
    }
}
BENCHMARK(BM_CurlFirstAddressSilent)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  if (!EnterTestNamespace(why)) {
    std::printf("skipped: %s\n", why.c_str());
    return 0;
  }
  gServer = std::make_unique<THttpScriptServer>(
      [](const THttpRequest&, int) { return HttpAnswer("HTTP/1.1 200 OK", {}, "ok"); }, false,
      "10.201.96.1");
  benchmark::Initialize(&argc, argv);
  TRatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  std::printf("\n");
  // UseManualTime adds "/manual_time" to the run's name, and the reporter keys its times by that
  // full name.
  const double connected = r.times["BM_ConnectFirstAddressSilent/manual_time"];
  if (connected > 0)
    std::printf("Connected past a silent first address: %.0f ms (target <= 300 ms)\n", connected);
  r.PrintRatio("GET past a silent first address / curl", "BM_GetFirstAddressSilent",
               "BM_CurlFirstAddressSilent");
  benchmark::Shutdown();
  // The server is reset only after Shutdown, so it answers through every run.
  gServer.reset();
  return 0;
}
