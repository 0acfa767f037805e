// The built program under a real X server with a window manager, used as a
// person uses it: xdotool clicks into the HTTP page's URL box, types an
// address and presses Enter, and the page must ask the server for it.
// Runs inside KeysUnderWM.sh, which provides the display.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include <mutex>
#include <vector>

#include "HttpScriptServer.h"
#include "TempFolder.h"
#include "UdpServer.h"

namespace {

// The program with the probe, its output read line by line.
class TProgram {
 public:
  TProgram(const std::string& widget, const TTempFolder& home) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      EndWithParent(parent);
      ::setpgid(0, 0);
      ::dup2(out[1], STDOUT_FILENO);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      ::setenv("HOME", home.Path().c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home.Path() + "config").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home.Path() + "data").c_str(), 1);
      ::setenv("CORVINA_PROBE_FRAME", "1", 1);
      ::setenv("CORVINA_PROBE_WIDGET", widget.c_str(), 1);
      ::setenv("LD_PRELOAD", CORVINA_PROBE, 1);
      ::execl(CORVINA_PROGRAM, CORVINA_PROGRAM, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~TProgram() {
    StopChild(pid_);
    ::close(out_);
  }
  // The value of the first output line "name=...", waiting at most
  // seconds for it; empty when it does not come.
  std::string Line(const std::string& name, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      for (size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
        const std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
      }
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) {
        char chunk[512];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return "";
        buffer_.append(chunk, static_cast<size_t>(n));
      }
    }
    return "";
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

bool XDoTool(const std::string& arguments) {
  return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts the program with the control's page shown and clicks into the
// control, which gets the focus.
void ClickInto(TProgram& program) {
  const std::string at = program.Line("widget", 30);
  ASSERT_FALSE(at.empty()) << "the program did not show its window";
  ASSERT_NE(at, "none");
  const std::string x = at.substr(0, at.find(',')), y = at.substr(at.find(',') + 1);
  ASSERT_TRUE(XDoTool("mousemove --sync " + x + " " + y + " click 1"));
}

}  // namespace

TEST(UnderAWindowManager, EnterInTheUrlBoxLoadsTheTypedAddress) {
  THttpScriptServer server([](const THttpRequest&, int) {
    return HttpAnswer("HTTP/1.1 200 OK", {"Content-Type: text/html"}, "<p>typed</p>");
  });
  TTempFolder home;
  TProgram program("cbHTTPBaseUrl", home);
  // A click gives the box the focus; the keys go where the focus is.
  ASSERT_NO_FATAL_FAILURE(ClickInto(program));
  ASSERT_TRUE(XDoTool("key --clearmodifiers ctrl+a"));
  ASSERT_TRUE(XDoTool("type --delay 10 '" + server.Url("/typed") + "'"));
  ASSERT_TRUE(XDoTool("key --clearmodifiers Return"));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.Requests().empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(server.Requests().size(), 1u) << "Enter did not load the typed address";
  EXPECT_EQ(server.Requests()[0].RequestLine(), "GET /typed HTTP/1.1");
}

TEST(UnderAWindowManager, EnterInTheNameServerFieldAsksForANameAndLooksItUpThere) {
  // A name server that takes the questions and keeps their names.
  std::mutex mutex;
  std::vector<std::string> names;
  TUdpServer dns([&](const std::string& query) {
    std::string name;
    for (size_t i = 12; i < query.size() && query[i] != 0; i += static_cast<unsigned char>(query[i]) + 1u)
      name += query.substr(i + 1, static_cast<unsigned char>(query[i])) + ".";
    std::lock_guard lock(mutex);
    names.push_back(name);
    return std::string();
  });
  TTempFolder home;
  TProgram program("editDnsServer", home);
  ASSERT_NO_FATAL_FAILURE(ClickInto(program));
  ASSERT_TRUE(XDoTool("type --delay 10 '" + dns.Address() + "'"));
  ASSERT_TRUE(XDoTool("key --clearmodifiers Return"));
  // The dialog has the focus: the name, and Enter.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(XDoTool("key --clearmodifiers ctrl+a"));
  ASSERT_TRUE(XDoTool("type --delay 10 'typed.corvina.test'"));
  ASSERT_TRUE(XDoTool("key --clearmodifiers Return"));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (!names.empty() || std::chrono::steady_clock::now() > end) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::lock_guard lock(mutex);
  ASSERT_FALSE(names.empty()) << "no question came to the server of the field";
  EXPECT_EQ(names[0], "typed.corvina.test.");
}
