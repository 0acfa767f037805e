// The route monitor: its statistics, and whole runs over the routes of
// network namespaces (root only; skipped with a message otherwise) through
// a probe program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>

#include "NetNamespaces.h"
#include "RouteMonitor.h"
#include "TempFolder.h"

TEST(MonitorHop, StatisticsCountOnlyProbesThatAreOverAndFollowTheSamples) {
  // Welford's mean and sample deviation against the two-pass formulas, on
  // values where a naive sum of squares loses its digits.
  const std::vector<double> rtts = {1e6 + 4, 1e6 + 7, 1e6 + 13, 1e6 + 16};
  TMonitorHop hop(3);
  // Sends outnumber replies by two, so Sent and LossPercent can be checked apart from the replies.
  for (size_t i = 0; i < rtts.size() + 2; ++i) hop.AddSent();
  for (size_t i = 0; i < rtts.size(); ++i) hop.AddReply(static_cast<double>(i), rtts[i], "10.0.0.1");
  // Worked through with offsets from 1e6, the values 4, 7, 13 and 16 have a mean of 10 and
  // deviations of −6, −3, 3 and 6. Their squares sum to 90, and 90 / (n − 1) = 30 gives a sample
  // deviation of √30 ≈ 5.48.
  const double mean = std::accumulate(rtts.begin(), rtts.end(), 0.0) / rtts.size();
  double ss = 0;
  for (const double r : rtts) ss += (r - mean) * (r - mean);
  EXPECT_DOUBLE_EQ(hop.Mean(), mean);
  EXPECT_NEAR(hop.StDev(), std::sqrt(ss / 3), 1e-9);
  EXPECT_EQ(hop.Best(), 1e6 + 4);
  EXPECT_EQ(hop.Worst(), 1e6 + 16);
  EXPECT_EQ(hop.Last(), 1e6 + 16);
  // Two probes in flight: sent, but neither received nor lost.
  EXPECT_EQ(hop.Sent(), 6u);
  EXPECT_EQ(hop.LossPercent(), 0);
  hop.AddLoss(5);
  // One loss against four replies gives 1 / 5 = 20 %. Counting all six sent would give about 16.7
  // %, so the two probes in flight must stay out of the denominator.
  EXPECT_EQ(hop.LossPercent(), 20);
  EXPECT_EQ(hop.HostText(), "10.0.0.1");
  hop.SetMark("!H");
  EXPECT_EQ(hop.HostText(), "10.0.0.1 !H");
  // A hop that has no reply yet has no host to show and no samples for a deviation; both have
  // fixed values.
  EXPECT_EQ(TMonitorHop(1).HostText(), "???");
  EXPECT_EQ(TMonitorHop(1).StDev(), 0);
}

TEST(MonitorHop, LoadBalancedAddressesAreListedAndTheHistoryKeepsTenMinutes) {
  TMonitorHop hop(2);
  // Twenty addresses in turn, each five times over the 100 replies. The list is capped at
  // kMonitorMaxHostsPerHop, and the first address listed keeps its five replies.
  for (int i = 0; i < 100; ++i) hop.AddReply(i, 1, "10.0.0." + std::to_string(i % 20));
  ASSERT_EQ(hop.Hosts().size(), kMonitorMaxHostsPerHop);
  EXPECT_EQ(hop.Hosts()[0].replies, 5u);
  // One probe every 0.1 s for 20 minutes: the chart keeps the last 10.
  TMonitorHop busy(1);
  for (int i = 0; i < 12000; ++i) busy.AddReply(i * 0.1, 1, "10.0.0.1");
  EXPECT_LE(busy.History().size(), kMonitorMaxHistory);
  // The window is measured back from the newest sample at 1199.9 s, so nothing older than
  // kMonitorHistorySeconds before it may remain.
  EXPECT_GE(busy.History().front().at, 1199.9 - kMonitorHistorySeconds);
  EXPECT_NEAR(busy.History().back().at, 1199.9, 1e-9);
}

TEST(MonitorHop, UnreachableCodesHaveTheirMarks) {
  // IPv4 and ICMPv6 number their unreachable codes differently. Code 1 is !H over IPv4 but !A over
  // ICMPv6, and over IPv4 both 9 and 13 give !A.
  const struct {
    bool icmp6;
    uint8_t code;
    const char* mark;
  } cases[] = {{false, 0, "!N"}, {false, 1, "!H"}, {false, 2, "!P"}, {false, 13, "!A"},
               {false, 9, "!A"}, {false, 3, "!X"}, {true, 0, "!N"},  {true, 1, "!A"},
               {true, 3, "!H"},  {true, 4, "!P"},  {true, 5, "!X"}};
  for (const auto& c : cases)
    EXPECT_EQ(UnreachableMark(c.icmp6, c.code), c.mark) << c.icmp6 << " " << int(c.code);
}

