#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>

#include "ErrorOf.h"
#include "HookCounter.h"
#include "LoopbackServer.h"
#include "NetAntiFreeze.h"
#include "NetErrors.h"
#include "NetNamespaces.h"
#include "NetSocket.h"
#include "NetWhoisClient.h"

namespace {

void Aim(TIdTCPClient& client, const TLoopbackServer& server) {
  client.Host = server.Address();
  client.Port = server.Port();
}

}  // namespace

TEST(WhoisClient, SendsTheQueryWithCrLfAndReadsEveryByteUntilClose) {
  static const char kBytes[] = "line 1\r\n\0\xff\xe4 8-bit\nlast";
  const std::string answer(kBytes, sizeof kBytes - 1);
  TLoopbackServer server(TLoopbackServer::Answer(answer));
  TIdWhois client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  EXPECT_EQ(client.WhoIs("domain example.com"), answer);
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"domain example.com"});
  // The same client serves the next exchange.
  EXPECT_EQ(client.WhoIs("again"), answer);
}

TEST(WhoisClient, SocketErrorsCarryTheirNumberAndText) {
  TIdWhois client;
  client.Host = "127.0.0.1";
  client.Port = UnusedLoopbackPort();
  EXPECT_EQ(ErrorOf([&] { client.WhoIs("x"); }), "Socket Error # 10061\r\nConnection refused.");
  EXPECT_FALSE(client.Connected());
  for (const char* host : {"no-such-host.invalid", "", "bad host name!", "a\r\nb"}) {
    client.Host = host;
    EXPECT_EQ(ErrorOf([&] { client.WhoIs("x"); }), "Socket Error # 11001\r\nHost not found.")
        << host;
  }
}

TEST(WhoisClient, AServerThatClosesAtOnceGivesAnEmptyAnswer) {
  TLoopbackServer server(TLoopbackServer::CloseAtOnce());
  TIdWhois client;
  Aim(client, server);
  EXPECT_EQ(client.WhoIs("x"), "");
}

TEST(WhoisClient, ReadTimeoutWaitsInSlicesOfAtMost250Ms) {
  TLoopbackServer server(TLoopbackServer::Stall(10000));
  TIdWhois client;
  Aim(client, server);
  client.ReadTimeout = 600;
  {
    THookCounter hook;
    EXPECT_EQ(ErrorOf([&] { client.WhoIs("x"); }), "Read Timeout");
    // The read waits 250, 250 and 100 ms, with the window's turn after each
    // (a loaded machine may add turns while the connection is made).
    EXPECT_GE(hook.calls, 3);
  }
  EXPECT_FALSE(client.Connected());
  // Without a hook the wait is one piece and still ends.
  EXPECT_EQ(ErrorOf([&] { client.WhoIs("x"); }), "Read Timeout");
}

TEST(SlicedWait, ShortWaitsAreOneSliceAndEndlessWaitsProcessMessages) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  {
    THookCounter hook;
    EXPECT_FALSE(WaitForReadable(fds[0], 200));
    EXPECT_EQ(hook.calls, 0);
    // A wait that is no multiple of the slice ends at its deadline without
    // spinning through its last millisecond: one turn after each slice.
    for (const int ms : {251, 500, 777}) {
      hook.calls = 0;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(WaitForReadable(fds[0], ms));
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
      EXPECT_LE(hook.calls, (ms + 249) / 250) << ms;
    }
    hook.calls = 0;
    // An endless wait ends when data comes; the hook sends it after three slices.
    hook.extra = [&] {
      if (hook.calls == 3) {
        ASSERT_EQ(::write(fds[1], "x", 1), 1);
      }
    };
    EXPECT_TRUE(WaitForReadable(fds[0], -1));
    EXPECT_EQ(hook.calls, 3);
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(WhoisClient, ATrickleKeepsTheWindowRunningAndEndsAtTheExchangeBound) {
  // A byte every 100 ms never lets a wait slice end empty.
  TLoopbackServer server([](int fd, const std::string&, int stopFd) {
    while (!WaitReadableFor(stopFd, 100)) SendAll(fd, "x");
  });
  TIdWhois client;
  Aim(client, server);
  client.ExchangeTimeout = 1500;
  THookCounter hook;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { client.WhoIs("x"); }),
            "Answer too slow: the server took more than 1.5 seconds to send its answer.");
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_LT(spent, std::chrono::milliseconds(2500));
  // The window had its turn about every 250 ms while bytes came.
  EXPECT_GE(hook.calls, 4);
  EXPECT_EQ(kWhoisExchangeTimeout, 60000);
}

TEST(WhoisClient, AnEndlessAnswerIsCutOffAndDropped) {
  TLoopbackServer server(TLoopbackServer::Stream());
  TIdWhois client;
  Aim(client, server);
  client.MaxAnswerSize = 1u << 20;
  EXPECT_EQ(ErrorOf([&] { client.WhoIs("x"); }),
            "Answer too long: the server sent more than 1048576 bytes.");
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(kMaxWhoisAnswerSize, 16u << 20);
}

