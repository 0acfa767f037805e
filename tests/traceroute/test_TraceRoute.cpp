// The trace over real routes: network namespaces joined by veth pairs with
// forwarding routers between them (client - r1 - r2 - r3 - target). Needs
// root; skipped with a message otherwise.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sched.h>
#include <poll.h>
#include <grp.h>
#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "NetNamespaces.h"
#include "TempFolder.h"

namespace {

struct TTrace {
  std::vector<std::string> rows;
  std::string socket;
  std::vector<std::string> answers;  // "bytes=N PAYLOAD" with --bytes
};

std::string InstalledHelper(const TTempFolder& dir, std::string& why) {
  return InstallIcmpHelper(dir.Path(), CORVINA_ICMP_HELPER, why);
}

class TraceRouteRoute : public TRouteSuite {
 protected:
  static void SetUpTestSuite() { MakeRoute(); }
  static void TearDownTestSuite() { RemoveRoute(); }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << "Trace route tests over namespaces skipped: " << skip_;
  }
  // Runs the probe program (by default the built one) in the client's
  // namespace.
  static TTrace Trace(const std::string& args, const std::string& probe = CORVINA_TRACE_PROBE) {
    std::istringstream out(ns_->Output("client", probe + " " + args));
    TTrace trace;
    for (std::string line; std::getline(out, line);) {
      if (line.rfind("socket=", 0) == 0)
        trace.socket = line.substr(7);
      else if (line.rfind("bytes=", 0) == 0)
        trace.answers.push_back(line);
      else
        trace.rows.push_back(line);
    }
    return trace;
  }
  // A row without its time, which varies.
  static std::string Row(const std::string& row) {
    const size_t a = row.find('|'), b = row.find('|', a + 1);
    return row.substr(0, a) + "|" + row.substr(b + 1);
  }

};

}  // namespace

TEST_F(TraceRouteRoute, EachRouterIsARowAndTheTargetIsLast) {
  for (const char* user : {"", " --nobody"}) {
    SCOPED_TRACE(*user ? "as nobody, with the datagram socket" : "as root, with the raw socket");
    if (*user) {
      ASSERT_TRUE(ns_->Exec("client", "echo 0 2147483647 > /proc/sys/net/ipv4/ping_group_range"));
    }
    const TTrace trace = Trace(std::string("10.201.4.2") + user);
    std::vector<std::string> rows;
    for (const auto& r : trace.rows) rows.push_back(Row(r));
    EXPECT_EQ(rows, (std::vector<std::string>{"1|10.201.1.2|r1.corvina.test",
                                              "2|10.201.2.2|r2.corvina.test",
                                              "3|10.201.3.2|r3.corvina.test",
                                              "4|10.201.4.2|target.corvina.test"}));
    EXPECT_EQ(trace.socket, *user ? "datagram" : "raw");
    for (const auto& r : trace.rows) EXPECT_NE(r.find(" ms|"), std::string::npos) << r;
  }
}

TEST_F(TraceRouteRoute, AnOrdinaryUserWithoutPingSocketsTracesThroughTheHelper) {
  // The probe program and the helper in a folder of their own, the helper
  // with the capability to open raw sockets; ping sockets closed.
  TTempFolder dir;
  std::string why;
  if (InstalledHelper(dir, why).empty()) GTEST_SKIP() << why;
  const std::string probe = dir.Path() + "trace_probe";
  std::filesystem::copy_file(CORVINA_TRACE_PROBE, probe);
  ASSERT_TRUE(ns_->Exec("client", "echo 1 0 > /proc/sys/net/ipv4/ping_group_range"));
  const TTrace trace = Trace("10.201.4.2 --nobody", probe);
  std::vector<std::string> rows;
  for (const auto& r : trace.rows) rows.push_back(Row(r));
  EXPECT_EQ(trace.socket, "helper");
  EXPECT_EQ(rows, (std::vector<std::string>{"1|10.201.1.2|r1.corvina.test",
                                            "2|10.201.2.2|r2.corvina.test",
                                            "3|10.201.3.2|r3.corvina.test",
                                            "4|10.201.4.2|target.corvina.test"}));
}

