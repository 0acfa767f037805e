#include "NameServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "LoopbackServer.h"

namespace {

// Runs a shell command with its own redirections kept, its output dropped.
bool Run(const std::string& command) {
  // The parentheses let a command keep its own redirections, such as "> key.name", while
  // everything else it prints is dropped. The result is true only when the shell exits with 0.
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// A port counts as free only when both a UDP and a TCP socket can bind it on that address, since
// the DNS servers use both.
bool PortFree(const char* address, int port) {
  for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    if (!bound) return false;
  }
  return true;
}

// A port free for UDP and TCP on every address given.
int FreePort(std::initializer_list<const char*> addresses, int from) {
  // Tries up to 2000 ports starting at from, and gives 0 when none is free on every address.
  for (int port = from; port < from + 2000; ++port) {
    bool free = true;
    for (const char* a : addresses) free = free && PortFree(a, port);
    if (free) return port;
  }
  return 0;
}

const char* kRootZone = R"($ORIGIN .
$TTL 3600
.			SOA	a.root.test. hostmaster.root.test. 1 7200 3600 1209600 300
.			NS	a.root.test.
a.root.test.		A	127.0.0.1
corvina.test.		NS	ns1.corvina.test.
ns1.corvina.test.	A	127.0.0.2
)";

// big is eight quoted strings of 250 letters each, from a to h, making one TXT record of about 2
// KB.
std::string CorvinaZone() {
  std::string big;
  for (int i = 0; i < 8; ++i) big += " \"" + std::string(250, static_cast<char>('a' + i)) + "\"";
  return R"($ORIGIN corvina.test.
$TTL 3600
@		SOA	ns1 hostmaster 2026121301 7200 3600 1209600 300
@		NS	ns1
ns1		A	127.0.0.2
www		A	192.0.2.10
www		AAAA	2001:db8::10
alias		CNAME	alias2
alias2		CNAME	www
@		MX	10 mail
mail		A	192.0.2.25
@		TXT	"v=spf1 -all"
big		TXT)" + big + R"(
_sip._tcp	SRV	10 60 5060 sip
sip		A	192.0.2.50
@		CAA	0 issue "ca.test"
@		HTTPS	1 . alpn="h2,http3" port=8443
xn--bcher-kva	A	192.0.2.77
sub		NS	ns1
loop		NS	ns.loop
ns.loop		A	127.0.0.1
)";
}

const char* kReverseZone = R"($ORIGIN 2.0.192.in-addr.arpa.
$TTL 3600
@	SOA	ns1.corvina.test. hostmaster.corvina.test. 1 7200 3600 1209600 300
@	NS	ns1.corvina.test.
10	PTR	www.corvina.test.
)";

std::string NsdConf(const std::string& dir, const std::string& address, int port,
                    const std::string& zones) {
  return "server:\n  ip-address: " + address + "@" + std::to_string(port) +
         "\n  username: \"\"\n  chroot: \"\"\n  zonesdir: \"" + dir + "\"\n  database: \"\"\n" +
         "  zonelistfile: \"" + dir + address + ".zonelist\"\n  xfrdfile: \"" + dir + address +
         ".xfrd\"\n  xfrdir: \"" + dir + "\"\n  pidfile: \"" + dir + address + ".pid\"\n" +
         "  logfile: \"" + dir + address + ".log\"\n  server-count: 1\n  do-ip6: no\n" +
         "  verbosity: 0\n  reuseport: no\n  tcp-count: 20\n" +
         "remote-control:\n  control-enable: no\n" + zones;
}

std::string Zone(const std::string& name, const std::string& file) {
  return "zone:\n  name: \"" + name + "\"\n  zonefile: \"" + file + "\"\n";
}

}  // namespace

// Checks each program with "command -v"; the first one missing is named in why, along with the
// packages to install.
bool TNameServers::Available(std::string& why) {
  for (const char* program : {"nsd", "unbound", "ldns-signzone", "ldns-keygen", "dig"})
    if (!Run(std::string("command -v ") + program)) {
      why = std::string(program) + " is not installed (nsd, unbound, ldnsutils, bind9-dnsutils)";
      return false;
    }
  return true;
}

