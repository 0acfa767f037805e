/*
 * Runs nginx as a single foreground process of the test, with a configuration written into a
 * temporary folder and a port chosen on loopback. Start writes the configuration, forks and execs
 * nginx, then polls by TCP connect until the port accepts, nginx exits, or time runs out. The
 * constructor retries Start on fresh ports and throws with the error log when every attempt fails.
 * The destructor stops a running nginx.
 */
#include "NginxServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ChildProcess.h"
#include "LoopbackServer.h"

namespace {

const char* kNginx = "/usr/sbin/nginx";

bool Accepts(const std::string& address, int port) {
  addrinfo hints{};
  // AI_NUMERICHOST: the address must be a literal, so no name lookup happens.
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return false;
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool ok = ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
  ::close(fd);
  ::freeaddrinfo(found);
  return ok;
}

// The address as a URL and nginx's listen write it.
std::string Bracketed(const std::string& address) {
  // Any colon marks an IPv6 literal: "::1" becomes "[::1]".
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

}  // namespace

bool TNginxServer::Available(std::string& why) {
  if (::access(kNginx, X_OK) != 0) {
    why = "nginx is not installed (Debian package nginx); the test command installs it";
    return false;
  }
  return true;
}

TNginxServer::TNginxServer(const std::string& serverBlock, const std::string& certificate,
                           const std::string& key, const std::string& address)
    : certificate_(certificate), key_(key), address_(address) {
  ::mkdir(Root().c_str(), 0755);
  // A port taken by someone else between choosing and binding: try another.
  for (int attempt = 0; attempt < 5; ++attempt)
    if (Start(serverBlock)) return;
  throw std::runtime_error("nginx did not start: " + ErrorLog());
}

bool TNginxServer::Start(const std::string& serverBlock) {
  // The port is only known to be free at this moment; nginx exiting below is how a lost race
  // shows.
  port_ = UnusedLoopbackPort();
  const std::string d = dir_.Path();
  std::ostringstream conf;
  conf << "daemon off;\nmaster_process off;\npid " << d << "nginx.pid;\nerror_log " << d
       << "error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n"
       << "  client_body_temp_path " << d << "body;\n  proxy_temp_path " << d << "proxy;\n"
       << "  fastcgi_temp_path " << d << "fastcgi;\n  uwsgi_temp_path " << d << "uwsgi;\n"
       << "  scgi_temp_path " << d << "scgi;\n"
       << "  types { text/html html; text/plain txt; application/octet-stream bin; "
          "application/rdap+json json; }\n"
       << "  ssl_protocols TLSv1.2 TLSv1.3;\n"
       << "  server {\n    listen " << Bracketed(address_) << ":" << port_
       << (certificate_.empty() ? "" : " ssl") << ";\n    root " << Root() << ";\n";
  if (!certificate_.empty())
    conf << "    ssl_certificate " << certificate_ << ";\n    ssl_certificate_key " << key_
         << ";\n";
  conf << serverBlock << "\n  }\n}\n";
  dir_.Write("nginx.conf", conf.str());
  const std::string confPath = d + "nginx.conf";
  const std::string errorPath = d + "error.log";
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // nginx ends with the test, also when the test is killed.
    EndWithParent(parent);
    ::execl(kNginx, kNginx, "-p", d.c_str(), "-c", confPath.c_str(), "-e", errorPath.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid_ < 0) throw std::runtime_error("fork");
  // Up to 200 polls 25 ms apart, about five seconds, before nginx is stopped.
  for (int i = 0; i < 200; ++i) {
    if (Accepts(address_, port_)) return true;
    int status = 0;
    // nginx exited (for example, its port was taken): reaped here, so pid_ is cleared and the
    // constructor tries again.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return false;
}

TNginxServer::~TNginxServer() {
  // pid_ is positive only while an nginx started by Start is running.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string TNginxServer::Url(const std::string& path) const {
  return (certificate_.empty() ? "http://" : "https://") + Bracketed(address_) + ":" +
         std::to_string(port_) + path;
}

void TNginxServer::WriteDocument(const std::string& relative, const std::string& bytes) const {
  // Lands below Root(), the html folder of the temporary folder.
  dir_.Write("html/" + relative, bytes);
}

std::string TNginxServer::ErrorLog() const {
  // Reads the whole log as it is at this moment.
  std::ifstream in(dir_.Path() + "error.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