TEST(MonitorSettings, AreBroughtIntoTheirBounds) {
  // Out-of-range settings are clamped, not refused: an interval of 5 ms rises to 100, a count of
  // −1 becomes 0 and a time-out of 0 rises to 100. An interval of an hour falls to 60000 ms, and a
  // count of 20 inside the bounds passes unchanged.
  EXPECT_EQ(BoundedMonitorSettings(5, -1, 0).intervalMs, 100);
  EXPECT_EQ(BoundedMonitorSettings(5, -1, 0).count, 0);
  EXPECT_EQ(BoundedMonitorSettings(5, -1, 0).timeoutMs, 100);
  EXPECT_EQ(BoundedMonitorSettings(3600000, 20, 1000).intervalMs, 60000);
  EXPECT_EQ(BoundedMonitorSettings(1000, 20, 1000).count, 20);
}

namespace {

// One hop of the CSV report.
struct TRow {
  // mark holds the unreachable mark, such as !H, in a field apart from host; Hosts joins the two
  // again.
  std::string host, addresses, mark;
  double loss = 0, last = 0, avg = 0, best = 0, worst = 0, stdev = 0;
  int sent = 0;
};

// One run of the probe program: its hop rows, plus the socket= line it ends with or the error=
// line it prints when it fails.
struct TRun {
  std::vector<TRow> rows;
  std::string socket, error;
};

// Each hop line must have exactly 11 comma-separated fields. Field 0 is not read, and fields 1 to
// 10 map in order to host, addresses, mark, loss, sent, last, avg, best, worst and stdev.
TRun ParseCsv(const std::string& output) {
  std::istringstream in(output);
  TRun run;
  std::string line;
  // The first line is always the CSV header, so it is read and dropped before the loop.
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    if (line.rfind("socket=", 0) == 0) {
      run.socket = line.substr(7);
      continue;
    }
    if (line.rfind("error=", 0) == 0) {
      run.error = line.substr(6);
      continue;
    }
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    if (f.size() != 11) {
      // ADD_FAILURE rather than an assertion lets the remaining lines still be parsed, so one
      // malformed row does not hide the rest.
      ADD_FAILURE() << "a CSV line of " << f.size() << " fields: " << line;
      continue;
    }
    TRow row;
    row.host = f[1];
    row.addresses = f[2];
    row.mark = f[3];
    row.loss = std::stod(f[4]);
    row.sent = std::stoi(f[5]);
    row.last = std::stod(f[6]);
    row.avg = std::stod(f[7]);
    row.best = std::stod(f[8]);
    row.worst = std::stod(f[9]);
    row.stdev = std::stod(f[10]);
    run.rows.push_back(row);
  }
  return run;
}

std::vector<std::string> Hosts(const TRun& run) {
  std::vector<std::string> hosts;
  // Host and mark are joined with a space as HostText prints them, so a marked row reads
  // "r3.corvina.test !H".
  for (const TRow& row : run.rows) hosts.push_back(row.host + (row.mark.empty() ? "" : " " + row.mark));
  return hosts;
}

// The namespaces are built once for the whole suite, not for each test, so state a test leaves in
// them carries over to the next.
class MonitorRoute : public TRouteSuite {
 protected:
  static void SetUpTestSuite() { MakeRoute(); }
  static void TearDownTestSuite() { RemoveRoute(); }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << "Route monitor tests over namespaces skipped: " << skip_;
    // The range "1 0" admits no group, so ping sockets are closed and each test starts on the raw
    // socket unless it opens them itself.
    ASSERT_TRUE(ns_->Exec("client", "echo 1 0 > /proc/sys/net/ipv4/ping_group_range"));
  }
  // probe defaults to the built monitor program; a test passes a copy placed elsewhere to run that
  // instead.
  static std::string Output(const std::string& args, const std::string& probe = CORVINA_MONITOR_PROBE) {
    return ns_->Output("client", probe + " " + args);
  }
  static TRun Monitor(const std::string& args) { return ParseCsv(Output(args)); }
};

// Expected host per hop: r1 to r3 answer for both families, and only the target's name differs.
const std::vector<std::string> kRoute4 = {"r1.corvina.test", "r2.corvina.test", "r3.corvina.test",
                                          "target.corvina.test"};
