// Runs one trace and prints its rows, for the tests and benchmarks that
// trace inside network namespaces (started with `ip netns exec`):
//   trace_probe TARGET [--timeout MS] [--nobody] [--numeric] [--bytes]
// prints "hop|time|address|domain" per row and "socket=raw|datagram|none";
// --bytes adds a line "bytes=N PAYLOAD" per answer: the bytes received and,
// in hexadecimal, the echo request's or reply's bytes from its 20th on (the
// part after the identifier, sequence and time stamp).
// --nobody drops to the account nobody first, as an ordinary user traces.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TraceRoute.h"

namespace {

class TPrintingView : public TTraceRouteView {
 public:
  bool numeric = false;
  void AddHop(int hop) override {
    Flush();
    row_ = {std::to_string(hop), "...", "...", "..."};
  }
  void SetTimeAndAddress(const std::string& time, const std::string& address) override {
    row_[1] = time;
    row_[2] = address;
  }
  void SetDomain(const std::string& domain) override {
    if (!numeric) row_[3] = domain;
  }
  void Flush() {
    if (row_.empty()) return;
    std::printf("%s|%s|%s|%s\n", row_[0].c_str(), row_[1].c_str(), row_[2].c_str(),
                row_[3].c_str());
    row_.clear();
  }

 private:
  std::vector<std::string> row_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  TIdIcmpClient client;
  TPrintingView view;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) client.ReceiveTimeout = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--numeric") == 0) view.numeric = true;
    if (std::strcmp(argv[i], "--nobody") == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
    }
  }
  std::vector<std::string> answers;
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "--bytes") == 0)
      client.OnReply = [&answers](TIdIcmpClient& c, const TReplyStatus& reply) {
        if (reply.ReplyStatusType == rsTimeOut) return;
        const uint8_t* b = c.bufReceive.data();
        const size_t count = static_cast<size_t>(reply.BytesReceived);
        size_t at = (b[0] & 0x0F) * 4u;
        // An error message quotes the request behind its own 8 bytes.
        if (reply.ReplyStatusType != rsEcho && count > at + 8) at += 8 + (b[at + 8] & 0x0F) * 4u;
        std::string hex;
        char digits[3];
        for (size_t k = at + 20; k < count; ++k) {
          std::snprintf(digits, sizeof digits, "%02x", b[k]);
          hex += digits;
        }
        answers.push_back("bytes=" + std::to_string(count) + " " + hex);
      };
  TraceRoute(client, argv[1], view);
  view.Flush();
  for (const std::string& a : answers) std::printf("%s\n", a.c_str());
  std::printf("socket=%s\n", IcmpSocketKindName(client.SocketKind()));
  return 0;
}
