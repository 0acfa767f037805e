// Real name servers on loopback for the DNS tests and benchmarks: nsd
// serving a root zone on 127.0.0.1 and the zone corvina.test (signed with
// ldns-signzone) and a reverse zone on 127.0.0.2, both on one port, and
// unbound on 127.0.0.1 (and ::1 where the machine has IPv6) resolving
// corvina.test through them. Each ends with
// the object.
//
// The root delegates corvina.test to ns1.corvina.test (127.0.0.2), with
// its DS record. corvina.test holds: www (A 192.0.2.10, AAAA 2001:db8::10),
// alias -> alias2 -> www (CNAME chain), MX 10 mail, TXT, big (a TXT of 2,000
// bytes that does not fit UDP), _sip._tcp SRV, CAA, HTTPS, bücher
// (xn--bcher-kva, A 192.0.2.77), a delegation sub (to 127.0.0.2 itself),
// and loop, delegated to 127.0.0.1 (the root's server), which refers back:
// a referral loop. 10.2.0.192.in-addr.arpa is PTR www.corvina.test.
// broken.test is configured with a zone file nsd cannot load (SERVFAIL);
// any other name is REFUSED by nsd.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

#include <vector>

#include "TempFolder.h"

class TNameServers {
 public:
  // False (with why) when nsd, unbound, ldns-signzone or dig is missing.
  static bool Available(std::string& why);

  TNameServers();
  ~TNameServers();
  TNameServers(const TNameServers&) = delete;
  TNameServers& operator=(const TNameServers&) = delete;

  // False (with why) when a server did not start.
  bool Started(std::string& why) const {
    why = failure_;
    return failure_.empty();
  }
  // The port of both nsd servers, and unbound's.
  int AuthorityPort() const { return authorityPort_; }
  int ResolverPort() const { return resolverPort_; }
  // "127.0.0.2#port" and the like, for the server field and for dig.
  std::string Authority() const;
  std::string Root() const;
  std::string Resolver() const;

 private:
  bool StartAndWait(const std::vector<std::string>& args, pid_t& pid, const std::string& server,
                    const std::string& name);
  TTempFolder dir_;
  int authorityPort_ = 0, resolverPort_ = 0;
  pid_t rootPid_ = -1, authorityPid_ = -1, resolverPid_ = -1;
  std::string failure_;
};

// Runs dig with the arguments and returns what it printed.
std::string Dig(const std::string& args);

// A test suite with the name servers, started once for the suite
// (StartServers in SetUpTestSuite, StopServers in TearDownTestSuite); where
// they cannot run, skip_ says why and the tests skip.
class TNameServerSuite : public ::testing::Test {
 protected:
  static void StartServers();
  static void StopServers();
  static inline TNameServers* servers_ = nullptr;
  static inline std::string skip_;
};