const std::vector<std::string> kRoute6 = {"r1.corvina.test", "r2.corvina.test", "r3.corvina.test",
                                          "target6.corvina.test"};

}  // namespace

TEST_F(MonitorRoute, TwentyRoundsGiveEveryHopTwentyAnswersOverBothFamiliesAndSockets) {
  const struct {
    const char* args;
    const char* pingGroups;
    const char* socket;
    const std::vector<std::string>& hosts;
    const char* lastAddress;
  } runs[] = {
      {"10.201.4.2", "1 0", "raw", kRoute4, "10.201.4.2"},
      {"2001:db8:201:4::2", "1 0", "raw", kRoute6, "2001:db8:201:4::2"},
      {"target.corvina.test --nobody", "0 2147483647", "datagram", kRoute4, "10.201.4.2"},
      {"target6.corvina.test --nobody", "0 2147483647", "datagram", kRoute6, "2001:db8:201:4::2"},
      // A name with both: the family asked for, else the system's order.
      {"dual.corvina.test --family 4", "1 0", "raw", {}, "10.201.4.2"},
      {"dual.corvina.test", "1 0", "raw", {}, "2001:db8:201:4::2"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.args);
    // The ping group range is written before each run. As nobody, the range 0 to 2147483647 admits
    // its group and gives the datagram socket, while as root the range "1 0" leaves the raw
    // socket.
    ASSERT_TRUE(ns_->Exec("client", std::string("echo ") + r.pingGroups +
                                        " > /proc/sys/net/ipv4/ping_group_range"));
    const TRun run = Monitor(std::string(r.args) + " --count 20 --interval 100");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.socket, r.socket);
    // The dual-stack runs have no host list, so only their hop count and final address are
    // checked.
    if (!r.hosts.empty()) {
      EXPECT_EQ(Hosts(run), r.hosts);
    }
    ASSERT_EQ(run.rows.size(), 4u);
    EXPECT_EQ(run.rows.back().addresses, r.lastAddress);
    for (const TRow& row : run.rows) {
      // Each of the 20 rounds must be answered at every hop, with round trips under a second.
      EXPECT_EQ(row.sent, 20);
      EXPECT_EQ(row.loss, 0);
      EXPECT_LE(row.best, row.avg);
      EXPECT_LE(row.avg, row.worst);
      EXPECT_GT(row.worst, 0);
      EXPECT_LT(row.worst, 1000);
    }
  }
}

TEST_F(MonitorRoute, AnOrdinaryUserWithoutPingSocketsMonitorsThroughTheHelper) {
  TTempFolder dir;
  std::string why;
  // why receives the reason the helper could not be installed, and the test is skipped with it.
  if (InstallIcmpHelper(dir.Path(), CORVINA_ICMP_HELPER, why).empty()) GTEST_SKIP() << why;
  const std::string probe = dir.Path() + "monitor_probe";
  std::filesystem::copy_file(CORVINA_MONITOR_PROBE, probe);
  for (const char* target : {"10.201.4.2", "2001:db8:201:4::2"}) {
    SCOPED_TRACE(target);
    const TRun run =
        ParseCsv(Output(std::string(target) + " --nobody --count 5 --interval 100", probe));
    EXPECT_EQ(run.socket, "helper");
    // A colon in the target marks it as IPv6 and selects the route names to expect.
    EXPECT_EQ(Hosts(run), std::string(target).find(':') != std::string::npos ? kRoute6 : kRoute4);
    for (const TRow& row : run.rows) EXPECT_EQ(row.sent, 5);
    for (const TRow& row : run.rows) EXPECT_EQ(row.loss, 0);
  }
}

