// The Users page over an account database of 20,000 accounts and as many
// groups: RefreshUserList (reading, levels, SIDs and the list's rows),
// beside awk printing each account's name and uid from the same file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

#include "BenchPeers.h"
#include "WhoisWindow.h"
#include "utSecurity.h"

namespace {

// Holds passwd and group for the whole run; main fills it before any benchmark starts.
TTempFolder gAccounts;

void BM_RefreshUserList(benchmark::State& state) {
  // The window is built once outside the timed loop, so each iteration times only RefreshUserList
  // on the same list.
  TWhoisWindow w;
  for (auto _ : state) {
    w.form->RefreshUserList();
    if (w.form->lvUsers->topLevelItemCount() != 20000) state.SkipWithError("unexpected rows");
  }
}
BENCHMARK(BM_RefreshUserList)->Unit(benchmark::kMillisecond);

void BM_AwkNamesAndUids(benchmark::State& state) {
  // awk splits each line on ':' and prints field 1 (name) and field 3 (uid); the first failed run
  // marks the benchmark skipped and leaves the loop.
  for (auto _ : state)
    if (!RunPeer({"awk", "-F:", "{print $1, $3}", gAccounts.Path() + "passwd"},
                 gAccounts.Path() + "awk.out")) {
      state.SkipWithError("awk is not installed");
      break;
    }
}
BENCHMARK(BM_AwkNamesAndUids)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Created before any widget; the setenv above uses overwrite 0, so an existing QT_QPA_PLATFORM
  // is kept.
  QApplication app(argc, argv);
  // group starts with one sudo group whose only member is u7, followed by one group for each
  // account.
  std::string passwd, group = "sudo:x:27:u7\n";
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i), id = std::to_string(10000 + i);
    // For i = 0 the line is "u0:x:10000:10000:User 0,Room 0:/home/u0:/bin/sh"; uids and gids run
    // from 10000 to 29999.
    passwd += "u" + n + ":x:" + id + ":" + id + ":User " + n + ",Room " + n + ":/home/u" + n +
              ":/bin/sh\n";
    group += "g" + n + ":x:" + id + ":u" + n + "\n";
  }
  SetAccountDatabase(gAccounts.Write("passwd", passwd), gAccounts.Write("group", group));
  benchmark::Initialize(&argc, argv);
  TRatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  std::printf("\nRefreshUserList over 20,000 accounts: %.1f ms (target < 100 ms)\n",
              r.times["BM_RefreshUserList"]);
  r.PrintRatio("RefreshUserList / awk over the same file", "BM_RefreshUserList",
               "BM_AwkNamesAndUids");
  benchmark::Shutdown();
  return 0;
}
