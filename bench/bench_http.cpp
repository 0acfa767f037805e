// The HTTP client: a GET of a 256 MiB file from a loopback nginx into
// memory, over http and over https (a CA of the benchmark's own), beside
// `curl -o /dev/null` of the same address, with the client's peak memory;
// the phases of an exchange whose server waits 200 ms before answering,
// beside curl -w's; and a 1 MiB HTML page shown by the HTTP page
// (highlighted source and preview), with the longest time the window went
// without running its events during the load.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchPeers.h"
#include "HttpScriptServer.h"
#include "IdHTTP.h"
#include "IdIOHandlerTLS.h"
#include "NginxServer.h"
#include "TempFolder.h"
#include "WhoisWindow.h"

namespace {

constexpr size_t kBigSize = 256u << 20;
constexpr size_t kPageSize = 1u << 20;

TNginxServer* Nginx() {
  static std::unique_ptr<TNginxServer> nginx = [] {
    std::string why;
    if (!TNginxServer::Available(why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return std::unique_ptr<TNginxServer>();
    }
    auto server = std::make_unique<TNginxServer>("");
    std::string block(1u << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
    std::string big;
    big.reserve(kBigSize);
    while (big.size() < kBigSize) big += block;
    server->WriteDocument("big.bin", big);
    // A page of the size the source view meets: tags, attributes, entities.
    std::string page = "<html><head><title>Big page</title></head><body>\n";
    for (int i = 0; page.size() < kPageSize; ++i)
      page += "<p class=\"row\" id=\"r" + std::to_string(i) + "\">Row &amp; text <a href='/x?" +
              std::to_string(i) + "'>link</a> <!-- note --> more words here</p>\n";
    page += "</body></html>\n";
    server->WriteDocument("page.html", page);
    return server;
  }();
  return nginx.get();
}

TTestCertificates& Certificates() {
  static TTestCertificates certificates;
  return certificates;
}

// The same file over TLS.
TNginxServer* NginxTLS() {
  static std::unique_ptr<TNginxServer> nginx = []() -> std::unique_ptr<TNginxServer> {
    if (!Nginx()) return nullptr;
    auto server = std::make_unique<TNginxServer>("", Certificates().ServerCertificate(),
                                                 Certificates().ServerKey());
    std::filesystem::create_directories(server->Root());
    std::filesystem::create_symlink(Nginx()->Root() + "big.bin", server->Root() + "big.bin");
    return server;
  }();
  return nginx.get();
}

std::unique_ptr<TIdHTTP> TLSClient() {
  auto handler = std::make_unique<TIdIOHandlerTLS>();
  handler->CaFile = Certificates().CaFile();
  return std::make_unique<TIdHTTP>(std::move(handler));
}

void BM_TIdHTTPGet256MiB(benchmark::State& state) {
  if (!Nginx()) {
    state.SkipWithError("nginx is not installed");
    return;
  }
  const std::string url = Nginx()->Url("/big.bin");
  for (auto _ : state) {
    TIdHTTP http;
    TMemoryStream body;
    http.Get(url, body);
    if (body.Size() != kBigSize) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}
BENCHMARK(BM_TIdHTTPGet256MiB)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_Curl256MiB(benchmark::State& state) {
  if (!Nginx()) {
    state.SkipWithError("nginx is not installed");
    return;
  }
  static TTempFolder scratch;
  const std::string url = Nginx()->Url("/big.bin");
  for (auto _ : state)
    if (!RunPeer({"curl", "-s", "-o", "/dev/null", url}, scratch.Path() + "curl.out")) {
      state.SkipWithError("curl is not installed");
      break;
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}
BENCHMARK(BM_Curl256MiB)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_TIdHTTPGet256MiBTLS(benchmark::State& state) {
  if (!NginxTLS()) {
    state.SkipWithError("nginx is not installed");
    return;
  }
  const std::string url = NginxTLS()->Url("/big.bin");
  for (auto _ : state) {
    auto http = TLSClient();
    TMemoryStream body;
    http->Get(url, body);
    if (body.Size() != kBigSize) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}
BENCHMARK(BM_TIdHTTPGet256MiBTLS)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_Curl256MiBTLS(benchmark::State& state) {
  if (!NginxTLS()) {
    state.SkipWithError("nginx is not installed");
    return;
  }
  static TTempFolder scratch;
  const std::string url = NginxTLS()->Url("/big.bin");
  for (auto _ : state)
    if (!RunPeer({"curl", "-s", "--cacert", Certificates().CaFile(), "-o", "/dev/null", url},
                 scratch.Path() + "curl.out")) {
      state.SkipWithError("curl is not installed");
      break;
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}
BENCHMARK(BM_Curl256MiBTLS)->Unit(benchmark::kMillisecond)->Iterations(8);

void MeasureGetPeakMemory() {
  if (!Nginx()) return;
  for (const bool tls : {false, true}) {
    auto http = tls ? TLSClient() : std::make_unique<TIdHTTP>();
    ResetPeakMemory();
    const size_t before = CurrentMemory();
    {
      TMemoryStream body;
      http->Get((tls ? NginxTLS() : Nginx())->Url("/big.bin"), body);
    }
    const double extra = static_cast<double>(PeakMemory() - before) - kBigSize;
    std::printf("peak memory of a 256 MiB GET over %s: the body plus %.2f MiB (target: a small "
                "constant)\n",
                tls ? "https" : "http", extra / (1 << 20));
  }
}

// The phases of one exchange with a server that waits 200 ms before its
// answer, by the client and by curl -w, the median of 10 each.
void MeasurePhases() {
  if (!Nginx()) return;
  THttpScriptServer slow([](const THttpRequest&, int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return HttpAnswer("HTTP/1.1 200 OK", {}, "late");
  });
  // https: nginx in front of the slow server.
  const std::string backend = slow.Url("");
  TNginxServer proxy("location / { proxy_pass " + backend + "; }",
                     Certificates().ServerCertificate(), Certificates().ServerKey());
  static TTempFolder scratch;
  const char* names[] = {"name look-up", "connect", "TLS handshake", "request sent", "first byte",
                         "total"};
  for (const bool tls : {false, true}) {
    const std::string url = tls ? proxy.Url("/late") : slow.Url("/late");
    std::vector<std::vector<double>> ours(6), curls(6);
    for (int i = 0; i < 10; ++i) {
      auto http = tls ? TLSClient() : std::make_unique<TIdHTTP>();
      TIdHTTPTimes times;
      http->OnExchange = [&times](TIdHTTP&, const TIdHTTPExchange& e) { times = e.Times; };
      TMemoryStream body;
      http->Get(url, body);
      const double mine[] = {times.NameLookup, times.Connect,   times.TlsHandshake,
                             times.RequestSent, times.FirstByte, times.Total};
      for (int k = 0; k < 6; ++k) ours[k].push_back(mine[k]);
      RunPeer({"curl", "-s", "--cacert", Certificates().CaFile(), "-o", "/dev/null", "-w",
               "%{time_namelookup} %{time_connect} %{time_appconnect} %{time_pretransfer} "
               "%{time_starttransfer} %{time_total}",
               url},
              scratch.Path() + "w.txt");
      std::ifstream in(scratch.Path() + "w.txt");
      for (int k = 0; k < 6; ++k) {
        double seconds = 0;
        in >> seconds;
        // curl gives no TLS time without TLS; the connection's time then.
        if (!tls && k == 2) seconds = curls[1].back() / 1000;
        curls[k].push_back(seconds * 1000);
      }
    }
    const auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    std::printf("phases over %s with an answer after 200 ms, median of 10 (ms), ours / curl -w "
                "(target: within 1 ms):\n",
                tls ? "https" : "http");
    for (int k = 0; k < 6; ++k)
      std::printf("  %-14s %8.2f %8.2f  (%+.2f)\n", names[k], median(ours[k]), median(curls[k]),
                  median(ours[k]) - median(curls[k]));
    // The waits between phases: what each side measured of the same
    // exchange, whatever work the side itself did before it (curl makes its
    // TLS context in every run, the client once per program).
    std::printf("  from request sent to first byte: %.2f / %.2f ms; first byte to end: %.2f / "
                "%.2f ms\n",
                median(ours[4]) - median(ours[3]), median(curls[4]) - median(curls[3]),
                median(ours[5]) - median(ours[4]), median(curls[5]) - median(curls[4]));
  }
}

// HTTPLoadUrl of the 1 MiB page in the window; the timer records the
// longest pause between two of its turns.
void BM_HTTPLoadUrl1MiBPage(benchmark::State& state) {
  if (!Nginx()) {
    state.SkipWithError("nginx is not installed");
    return;
  }
  TWhoisWindow w;
  w.form->show();
  const std::string url = Nginx()->Url("/page.html");
  qint64 longestPause = 0;
  for (auto _ : state) {
    QElapsedTimer sinceLast;
    sinceLast.start();
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestPause = std::max(longestPause, sinceLast.restart()); });
    ticker.start();
    w.form->HTTPLoadUrl(url);
    // The views finish their layout in the events that follow.
    QCoreApplication::processEvents();
    longestPause = std::max(longestPause, sinceLast.elapsed());
    if (w.form->memoHTTPSource->document()->characterCount() < static_cast<int>(kPageSize))
      state.SkipWithError("the page was not shown");
  }
  state.counters["longest_pause_ms"] = static_cast<double>(longestPause);
}
BENCHMARK(BM_HTTPLoadUrl1MiBPage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  MeasureGetPeakMemory();
  MeasurePhases();
  TRatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  std::printf("\n");
  r.PrintRatio("256 MiB GET, time of TIdHTTP / curl (target <= 1.25, i.e. >= 0.8 of its speed)",
               "BM_TIdHTTPGet256MiB/iterations:8", "BM_Curl256MiB/iterations:8");
  r.PrintRatio("256 MiB GET over https, time of TIdHTTP / curl (target <= 1.25)",
               "BM_TIdHTTPGet256MiBTLS/iterations:8", "BM_Curl256MiBTLS/iterations:8");
  if (r.times["BM_HTTPLoadUrl1MiBPage/iterations:5"] > 0)
    std::printf("1 MiB page shown by HTTPLoadUrl: %.0f ms (target <= 1000 ms)\n",
                r.times["BM_HTTPLoadUrl1MiBPage/iterations:5"]);
  benchmark::Shutdown();
  return 0;
}
