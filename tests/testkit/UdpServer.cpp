/*
 * Binds a UDP socket to the loopback address with port 0, so the kernel picks a free port, which
 * getsockname then reads back into port_. A thread polls the socket, hands each datagram to reply
 * and sends any non-empty answer back to the sender's address. The destructor sets stop_, joins
 * that thread and only then closes the socket.
 */
#include "UdpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TUdpServer::TUdpServer(std::function<std::string(const std::string&)> reply)
    : reply_(std::move(reply)) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t size = sizeof sa;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &size);
  port_ = ntohs(sa.sin_port);
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms poll time-out bounds how long the destructor waits before the thread sees stop_
      // and ends.
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[65536];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0) continue;
      const std::string answer = reply_(std::string(buffer, static_cast<size_t>(n)));
      if (!answer.empty())
        ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  });
}

TUdpServer::~TUdpServer() {
  stop_ = true;
  thread_.join();
  ::close(fd_);
}