TEST_F(TraceRouteRoute, AnIPv6TargetIsTracedWithICMPv6AndItsRowsShowIPv6Addresses) {
  // As root (raw socket), as nobody with ping sockets open (datagram), and
  // as nobody without them, through the installed helper.
  TTempFolder dir;
  std::string why;
  const bool helper = !InstalledHelper(dir, why).empty();
  const std::string probe = dir.Path() + "trace_probe";
  std::filesystem::copy_file(CORVINA_TRACE_PROBE, probe);
  const struct {
    const char* target;
    const char* args;
    const char* pingGroups;
    const char* socket;
  } runs[] = {
      {"2001:db8:201:4::2", "", "1 0", "raw"},
      {"target6.corvina.test", " --nobody", "0 2147483647", "datagram"},
      {"target6.corvina.test", " --nobody", "1 0", "helper"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.socket);
    if (std::string(run.socket) == "helper" && !helper) continue;
    ASSERT_TRUE(ns_->Exec("client", std::string("echo ") + run.pingGroups +
                                        " > /proc/sys/net/ipv4/ping_group_range"));
    const TTrace trace = Trace(std::string(run.target) + run.args, probe);
    std::vector<std::string> rows;
    for (const auto& r : trace.rows) rows.push_back(Row(r));
    EXPECT_EQ(trace.socket, run.socket);
    EXPECT_EQ(rows, (std::vector<std::string>{"1|2001:db8:201:1::2|r1.corvina.test",
                                              "2|2001:db8:201:2::2|r2.corvina.test",
                                              "3|2001:db8:201:3::2|r3.corvina.test",
                                              "4|2001:db8:201:4::2|target6.corvina.test"}));
  }
}

TEST_F(TraceRouteRoute, ARouterThatDropsEndsTheTraceAtItsRowAfterTheTimeOut) {
  const TTrace trace = Trace("10.201.97.1 --timeout 400");
  ASSERT_EQ(trace.rows.size(), 3u);
  EXPECT_EQ(Row(trace.rows[1]), "2|10.201.2.2|r2.corvina.test");
  // The silent hop: about the time-out, and the address 0.0.0.0 without a
  // name.
  EXPECT_EQ(Row(trace.rows[2]), "3|0.0.0.0|...");
  const int ms = std::stoi(trace.rows[2].substr(2));
  EXPECT_GE(ms, 390);
  EXPECT_LT(ms, 2000);
}

TEST_F(TraceRouteRoute, ARouteLoopEndsAtExactly100Rows) {
  const TTrace trace = Trace("10.201.99.1");
  ASSERT_EQ(trace.rows.size(), 100u);
  EXPECT_EQ(Row(trace.rows[0]), "1|10.201.1.2|r1.corvina.test");
  EXPECT_EQ(Row(trace.rows[1]), "2|10.201.2.2|r2.corvina.test");
  EXPECT_EQ(Row(trace.rows[99]), "100|10.201.2.2|r2.corvina.test");
}

TEST_F(TraceRouteRoute, BothSocketsGiveTheSameBytesForTheSameAnswers) {
  // The datagram socket's time-exceeded answers are rebuilt whole from the
  // error queue: the same byte counts and quoted bytes as the raw socket's.
  const TTrace raw = Trace("10.201.4.2 --bytes");
  ASSERT_TRUE(ns_->Exec("client", "echo 0 2147483647 > /proc/sys/net/ipv4/ping_group_range"));
  const TTrace datagram = Trace("10.201.4.2 --bytes --nobody");
  EXPECT_EQ(raw.socket, "raw");
  EXPECT_EQ(datagram.socket, "datagram");
  ASSERT_EQ(raw.answers.size(), 4u);
  EXPECT_EQ(datagram.answers, raw.answers);
  // A router quotes the whole 52-byte request: 20 + 8 + 20 + 52 bytes.
  EXPECT_EQ(raw.answers[0].substr(0, 10), "bytes=100 ");
}

