// A UDP server on 127.0.0.1 for tests of clients that ask over UDP: each
// datagram that comes is handed to reply on the server's thread, and what
// reply returns is sent back (nothing when it returns an empty string).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class TUdpServer {
 public:
  explicit TUdpServer(std::function<std::string(const std::string&)> reply);
  ~TUdpServer();
  TUdpServer(const TUdpServer&) = delete;
  TUdpServer& operator=(const TUdpServer&) = delete;
  int Port() const { return port_; }
  // "127.0.0.1#port", as a name server field takes it.
  std::string Address() const { return "127.0.0.1#" + std::to_string(port_); }

 private:
  std::function<std::string(const std::string&)> reply_;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