TEST(WhoisClient, AnExchangeStartedDuringAWaitFindsTheClientConnected) {
  // The server answers only when the test lets it, after the nested try.
  std::promise<void> release;
  auto released = release.get_future().share();
  TLoopbackServer server([released](int fd, const std::string&, int) {
    released.wait_for(std::chrono::seconds(10));
    SendAll(fd, "answer\r\n");
  });
  TIdWhois client;
  Aim(client, server);
  client.ReadTimeout = 2000;
  std::string nested;
  {
    THookCounter hook;
    hook.extra = [&] {
      if (!nested.empty()) return;
      nested = ErrorOf([&] { client.WhoIs("nested"); });
      release.set_value();
    };
    EXPECT_EQ(client.WhoIs("outer"), "answer\r\n");
  }
  EXPECT_EQ(nested, "Already connected.");
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"outer"});
}

TEST(TcpClient, ConnectTwiceIsAlreadyConnected) {
  TLoopbackServer server(TLoopbackServer::Answer("hello"));
  TIdTCPClient client;
  Aim(client, server);
  client.ReadTimeout = 5000;
  client.Connect();
  EXPECT_EQ(ErrorOf([&] { client.Connect(); }), "Already connected.");
  ASSERT_TRUE(client.Connected());
  client.Write("q\r\n");
  EXPECT_EQ(client.ReadUntilClose(100), "hello");
  client.Disconnect();
  EXPECT_THROW(client.Write("x"), EIdNotConnected);
}

TEST(TcpClient, AConnectionAttemptThatHangsIsAbandonedAfterItsTime) {
  // A listener whose queue is full drops further connection requests, so
  // the next attempt hangs the way an unreachable host does.
  TLoopbackServer full(nullptr, "127.0.0.1", 0, 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(full.Port()));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    fillers.push_back(fd);
  }
  ::usleep(100000);
  TIdTCPClient client;
  client.Host = "127.0.0.1";
  client.Port = full.Port();
  client.ConnectTimeout = 500;
  {
    THookCounter hook;
    EXPECT_EQ(ErrorOf([&] { client.Connect(); }), "Connect timed out.");
    // Messages are processed every 125 ms while the attempt runs.
    EXPECT_GE(hook.calls, 3);
  }
  EXPECT_FALSE(client.Connected());
  for (const int fd : fillers) ::close(fd);
}

TEST(SocketErrors, WindowsNumbersForTheErrorsUsersMeet) {
  EXPECT_EQ(SocketErrorCodeFromErrno(ECONNREFUSED), 10061);
  EXPECT_EQ(SocketErrorCodeFromErrno(ETIMEDOUT), 10060);
  EXPECT_EQ(SocketErrorCodeFromErrno(EHOSTUNREACH), 10065);
  EXPECT_EQ(SocketErrorCodeFromErrno(ECONNRESET), 10054);
  EXPECT_EQ(SocketErrorCodeFromErrno(EACCES), EACCES);
  EXPECT_EQ(SocketErrorText(10065), "No route to host.");
}

TEST(NameResolution, IPv4LiteralsInEveryFormAndLocalhostWithoutALookup) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1", "127.0.0.1"},       {"LocalHost", "127.0.0.1"},
      {"10.1", "10.0.0.1"},             {"10.1.2", "10.1.0.2"},
      {"10.1.65535", "10.1.255.255"},   {"1.16777215", "1.255.255.255"},
      {"4294967295", "255.255.255.255"}, {"0", "0.0.0.0"},
      {"192.168.001.010", "192.168.1.10"}};
  for (const auto& [text, dotted] : cases) EXPECT_EQ(ResolveHost(text), dotted) << text;
  in_addr a{};
  for (const char* bad : {"256.1.1.1", "1.2.3.4.5", "1.2.65536", "1.16777216", "4294967296",
                          "1..2", ".1", "1.", "0x7f.1", " 1.2.3.4", "", "1.2.3.-4"})
    EXPECT_FALSE(ParseIPv4Literal(bad, a)) << bad;
  EXPECT_EQ(ErrorOf([] { ResolveHost("no-such-host.invalid"); }),
            "Socket Error # 11001\r\nHost not found.");
  EXPECT_EQ(WSGetHostByAddr("127.0.0.1"), "localhost");
  EXPECT_EQ(ErrorOf([] { WSGetHostByAddr("not an address"); }),
            "Socket Error # 11001\r\nHost not found.");
}

