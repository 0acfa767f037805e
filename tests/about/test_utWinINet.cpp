/*
 * Tests the HTTP download helpers against loopback servers whose handlers write raw responses. It
 * covers status codes and their messages, Content-Length values that are no number, stall and
 * total time bounds, the refusal of oversized descriptions, transfers cut short with their
 * progress reports, and the rules for names taken from download addresses.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "HookCounter.h"
#include "LoopbackServer.h"
#include "utWinINet.h"

namespace {

// An HTTP server on loopback that answers every request with a status and
// a body (and their Content-Length).
TLoopbackServer::THandler Http(int status, const std::string& body) {
  // The handler ignores the request it is given. It reads past the request headers before
  // answering, and closes the connection after the body.
  return [status, body](int fd, const std::string&, int) {
    SkipHttpHeaders(fd);
    SendAll(fd, "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  };
}

std::string Address(const TLoopbackServer& s, const std::string& path = "/updates/x.ini") {
  return "http://127.0.0.1:" + std::to_string(s.Port()) + path;
}

}  // namespace

TEST(UpdateDownload, BodiesStatusesAndTheAddressRules) {
  TLoopbackServer ok(Http(200, "CurrentVersion=0.4.3.0\r\nURL=http://h/x.deb\r\n"));
  TStringList lines;
  // code starts at 99 to show that a success sets it to 0.
  uint32_t code = 99;
  ASSERT_TRUE(utHTTPDownload(Address(ok), lines, code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(lines.Values("CurrentVersion"), "0.4.3.0");
  // The server records each request line it receives.
  EXPECT_EQ(ok.Requests(), std::vector<std::string>{"GET /updates/x.ini HTTP/1.1"});

  // https is fetched as plain HTTP; a port that is no number means 80.
  TutInternetHTTP http;
  std::ostringstream body;
  EXPECT_TRUE(http.Download("https://127.0.0.1:" + std::to_string(ok.Port()) + "/a", body));
  // Text with no scheme fails with FErrorCode 1.
  EXPECT_FALSE(http.Download("no scheme here", body));
  EXPECT_EQ(http.FErrorCode, 1u);

  TLoopbackServer missing(Http(404, "gone"));
  EXPECT_FALSE(utHTTPDownload(Address(missing), lines, code));
  EXPECT_EQ(WinINetErrorMessage(static_cast<int32_t>(code)), "File not found on server!");
  // Any other status is taken as the file.
  TLoopbackServer failing(Http(500, "server error page"));
  std::ostringstream page;
  // A 500 answer still returns true, with the error page as the body.
  EXPECT_TRUE(utHTTPDownload(Address(failing), page, code));
  EXPECT_EQ(page.str(), "server error page");

  // The .invalid top-level domain never resolves, so the lookup fails.
  EXPECT_FALSE(utHTTPDownload("http://no-such-host.invalid/x", lines, code));
  EXPECT_EQ(WinINetErrorMessage(static_cast<int32_t>(code)), "Could not find server!");
  // Nothing listens on an unused port, so the connection is refused.
  EXPECT_FALSE(utHTTPDownload("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/x",
                              lines, code));
  EXPECT_EQ(WinINetErrorMessage(static_cast<int32_t>(code)), "Could not connect to server!");
  // A code with no message of its own is shown by number.
  EXPECT_EQ(WinINetErrorMessage(12345), "Unknown error #12345");

  std::string name;
  EXPECT_TRUE(DownloadFileName("http://h/dl/corvina-setup.deb", name));
  EXPECT_EQ(name, "corvina-setup.deb");
  // Each address is refused: a trailing slash leaves no name, "." and ".." name no file, a
  // backslash hides "..", and the length 13 keeps the bytes after the embedded NUL. A newline and
  // DEL are refused as well.
  for (const std::string& bad : {std::string("http://h/dl/"), std::string("http://h/.."),
                                std::string("http://h/."), std::string("http://h/x\\.."),
                                std::string("http://h/..\0x", 13), std::string("http://h/a\nb"),
                                std::string("http://h/a\x7f")})
    EXPECT_FALSE(DownloadFileName(bad, name)) << bad;
}

TEST(UpdateDownload, ALengthThatIsNoNumberCountsAsNoneAndTheBodyIsStored) {
  // None of these Content-Length values is a non-negative number.
  for (const char* length : {"abc", "-5", ""}) {
    TLoopbackServer server([length](int fd, const std::string&, int) {
      SkipHttpHeaders(fd);
      SendAll(fd, std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length +
                      "\r\nConnection: close\r\n\r\nthe body");
    });
    TutInternetHTTP http;
    std::ostringstream body;
    EXPECT_TRUE(http.Download(Address(server), body)) << length << " " << http.FErrorCode;
    EXPECT_EQ(body.str(), "the body") << length;
    // A length that could not be read leaves FTotalBytes at 0.
    EXPECT_EQ(http.FTotalBytes, 0) << length;
  }
  // A server that keeps the connection open after every announced byte:
  // the transfer ends with the last byte, not at the stall bound.
  TLoopbackServer keeps([](int fd, const std::string&, int stopFd) {
    SkipHttpHeaders(fd);
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfile");
    // The handler holds the connection open until the server is stopped.
    WaitReadableFor(stopFd, 10000);
  });
  TutInternetHTTP http;
  http.StallSeconds = 5;
  std::ostringstream body;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(http.Download(Address(keeps), body));
  // Two seconds is well below the five-second stall bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(body.str(), "file");
  EXPECT_EQ(http.FTotalBytes, 4);
}

TEST(UpdateDownload, TheWindowRunsWhileATransferTricklesAndATotalBoundEndsIt) {
  // Two bytes a second, never a stall: only the total bound ends it.
  TLoopbackServer trickle([](int fd, const std::string&, int stopFd) {
    SkipHttpHeaders(fd);
    SendAll(fd, "HTTP/1.1 200 OK\r\n\r\n");
    while (!WaitReadableFor(stopFd, 500)) SendAll(fd, "x");
  });
  // hook.calls counts the turns the window gets during the download.
  THookCounter hook;
  TutInternetHTTP http;
  http.TotalSeconds = 2;
  std::ostringstream body;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(http.Download(Address(trickle), body));
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(http.FErrorCode, kInetTimeout);
  // Four seconds leaves a margin above the two-second bound.
  EXPECT_LT(spent, std::chrono::seconds(4));
  // A turn about every 250 ms of the two seconds.
  EXPECT_GE(hook.calls, 6);
}

TEST(UpdateDownload, HostileServersAreBounded) {
  // A description larger than 1 MiB is refused.
  TLoopbackServer big(Http(200, std::string((1 << 20) + 10, 'x')));
  TStringList lines;
  uint32_t code = 0;
  EXPECT_FALSE(utHTTPDownload(Address(big), lines, code));
  EXPECT_EQ(code, kInetTooLarge);
  // A refused description adds no lines.
  EXPECT_TRUE(lines.Empty());
  // A transfer that stalls ends, and one cut short says so.
  TLoopbackServer stalls([](int fd, const std::string&, int stopFd) {
    SkipHttpHeaders(fd);
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    WaitReadableFor(stopFd, 10000);
  });
  TutInternetHTTP http;
  // Only 3 of the 100 announced bytes arrive, and then nothing more within one second.
  http.StallSeconds = 1;
  std::ostringstream body;
  EXPECT_FALSE(http.Download(Address(stalls), body));
  EXPECT_EQ(http.FErrorCode, kInetTimeout);
  // This handler returns after 3 of the 100 bytes, which closes the connection early.
  TLoopbackServer cut([](int fd, const std::string&, int) {
    SkipHttpHeaders(fd);
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
  });
  TutInternetHTTP http2;
  std::vector<int> percents;
  http2.FOnProgress = [&](int64_t, int64_t, uint8_t p) { percents.push_back(p); };
  EXPECT_FALSE(http2.Download(Address(cut), body));
  EXPECT_EQ(http2.FErrorCode, kInetPartial);
  // 3 of 100 bytes is 3 percent, reported once.
  EXPECT_EQ(percents, std::vector<int>{3});
}