TNameServers::TNameServers() {
  const std::string dir = dir_.Path();
  // The search start depends on the pid, so runs side by side tend to pick different ports: pid
  // 45000 starts at 25000. Root and authority share this port on their two addresses.
  authorityPort_ = FreePort({"127.0.0.1", "127.0.0.2"}, 20000 + ::getpid() % 20000);
  resolverPort_ = FreePort({"127.0.0.1"}, authorityPort_ + 1);
  // corvina.test signed with a key of the test's own; its DS goes into the
  // root zone.
  dir_.Write("corvina.test.zone", CorvinaZone());
  const std::string cd = "cd " + dir + " && ";
  // The key's base name is captured in key.name. ldns-signzone writes corvina.test.zone.signed,
  // which authority.conf serves, and ldns-key2ds writes the DS record to root.ds.
  if (!Run(cd + "ldns-keygen -a ED25519 -k corvina.test > key.name") ||
      !Run(cd + "ldns-signzone corvina.test.zone $(cat key.name) && ldns-key2ds -n $(cat "
                "key.name).key > root.ds")) {
    failure_ = "the zone could not be signed with ldns-signzone";
    return;
  }
  std::ifstream dsFile(dir + "root.ds");
  std::string ds((std::istreambuf_iterator<char>(dsFile)), std::istreambuf_iterator<char>());
  dir_.Write("root.zone", std::string(kRootZone) + ds);
  dir_.Write("reverse.zone", kReverseZone);
  // broken.test is still listed in authority.conf and given a stub in unbound, even though nsd
  // cannot load its file.
  dir_.Write("broken.zone", "$ORIGIN broken.test.\nthis is no zone file\n");
  dir_.Write("root.conf", NsdConf(dir, "127.0.0.1", authorityPort_, Zone(".", "root.zone")));
  dir_.Write("authority.conf",
             NsdConf(dir, "127.0.0.2", authorityPort_,
                     Zone("corvina.test", "corvina.test.zone.signed") +
                         Zone("2.0.192.in-addr.arpa", "reverse.zone") +
                         Zone("broken.test", "broken.zone")));
  // nsd and unbound take addr@port, while Root, Authority and Resolver give dig's addr#port, which
  // StartAndWait splits.
  const std::string stub = "127.0.0.2@" + std::to_string(authorityPort_);
  // unbound answers on ::1 too where the machine has IPv6.
  std::string noIPv6;
  const bool v6 = IPv6LoopbackAvailable(noIPv6);
  const std::string v6Interface =
      v6 ? "  interface: ::1@" + std::to_string(resolverPort_) + "\n" : "";
  // "do-not-query-localhost: no" lets unbound query the 127.0.0.x servers. The nodefault local
  // zones remove unbound's own answers for test. and the reverse zone, so queries reach the stub
  // zones.
  dir_.Write("unbound.conf",
             "server:\n  interface: 127.0.0.1@" + std::to_string(resolverPort_) +
                 "\n  do-daemonize: no\n  username: \"\"\n  chroot: \"\"\n  directory: \"" + dir +
                 "\"\n  pidfile: \"" + dir + "unbound.pid\"\n  use-syslog: no\n  verbosity: 0\n" +
                 v6Interface + "  num-threads: 1\n  so-reuseport: no\n" +
                 "  access-control: 127.0.0.0/8 allow\n  access-control: ::1 allow\n" +
                 "  do-not-query-localhost: no\n" +
                 "  module-config: \"iterator\"\n  qname-minimisation: no\n" +
                 "  local-zone: \"test.\" nodefault\n" +
                 "  local-zone: \"2.0.192.in-addr.arpa.\" nodefault\n" +
                 "remote-control:\n  control-enable: no\n" +
                 "stub-zone:\n  name: \"corvina.test\"\n  stub-addr: " + stub + "\n" +
                 "stub-zone:\n  name: \"2.0.192.in-addr.arpa\"\n  stub-addr: " + stub + "\n" +
                 "stub-zone:\n  name: \"broken.test\"\n  stub-addr: " + stub + "\n");
  // Servers start in the order root, authority, resolver, and the first that never answers stops
  // the rest. Those already started are stopped by the destructor.
  if (!StartAndWait({"nsd", "-d", "-c", dir + "root.conf"}, rootPid_, Root(), ".") ||
      !StartAndWait({"nsd", "-d", "-c", dir + "authority.conf"}, authorityPid_, Authority(),
                    "corvina.test") ||
      !StartAndWait({"unbound", "-d", "-c", dir + "unbound.conf"}, resolverPid_, Resolver(),
                    "corvina.test"))
    return;
}

// Stops the servers in reverse order of starting; StopChild ignores pids that are zero or
// negative.
TNameServers::~TNameServers() {
  StopChild(resolverPid_);
  StopChild(authorityPid_);
  StopChild(rootPid_);
}

std::string TNameServers::Authority() const {
  return "127.0.0.2#" + std::to_string(authorityPort_);
}
std::string TNameServers::Root() const { return "127.0.0.1#" + std::to_string(authorityPort_); }
std::string TNameServers::Resolver() const {
  return "127.0.0.1#" + std::to_string(resolverPort_);
}

bool TNameServers::StartAndWait(const std::vector<std::string>& args, pid_t& pid,
                                const std::string& server, const std::string& name) {
  pid = StartChild(args);
  // server has the form addr#port, as given by Root, Authority or Resolver.
  const std::string address = server.substr(0, server.find('#'));
  const std::string port = server.substr(server.find('#') + 1);
  // Ready once it answers the SOA of its zone.
  for (int i = 0; i < 100; ++i) {
    // "+short" prints the SOA as one line of space-separated fields, so a space in the output is
    // taken as an answer.
    if (Dig("+short +time=1 +tries=1 @" + address + " -p " + port + " " + name + " SOA")
            .find(' ') != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  failure_ = args[0] + " did not answer on " + server;
  return false;
}

// Runs dig through CommandOutput, so its standard error is dropped.
std::string Dig(const std::string& args) { return CommandOutput("dig " + args); }

// skip_ stays empty when every program is present. A missing program leaves its reason in skip_,
// and no servers are made.
void TNameServerSuite::StartServers() {
  skip_.clear();
  if (!TNameServers::Available(skip_)) return;
  servers_ = new TNameServers;
  servers_->Started(skip_);
}

void TNameServerSuite::StopServers() {
  // Deleting the servers stops all three through the destructor. Resetting to null makes a second
  // call delete nothing.
  delete servers_;
  servers_ = nullptr;
}