TEST(NameResolution, IPv6LiteralsInTheirRfc5952FormAndLocalhostOverBothFamilies) {
  const struct {
    const char* host;
    std::vector<std::string> texts;
  } cases[] = {
      {"::1", {"::1"}},
      {"[::1]", {"::1"}},
      {"2001:DB8:0:0:0::1", {"2001:db8::1"}},
      {"2001:0db8::0001", {"2001:db8::1"}},
      // The longest run of zeros is shortened, the first of two as long;
      // a single zero group is not.
      {"2001:db8:0:0:1:0:0:1", {"2001:db8::1:0:0:1"}},
      {"2001:db8:0:1:1:1:1:1", {"2001:db8:0:1:1:1:1:1"}},
      // IPv4-mapped addresses are the IPv4 address they carry.
      {"::ffff:127.0.0.1", {"127.0.0.1"}},
      {"::FFFF:7f00:1", {"127.0.0.1"}},
      // A zone by name or number (lo is interface 1 everywhere).
      {"fe80::1%lo", {"fe80::1%lo"}},
      {"fe80::1%1", {"fe80::1%lo"}},
      {"LocalHost", {"127.0.0.1", "::1"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    for (const TSocketAddress& a : ResolveHostAddresses(c.host, 43)) texts.push_back(a.Text());
    EXPECT_EQ(texts, c.texts) << c.host;
  }
  EXPECT_EQ(ResolveHostAddresses("::1", 43).front().TextWithPort(), "[::1]:43");
  EXPECT_EQ(ResolveHostAddresses("10.0.0.1", 80).front().TextWithPort(), "10.0.0.1:80");
  for (const std::string& bad :
       std::vector<std::string>{"zz::1", "::1%", "1:2:3:4:5:6:7:8:9", "[::1", "::1]", ":::1",
                                "fe80::1%nosuchif0", "::1%lo%lo", std::string(300, ':')})
    EXPECT_EQ(ErrorOf([&] { ResolveHostAddresses(bad, 43); }),
              "Socket Error # 11001\r\nHost not found.")
        << bad;
  EXPECT_EQ(CanonicalIPv6Text("2001:DB8::0:1"), "2001:db8::1");
  EXPECT_EQ(CanonicalIPv6Text("127.0.0.1"), "");
}

TEST(TcpClient, OverIPv6ByLiteralAndByLocalhostWithTheAddressInErrors) {
  std::string why;
  if (!IPv6LoopbackAvailable(why)) GTEST_SKIP() << why;
  TLoopbackServer server(TLoopbackServer::Answer("over IPv6"), "::1");
  TIdWhois client;
  client.Port = server.Port();
  for (const char* host : {"::1", "[::1]", "localhost"}) {
    client.Host = host;
    EXPECT_EQ(client.WhoIs("q"), "over IPv6") << host;
    EXPECT_EQ(client.PeerAddress, "::1") << host;
  }
  // A failure on IPv6 only names the address; IPv4 texts stay as they are.
  const int unused = UnusedLoopbackPort();
  client.Port = unused;
  client.Host = "::1";
  EXPECT_EQ(ErrorOf([&] { client.WhoIs("q"); }),
            "Socket Error # 10061\r\nConnection refused. ([::1]:" + std::to_string(unused) + ")");
  client.Host = "localhost";
  EXPECT_EQ(ErrorOf([&] { client.WhoIs("q"); }), "Socket Error # 10061\r\nConnection refused.");
}

namespace {

// Tests in the test kit's namespace, where "dual.test" is a silent IPv6
// address and a reachable IPv4 one.
class DualStack : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!EnterTestNamespace(why)) GTEST_SKIP() << why;
  }
};

}  // namespace

TEST_F(DualStack, ANameWhoseIPv6AddressIsSilentConnectsOverIPv4WithinHalfASecond) {
  const std::vector<TSocketAddress> addresses = ResolveHostAddresses("dual.test", 43);
  ASSERT_EQ(addresses.size(), 2u);
  // The system prefers the IPv6 address.
  ASSERT_EQ(addresses[0].Text(), "2001:db8:96::2");
  TLoopbackServer server(TLoopbackServer::Answer("over IPv4"), "10.201.96.1");
  TIdTCPClient client;
  client.Host = "dual.test";
  client.Port = server.Port();
  const auto start = std::chrono::steady_clock::now();
  client.Connect();
  const auto took = client.ConnectedAt - start;
  EXPECT_LE(took, std::chrono::milliseconds(500));
  // The IPv6 attempt had its 250 ms first.
  EXPECT_GE(took, std::chrono::milliseconds(kHappyEyeballsDelayMs));
  EXPECT_EQ(client.PeerAddress, "10.201.96.1");
  client.Write("q\r\n");
  client.ReadTimeout = 5000;
  EXPECT_EQ(client.ReadUntilClose(100), "over IPv4");
  client.Disconnect();

  // A name with a silent IPv6 address only ends at the connection's time.
  client.Host = "silent6.test";
  client.ConnectTimeout = 600;
  EXPECT_EQ(ErrorOf([&] { client.Connect(); }), "Connect timed out.");
  // Reverse look-ups of both families.
  EXPECT_EQ(WSGetHostByAddr("::1"), "localhost");
  EXPECT_EQ(WSGetHostByAddr("2001:db8:96::2"), "dual.test");
}
