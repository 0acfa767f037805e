// 1,000 A look-ups against unbound on loopback (answering from its cache):
// Corvina's look-up in a loop, beside one `dig -f` of 1,000 questions and
// beside a loop of `dig +short` (a process each, as a script would).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "BenchPeers.h"
#include "DnsLookup.h"
#include "NameServers.h"
#include "TempFolder.h"

namespace {

constexpr int kLookups = 1000;
std::unique_ptr<TNameServers> gServers;
TTempFolder gScratch;
std::string gQuestions;

std::string Address() { return gServers->Resolver().substr(0, gServers->Resolver().find('#')); }
std::string Port() { return gServers->Resolver().substr(gServers->Resolver().find('#') + 1); }

// One iteration is the full 1,000 look-ups, so its time compares directly with one dig -f run over
// the 1,000-line question file.
void BM_Corvina(benchmark::State& state) {
  TDnsOptions options;
  options.server = gServers->Resolver();
  options.type = "A";
  for (auto _ : state)
    for (int i = 0; i < kLookups; ++i) {
      const TDnsResult result = DnsLookup("www.corvina.test", options);
      // An empty response list, or a first response with no records, counts as a failure;
      // returning leaves both loops at once after the error is set.
      if (result.responses.empty() || result.responses[0].records.empty()) {
        state.SkipWithError("no answer");
        return;
      }
    }
}

void BM_DigFile(benchmark::State& state) {
  for (auto _ : state)
    if (!RunPeer({"dig", "@" + Address(), "-p", Port(), "+short", "-f", gQuestions},
                 gScratch.Path() + "dig.txt")) {
      state.SkipWithError("dig is not installed");
      break;
    }
}

// Each look-up starts its own dig process, so an iteration holds 1,000 process starts.
void BM_DigLoop(benchmark::State& state) {
  for (auto _ : state)
    for (int i = 0; i < kLookups; ++i)
      if (!RunPeer({"dig", "@" + Address(), "-p", Port(), "+short", "www.corvina.test", "A"},
                   gScratch.Path() + "dig.txt")) {
        state.SkipWithError("dig is not installed");
        return;
      }
}

// MinTime(2.0) and Iterations(1) add "/min_time:2.000" and "/iterations:1" to the names, and main
// looks the times up under those names.
BENCHMARK(BM_Corvina)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DigFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DigLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  // Available is checked before anything is built, and Started only after construction; either
  // failure ends the program with a skip message and exit code 0.
  if (!TNameServers::Available(why)) {
    std::printf("skipped: %s\n", why.c_str());
    return 0;
  }
  gServers = std::make_unique<TNameServers>();
  if (!gServers->Started(why)) {
    std::printf("skipped: %s\n", why.c_str());
    return 0;
  }
  // The question file is written and closed before any benchmark runs, so BM_DigFile reads all
  // 1,000 lines.
  gQuestions = gScratch.Path() + "questions.txt";
  std::ofstream questions(gQuestions);
  for (int i = 0; i < kLookups; ++i) questions << "www.corvina.test A\n";
  questions.close();

  benchmark::Initialize(&argc, argv);
  TRatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  std::printf("\n");
  r.PrintRatio("1000 A look-ups, Corvina / dig -f (target <= 1.0)", "BM_Corvina/min_time:2.000",
               "BM_DigFile/min_time:2.000");
  r.PrintRatio("1000 A look-ups, Corvina / a loop of dig +short", "BM_Corvina/min_time:2.000",
               "BM_DigLoop/iterations:1");
  // Results are flushed to stdout before the name servers are torn down.
  std::fflush(stdout);
  gServers.reset();
  benchmark::Shutdown();
  return 0;
}
