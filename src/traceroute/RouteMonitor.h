// The route monitor: every hop up to a target probed again and again, one
// round of probes (a time-to-live of 1, 2, ... all in flight at once) per
// interval, with loss and round-trip statistics per hop, as mtr shows them.
// It runs on the calling (window) thread: its waits are short, and the
// window has its turn at least every 50 ms.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "IcmpProbes.h"
#include "NetSocket.h"

inline constexpr int kMonitorMaxHops = 30;
// The addresses one hop lists (routers that balance the load answer from
// several).
inline constexpr size_t kMonitorMaxHostsPerHop = 16;
// What a hop keeps for the chart: the last 10 minutes, at most this many
// probes.
inline constexpr double kMonitorHistorySeconds = 600;
inline constexpr size_t kMonitorMaxHistory = 6000;

struct TMonitorSettings {
  // Between two rounds, 100 ms to 60 s.
  int intervalMs = 1000;
  // Rounds to run; 0: until stopped.
  int count = 0;
  int maxHops = kMonitorMaxHops;
  // How long a probe is waited for before it counts as lost.
  int timeoutMs = 2000;
  // Look up the host names of the hops.
  bool resolveNames = true;
};

// The settings as the configuration gives them, each brought into its
// bounds.
TMonitorSettings BoundedMonitorSettings(int intervalMs, int count, int timeoutMs);

// One probe's outcome for the chart: when it was sent (seconds since the
// monitor started) and its round trip, or a negative time for a loss.
struct TMonitorSample {
  double at = 0;
  double rttMs = 0;
};

struct TMonitorHost {
  std::string address;
  std::string name;  // "" until (or unless) a name is known
  uint64_t replies = 0;
  bool looked = false;  // the name's look-up has ended
};

class TMonitorHop {
 public:
  explicit TMonitorHop(int hop = 0) : hop_(hop) {}

  void AddReply(double at, double rttMs, const std::string& from);
  void AddLoss(double at);
  void AddSent() { ++sent_; }
  // An unreachable answer's mark: "!N" net, "!H" host, "!P" protocol, "!A"
  // administratively prohibited, "!X" any other code.
  void SetMark(std::string mark) { mark_ = std::move(mark); }

  int Hop() const { return hop_; }
  const std::vector<TMonitorHost>& Hosts() const { return hosts_; }
  std::vector<TMonitorHost>& Hosts() { return hosts_; }
  const std::string& Mark() const { return mark_; }
  uint64_t Sent() const { return sent_; }
  uint64_t Received() const { return received_; }
  // Probes whose time-out has passed without an answer; probes in flight
  // are neither received nor lost.
  uint64_t Lost() const { return lost_; }
  // Lost among the probes that are over, in percent.
  double LossPercent() const;
  double Last() const { return last_; }
  double Best() const { return best_; }
  double Worst() const { return worst_; }
  // Mean and sample standard deviation, by Welford's method.
  double Mean() const { return mean_; }
  double StDev() const;
  const std::deque<TMonitorSample>& History() const { return history_; }
  // "???" for a hop that never answered, else the first host's name or
  // address, with the mark.
  std::string HostText() const;

 private:
  void Keep(double at, double rttMs);
  int hop_;
  std::vector<TMonitorHost> hosts_;
  std::string mark_;
  uint64_t sent_ = 0, received_ = 0, lost_ = 0;
  double last_ = 0, best_ = 0, worst_ = 0, mean_ = 0, m2_ = 0;
  std::deque<TMonitorSample> history_;
};

// The mark of an unreachable answer's code (ICMPv6 codes when icmp6).
std::string UnreachableMark(bool icmp6, uint8_t code);

class TRouteMonitor {
 public:
  TRouteMonitor(TIcmpProbes& probes, const TSocketAddress& target, TMonitorSettings settings);

  // Probes until the rounds of the settings are done and their answers are
  // in or timed out; a wait that raises (Stop, the window closing) ends it,
  // with what was gathered kept. onChange runs at most every 200 ms while
  // it runs, and once at its end.
  void Run(const std::function<void()>& onChange);

  // The hops of the path: up to the target, the hop that answered
  // unreachable, or the last probed.
  const std::vector<TMonitorHop>& Hops() const { return hops_; }
  // How many of Hops() to show: up to the end of the path once known;
  // before that, up to the last hop that answered and one row for the
  // silence beyond it.
  size_t ShownHops() const;
  int Rounds() const { return rounds_; }
  const TSocketAddress& Target() const { return target_; }
  const TMonitorSettings& Settings() const { return settings_; }
  // When the monitor started (for the reports).
  std::chrono::system_clock::time_point Started() const { return started_; }
  TIcmpSocketKind SocketKind() const { return probes_.Kind(); }
  // Takes the host names that have come and starts the look-ups of new
  // addresses; true when no look-up is left.
  bool LookUpNames();

 private:
  struct TProbe {
    int hop = 0;
    double sentAt = 0;
    std::chrono::steady_clock::time_point deadline;
  };
  void SendRound();
  void Answer(const TIcmpAnswer& answer);
  void Expire(std::chrono::steady_clock::time_point now);
  // The path ends at hop (the target's, or an unreachable answer's).
  void EndPathAt(int hop);
  double Seconds() const;

  TIcmpProbes& probes_;
  TSocketAddress target_;
  std::string targetText_;
  TMonitorSettings settings_;
  std::vector<TMonitorHop> hops_;
  // The hop the path ends at once known; 0 while it is not.
  int pathEnd_ = 0;
  int rounds_ = 0;
  uint16_t nextSeq_ = 1;
  std::unordered_map<uint16_t, TProbe> waiting_;
  // The probes in the order they were sent, so their deadlines in order.
  struct TSent {
    uint16_t seq;
    std::chrono::steady_clock::time_point deadline;
  };
  std::deque<TSent> sentOrder_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::system_clock::time_point started_;
  TReverseLookups names_;
};

// The result as mtr --report lays it out: a "Start:" line, a header line,
// and one line per hop ("  1.|-- host  Loss% Snt Last Avg Best Wrst StDev"),
// further addresses of a hop on lines of their own below it.
std::string MonitorReportText(const TRouteMonitor& monitor, const std::string& localHost);
// One line per hop with a header line; fields that need it are quoted.
std::string MonitorReportCsv(const TRouteMonitor& monitor);
std::string MonitorReportJson(const TRouteMonitor& monitor);
