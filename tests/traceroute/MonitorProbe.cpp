// Runs the route monitor for some rounds and prints its result, for the
// tests and benchmarks that monitor inside network namespaces (started with
// `ip netns exec`):
//   monitor_probe TARGET [--count N] [--interval MS] [--timeout MS]
//                 [--family 4|6] [--hops N] [--numeric] [--nobody]
//                 [--report csv|text|json]
// prints the report (CSV by default) and a last line "socket=KIND".
// --nobody drops to the account nobody first, as an ordinary user runs it.
#include <grp.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "RouteMonitor.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  TMonitorSettings settings;
  settings.count = 10;
  int family = 0;
  std::string report = "csv";
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool value = i + 1 < argc;
    if (arg == "--count" && value) settings.count = std::atoi(argv[++i]);
    if (arg == "--interval" && value) settings.intervalMs = std::atoi(argv[++i]);
    if (arg == "--timeout" && value) settings.timeoutMs = std::atoi(argv[++i]);
    if (arg == "--hops" && value) settings.maxHops = std::atoi(argv[++i]);
    if (arg == "--family" && value) family = std::atoi(argv[++i]) == 6 ? AF_INET6 : AF_INET;
    if (arg == "--report" && value) report = argv[++i];
    if (arg == "--numeric") settings.resolveNames = false;
    if (arg == "--nobody" &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      return 3;
  }
  try {
    const TSocketAddress target = ChooseProbeAddress(argv[1], family);
    TIcmpProbes probes(target.Family());
    TRouteMonitor monitor(probes, target, settings);
    monitor.Run({});
    // The names of the last answers may still be on their way.
    for (int i = 0; i < 200 && !monitor.LookUpNames(); ++i) ::usleep(10000);
    const std::string text = report == "text"   ? MonitorReportText(monitor, "client")
                             : report == "json" ? MonitorReportJson(monitor)
                                                : MonitorReportCsv(monitor);
    std::fputs(text.c_str(), stdout);
    std::printf("socket=%s\n", IcmpSocketKindName(probes.Kind()));
  } catch (const std::exception& e) {
    std::printf("error=%s\n", e.what());
    return 1;
  }
  return 0;
}