TEST_F(MonitorRoute, UnreachableAnswersAndBlackHolesEndThePathAtTheirHop) {
  const struct {
    const char* target;
    std::vector<std::string> hosts;
  } cases[] = {
      {"10.201.98.1", {"r1.corvina.test", "r2.corvina.test", "r3.corvina.test !H"}},
      {"10.201.94.1", {"r1.corvina.test", "r2.corvina.test", "r3.corvina.test !A"}},
      {"2001:db8:201:98::1", {"r1.corvina.test", "r2.corvina.test", "r3.corvina.test !N"}},
      {"2001:db8:201:94::1", {"r1.corvina.test", "r2.corvina.test", "r3.corvina.test !A"}},
      // Nothing answers past r2: one silent row stands for the rest.
      {"10.201.97.1", {"r1.corvina.test", "r2.corvina.test", "???"}},
      {"2001:db8:201:97::1", {"r1.corvina.test", "r2.corvina.test", "???"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // A router answers unreachable over IPv4 to one address at most once a
    // second, counted from its last ICMP answer of any kind to it (a limit
    // that cannot be lifted inside a namespace): one probe past r3, a
    // second after the last.
    const bool limited = std::string(c.target).find("10.201.9") == 0 && c.hosts[2] != "???";
    if (limited) ::usleep(1100 * 1000);
    // --hops 3 caps maxHops at r3's hop, and a limited target gets a single round.
    const TRun run = Monitor(std::string(c.target) + " --interval 100 --timeout 300 --hops 3" +
                             (limited ? " --count 1" : " --count 2"));
    EXPECT_EQ(Hosts(run), c.hosts);
    // The loss check needs three rows; a wrong count has already failed the Hosts comparison. The
    // silent row loses all its probes, and a marked row loses none.
    if (run.rows.size() == 3) {
      EXPECT_EQ(run.rows[2].loss, c.hosts[2] == "???" ? 100 : 0);
    }
  }
}

TEST_F(MonitorRoute, ARouterThatDropsItsICMPIsSilentAndTheHopsAfterItStillAnswer) {
  // r2 forwards, but every ICMP message it makes itself is dropped.
  ASSERT_TRUE(ns_->Ip("r2", "route add blackhole default table 100"));
  ASSERT_TRUE(ns_->Ip("r2", "-6 route add blackhole default table 100"));
  ASSERT_TRUE(ns_->Ip("r2", "rule add iif lo ipproto icmp table 100 prio 100"));
  ASSERT_TRUE(ns_->Ip("r2", "-6 rule add iif lo ipproto ipv6-icmp table 100 prio 100"));
  const TRun v4 = Monitor("10.201.4.2 --count 5 --interval 100 --timeout 300");
  const TRun v6 = Monitor("2001:db8:201:4::2 --count 5 --interval 100 --timeout 300");
  // Deleting by priority 100 removes the rule of each family before the checks run, so later tests
  // find r2 answering again.
  ns_->Ip("r2", "rule del prio 100");
  ns_->Ip("r2", "-6 rule del prio 100");
  for (const TRun& run : {v4, v6}) {
    ASSERT_EQ(run.rows.size(), 4u);
    EXPECT_EQ(run.rows[1].host, "???");
    EXPECT_EQ(run.rows[1].loss, 100);
    EXPECT_EQ(run.rows[1].sent, 5);
    // Hop 2 being silent must not hide hops 1, 3 and 4, which lose nothing.
    for (size_t hop : {0u, 2u, 3u}) EXPECT_EQ(run.rows[hop].loss, 0) << hop;
  }
  EXPECT_EQ(v4.rows[3].host, "target.corvina.test");
  EXPECT_EQ(v6.rows[3].host, "target6.corvina.test");
}

TEST_F(MonitorRoute, TheReportsAgreeWithEachOther) {
  const std::string text = Output("10.201.4.2 --count 3 --interval 100 --report text");
  const std::string json = Output("10.201.4.2 --count 3 --interval 100 --report json");
  // mtr's report: a start line, the header, one line per hop.
  std::istringstream lines(text);
  std::vector<std::string> l;
  for (std::string line; std::getline(lines, line);) l.push_back(line);
  // Seven lines: the start line, the header, four hops and the socket= line the probe appends.
  ASSERT_EQ(l.size(), 7u) << text;
  EXPECT_EQ(l[0].rfind("Start: ", 0), 0u);
  EXPECT_EQ(l[1].rfind("HOST: client", 0), 0u);
  for (const char* column : {"Loss%", "Snt", "Last", "Avg", "Best", "Wrst", "StDev"})
    EXPECT_NE(l[1].find(column), std::string::npos) << column;
  EXPECT_EQ(l[2].rfind("  1.|-- r1.corvina.test ", 0), 0u) << l[2];
  // l[5] is the fourth hop, the target, with no loss over its 3 probes sent.
  EXPECT_NE(l[5].find("  0.0%     3 "), std::string::npos) << l[5];
  EXPECT_EQ(l[6], "socket=raw");
  // The trailing socket= line is cut off because it is not part of the JSON.
  const auto report = nlohmann::json::parse(json.substr(0, json.rfind("socket=")));
  EXPECT_EQ(report["target"], "10.201.4.2");
  EXPECT_EQ(report["rounds"], 3);
  ASSERT_EQ(report["hops"].size(), 4u);
  EXPECT_EQ(report["hops"][3]["hosts"][0]["address"], "10.201.4.2");
  EXPECT_EQ(report["hops"][3]["hosts"][0]["name"], "target.corvina.test");
  EXPECT_EQ(report["hops"][3]["sent"], 3);
  EXPECT_EQ(report["hops"][3]["received"], 3);
}

namespace {

// The route with a link between r1 and r2 that loses and delays packets
// toward r2 (the kernel here has no netem).
class MonitorLossyRoute : public TRouteSuite {
 protected:
  static void SetUpTestSuite() { MakeRoute(CORVINA_LOSSY_LINK); }
  static void TearDownTestSuite() { RemoveRoute(); }
  // Unlike MonitorRoute, SetUp leaves the client's ping group range as it is.
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << "Route monitor tests over namespaces skipped: " << skip_;
  }
};

// mtr's CSV report: one row per hop with the address and the statistics.
std::vector<TRow> ParseMtrCsv(const std::string& output) {
  std::vector<TRow> rows;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    // Only lines of at least 14 fields that start with "MTR." are hop rows. From them, fields 5,
    // 6, 7, 10 and 13 give address, loss, sent, average and deviation.
    if (f.size() < 14 || f[0].rfind("MTR.", 0) != 0) continue;
    TRow row;
    row.addresses = f[5];
    row.loss = std::stod(f[6]);
    row.sent = std::stoi(f[7]);
    row.avg = std::stod(f[10]);
    row.stdev = std::stod(f[13]);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST_F(MonitorLossyRoute, LossAndDelayOfALinkShowAtItsHopAndBeyondAsMtrSeesThem) {
  if (std::system("mtr --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "mtr (mtr-tiny) is not installed";
  // 30 % of the packets toward r2 lost, the rest held 20 ms +/- 5 ms.
  ns_->Shape("loss 30");
  ns_->Shape("delay 20 5");
  // Both at once, on the same path: 100 rounds at 0.1 s.
  auto mtr = std::async(std::launch::async, [] {
    return ns_->Output("client", "mtr -C -n -c 100 -i 0.1 10.201.4.2");
  });
  const TRun run =
      ParseCsv(ns_->Output("client", std::string(CORVINA_MONITOR_PROBE) +
                                         " 10.201.4.2 --count 100 --interval 100 --numeric"));
  const std::vector<TRow> peer = ParseMtrCsv(mtr.get());
  // --numeric keeps names unresolved, so the rows must show bare addresses.
  ASSERT_EQ(Hosts(run), (std::vector<std::string>{"10.201.1.2", "10.201.2.2", "10.201.3.2",
                                                  "10.201.4.2"}));
  ASSERT_EQ(peer.size(), run.rows.size());
  // Hop 1 lies before the lossy link: it should lose nothing and answer within 5 ms.
  EXPECT_EQ(run.rows[0].loss, 0);
  EXPECT_LT(run.rows[0].avg, 5);
  for (size_t hop = 0; hop < run.rows.size(); ++hop) {
    SCOPED_TRACE("hop " + std::to_string(hop + 1));
    const TRow& ours = run.rows[hop];
    std::printf("hop %zu: loss %.1f / mtr %.1f, avg %.2f / mtr %.2f, stdev %.2f / mtr %.2f\n",
                hop + 1, ours.loss, peer[hop].loss, ours.avg, peer[hop].avg, ours.stdev,
                peer[hop].stdev);
    EXPECT_EQ(ours.sent, 100);
    EXPECT_EQ(peer[hop].addresses, ours.addresses);
    EXPECT_NEAR(ours.loss, peer[hop].loss, 10);
    EXPECT_NEAR(ours.avg, peer[hop].avg, 2);
    // Hop 1 is before the shaped link, so the loss and delay bounds apply from hop 2 on.
    if (hop == 0) continue;
    // The 30 % loss set above is allowed 15 points either way over 100 rounds.
    EXPECT_GE(ours.loss, 15);
    EXPECT_LE(ours.loss, 45);
    // Delay is measured against hop 1's average, so the base round trip cancels out and leaves the
    // 20 ms added, within 2 ms.
    EXPECT_NEAR(ours.avg - run.rows[0].avg, 20, 2);
    // A jitter spread evenly over +/- 5 ms has a deviation of 2.9 ms.
    EXPECT_GT(ours.stdev, 1.5);
    EXPECT_LT(ours.stdev, 5);
    EXPECT_NEAR(ours.stdev, peer[hop].stdev, 1.5);
  }
  // Both shapes are set back to zero, so the later tests of the suite run over an unshaped link.
  ns_->Shape("loss 0");
  ns_->Shape("delay 0 0");
}