namespace {

// The helper run as nobody inside the client's namespace, talked to over a
// Unix socket pair (over which a descriptor could pass, were it sent).
struct THelperRun {
  pid_t pid = -1;
  int fd = -1;
  THelperRun(const std::string& helper, const std::string& netns) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      const int ns = ::open(("/var/run/netns/" + netns).c_str(), O_RDONLY);
      if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) ::_exit(100);
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(101);
      ::dup2(pair[1], STDIN_FILENO);
      ::dup2(pair[1], STDOUT_FILENO);
      ::execl(helper.c_str(), helper.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pair[1]);
    fd = pair[0];
  }
  ~THelperRun() {
    ::close(fd);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
  void Send(const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The next line; every message is looked at for descriptors passed.
  std::string Line(int ms = 3000) {
    for (;;) {
      if (const size_t nl = buffer.find('\n'); nl != std::string::npos) {
        const std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        return line;
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, ms) <= 0) return "(nothing)";
      char data[4096];
      alignas(cmsghdr) char control[256];
      iovec iov{data, sizeof data};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(fd, &msg, 0);
      if (n <= 0) return "(ended)";
      descriptorsPassed += msg.msg_controllen > 0 || (msg.msg_flags & MSG_CTRUNC);
      buffer.append(data, static_cast<size_t>(n));
    }
  }
  std::string Status(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(field + ":", 0) == 0) return line.substr(field.size() + 1);
    return "";
  }
  size_t OpenDescriptors() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
      ++n;
    return n;
  }
  std::string buffer;
  int descriptorsPassed = 0;
};

}  // namespace

TEST_F(TraceRouteRoute, TheHelperProbesItselfRefusesAnythingElseAndKeepsItsPrivilege) {
  TTempFolder dir;
  std::string why;
  const std::string helper = InstalledHelper(dir, why);
  if (helper.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(ns_->Exec("client", "echo 1 0 > /proc/sys/net/ipv4/ping_group_range"));
  THelperRun run(helper, ns_->Name("client"));
  ASSERT_EQ(run.Line(), "READY");
  // Its capabilities are gone once its socket is open; it holds the
  // standard descriptors and its two sockets (ICMP and ICMPv6) only.
  EXPECT_EQ(run.Status("CapEff"), "\t0000000000000000");
  EXPECT_EQ(run.Status("CapPrm"), "\t0000000000000000");
  EXPECT_EQ(run.Status("NoNewPrivs"), "\t1");
  EXPECT_EQ(run.OpenDescriptors(), 5u);

  const struct {
    std::string request, answer;
  } refused[] = {
      {"PROBE 1 10.201.1.2 0 52 500", "ERROR 1 TTL out of 1..255"},
      {"PROBE 2 10.201.1.2 256 52 500", "ERROR 2 TTL out of 1..255"},
      {"PROBE 3 10.201.1.2 1 1025 500", "ERROR 3 size out of bounds"},
      {"PROBE 4 10.201.1.2 1 7 500", "ERROR 4 size out of bounds"},
      {"PROBE 5 10.201.1.2 1 52 0", "ERROR 5 time-out out of bounds"},
      {"PROBE 6 no.address 1 52 500", "ERROR 6 not an IP address"},
      {"PROBE 65536 10.201.1.2 1 52 500", "ERROR - bad sequence number"},
      {"PROBE 7 10.201.1.2 1 52", "ERROR 7 a probe has five fields"},
      {"PROBE 8 10.201.1.2 1 52 500 extra", "ERROR 8 a probe has five fields"},
      {"SEND 10.201.1.2 anything", "ERROR - unknown request"},
      {"", "ERROR - unknown request"},
      {std::string(300, 'P'), "ERROR - line too long"},
  };
  for (const auto& r : refused) {
    run.Send(r.request + "\n");
    EXPECT_EQ(run.Line(), r.answer) << r.request.substr(0, 40);
  }
  // Probes it answers: a router's time exceeded, the target's echo reply,
  // and a silent address's time-out, each once, in the order they come.
  run.Send("PROBE 10 10.201.4.2 1 52 1000\nPROBE 11 10.201.4.2 64 52 1000\n"
           "PROBE 12 10.201.97.1 64 52 300\n");
  std::vector<std::string> answers = {run.Line(), run.Line(), run.Line()};
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers[0].substr(0, 27), "REPLY 10 11 0 10.201.1.2 64");
  EXPECT_EQ(answers[1].substr(0, 26), "REPLY 11 0 0 10.201.4.2 61");
  EXPECT_EQ(answers[2], "TIMEOUT 12");
  EXPECT_EQ(run.Line(300), "(nothing)");
  EXPECT_EQ(run.descriptorsPassed, 0);
  // Its input ends: it ends.
  ::shutdown(run.fd, SHUT_WR);
  int status = -1;
  ASSERT_EQ(::waitpid(run.pid, &status, 0), run.pid);
  run.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
