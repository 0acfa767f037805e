/*
 * Probes every hop up to a target in repeated rounds and turns each probe's fate into per-hop
 * statistics, then lays those out as text, CSV or JSON. Run drives everything on one thread: it
 * expires overdue probes, sends a round when one is due, receives answers for a bounded wait,
 * gives the window its turn and tells the view. SendRound records each probe twice, in waiting_
 * keyed by sequence number and in sentOrder_ by deadline. Answer or Expire later removes it and
 * feeds its hop's TMonitorHop a reply or a loss. An echo or unreachable answer fixes pathEnd_,
 * which shortens later rounds and the rows the reports show.
 */
#include "RouteMonitor.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "IcmpHelperProtocol.h"
#include "NetAntiFreeze.h"
#include "utFormat.h"

namespace {

using TClock = std::chrono::steady_clock;

// How often the window has its turn and the view is told of changes.
constexpr auto kTurnEvery = std::chrono::milliseconds(50);
constexpr auto kChangeEvery = std::chrono::milliseconds(200);

// Local time with its UTC offset, used for the report's "Start:" line and the JSON "start" field;
// localtime_r fills a local struct, so no shared static buffer is involved.
std::string StartText(std::chrono::system_clock::time_point at) {
  const time_t t = std::chrono::system_clock::to_time_t(at);
  tm local{};
  ::localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

// A CSV field, quoted when it holds a separator, a quote or a line end.
std::string CsvField(const std::string& value) {
  // Quoting doubles each quote inside the field, so a"b becomes "a""b" and a,b becomes "a,b".
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The looked-up name once one is known, else the bare address.
std::string HostLabel(const TMonitorHost& host) {
  return host.name.empty() ? host.address : host.name;
}

}  // namespace

// Out-of-range values are pulled to the nearest bound rather than rejected: an interval of 50
// becomes 100, and a count of -1 becomes 0, which means running until stopped.
TMonitorSettings BoundedMonitorSettings(int intervalMs, int count, int timeoutMs) {
  TMonitorSettings settings;
  settings.intervalMs = std::clamp(intervalMs, 100, 60000);
  settings.count = std::clamp(count, 0, 1000000);
  settings.timeoutMs = std::clamp(timeoutMs, 100, static_cast<int>(kHelperMaxTimeoutMs));
  return settings;
}

// Mean and m2_ follow Welford's update. With replies of 10 then 20 ms: the first gives mean 10 and
// m2 0; the second gives delta 10, mean 15, m2 50, so StDev is sqrt(50/1), about 7.07.
void TMonitorHop::AddReply(double at, double rttMs, const std::string& from) {
  ++received_;
  last_ = rttMs;
  if (received_ == 1) {
    best_ = worst_ = rttMs;
  } else {
    best_ = std::min(best_, rttMs);
    worst_ = std::max(worst_, rttMs);
  }
  const double delta = rttMs - mean_;
  mean_ += delta / static_cast<double>(received_);
  m2_ += delta * (rttMs - mean_);
  // Once kMonitorMaxHostsPerHop addresses are listed, a reply from a new address still counts in
  // the statistics but adds no host.
  const auto host = std::find_if(hosts_.begin(), hosts_.end(),
                                 [&](const TMonitorHost& h) { return h.address == from; });
  if (host != hosts_.end())
    ++host->replies;
  else if (hosts_.size() < kMonitorMaxHostsPerHop)
    hosts_.push_back({from, "", 1});
  Keep(at, rttMs);
}

void TMonitorHop::AddLoss(double at) {
  ++lost_;
  Keep(at, -1);
}

// History is pruned both by count and by age, measured against the newest sample's send time.
void TMonitorHop::Keep(double at, double rttMs) {
  history_.push_back({at, rttMs});
  while (history_.size() > kMonitorMaxHistory ||
         (!history_.empty() && history_.front().at < at - kMonitorHistorySeconds))
    history_.pop_front();
}

// Only probes that are over count, so probes in flight do not lower the figure: 7 received and 3
// lost give 30%.
double TMonitorHop::LossPercent() const {
  const uint64_t over = received_ + lost_;
  return over == 0 ? 0 : 100.0 * static_cast<double>(lost_) / static_cast<double>(over);
}

double TMonitorHop::StDev() const {
  return received_ < 2 ? 0 : std::sqrt(m2_ / static_cast<double>(received_ - 1));
}

std::string TMonitorHop::HostText() const {
  std::string text = hosts_.empty() ? "???" : HostLabel(hosts_.front());
  if (!mark_.empty()) text += " " + mark_;
  return text;
}

// ICMPv4 and ICMPv6 number their codes differently; code 1, for example, is a host mark in IPv4
// but an administrative prohibition in IPv6. ICMPv4 codes 9, 10 and 13 are all prohibitions.
std::string UnreachableMark(bool icmp6, uint8_t code) {
  if (icmp6) {
    switch (code) {
      case 0: return "!N";  // no route
      case 1: return "!A";  // administratively prohibited
      case 3: return "!H";  // address unreachable
      case 4: return "!P";  // port unreachable
      default: return "!X";
    }
  }
  switch (code) {
    case 0: return "!N";
    case 1: return "!H";
    case 2: return "!P";
    case 9:
    case 10:
    case 13: return "!A";
    default: return "!X";
  }
}

TRouteMonitor::TRouteMonitor(TIcmpProbes& probes, const TSocketAddress& target,
                             TMonitorSettings settings)
    : probes_(probes), target_(target), targetText_(target.Text()), settings_(settings) {
  // Clamping to 1..kMonitorMaxHops keeps hop-1 a valid index into hops_, where hops_[i] is hop
  // i+1.
  settings_.maxHops = std::clamp(settings_.maxHops, 1, kMonitorMaxHops);
  for (int hop = 1; hop <= settings_.maxHops; ++hop) hops_.emplace_back(hop);
  start_ = TClock::now();
  started_ = std::chrono::system_clock::now();
}

// Example: hops 1 to 3 answered and the path end is unknown; after a round this shows 4 rows, and
// before any round it shows 0.
size_t TRouteMonitor::ShownHops() const {
  if (pathEnd_ > 0) return static_cast<size_t>(pathEnd_);
  size_t answered = 0;
  for (size_t i = 0; i < hops_.size(); ++i)
    if (!hops_[i].Hosts().empty()) answered = i + 1;
  // The silence beyond the last hop that answered is shown by one row.
  if (rounds_ == 0) return answered;
  return std::min(answered + 1, hops_.size());
}

double TRouteMonitor::Seconds() const {
  return std::chrono::duration<double>(TClock::now() - start_).count();
}

void TRouteMonitor::Run(const std::function<void()>& onChange) {
  probes_.Open();
  // The clocks restart here, so sample times count from Run rather than from construction.
  start_ = TClock::now();
  started_ = std::chrono::system_clock::now();
  const auto interval = std::chrono::milliseconds(settings_.intervalMs);
  auto nextRound = start_;
  auto lastTurn = start_;
  auto lastChange = start_;
  const auto sink = [this](const TIcmpAnswer& answer) { Answer(answer); };
  // Names are taken in before onChange, so the view sees any that have arrived.
  const auto tell = [&] {
    LookUpNames();
    if (onChange) onChange();
  };
  try {
    for (;;) {
      auto now = TClock::now();
      Expire(now);
      const bool more = settings_.count == 0 || rounds_ < settings_.count;
      if (more && now >= nextRound) {
        SendRound();
        nextRound += interval;
        // A round that came late (a long turn of the window) does not
        // bring a burst of rounds after it.
        if (nextRound < now) nextRound = now + interval;
      }
      // The loop ends only when every round is sent and each probe has been answered, expired or
      // dropped at the path's end.
      if (!more && waiting_.empty()) break;
      auto until = now + kTurnEvery;
      if (more) until = std::min(until, nextRound);
      if (!sentOrder_.empty()) until = std::min(until, sentOrder_.front().deadline);
      // Rounding up avoids a zero wait just before a deadline; 0.4 ms left becomes 1 ms, so the
      // loop does not spin.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
      probes_.Receive(static_cast<int>(std::max<int64_t>(wait, 0)), sink);
      now = TClock::now();
      if (now - lastTurn >= kTurnEvery) {
        lastTurn = now;
        ProcessPendingMessages();
      }
      if (now - lastChange >= kChangeEvery) {
        lastChange = now;
        tell();
      }
    }
  } catch (const EIdAbandoned&) {
    // Stopped, or the window closed: what was gathered stays.
    tell();
    // The stop still reaches the caller, after the view has seen the final state.
    throw;
  }
  tell();
}

void TRouteMonitor::SendRound() {
  // Once the path end is known, only hops up to it are probed.
  const int last = pathEnd_ > 0 ? pathEnd_ : settings_.maxHops;
  const double at = Seconds();
  // Every probe of a round shares one deadline and timeoutMs does not change, so sentOrder_ stays
  // sorted by deadline.
  const auto deadline = TClock::now() + std::chrono::milliseconds(settings_.timeoutMs);
  for (int hop = 1; hop <= last; ++hop) {
    // A sequence number not waited for (they wrap after 65535 probes).
    do {
      ++nextSeq_;
    } while (nextSeq_ == 0 || waiting_.count(nextSeq_) != 0);
    const uint16_t seq = nextSeq_;
    TMonitorHop& row = hops_[static_cast<size_t>(hop - 1)];
    try {
      probes_.Send(target_, seq, hop, settings_.timeoutMs);
    } catch (const std::exception&) {
      // The first probe says whether the target can be probed at all (no
      // route, no socket); later a probe the system refuses to send (a
      // full buffer, a route that went away) is a lost one.
      if (rounds_ == 0 && hop == 1) throw;
      // The probe counts as sent and lost, so Sent stays equal to received + lost + in flight.
      row.AddSent();
      row.AddLoss(at);
      continue;
    }
    waiting_[seq] = {hop, at, deadline};
    sentOrder_.push_back({seq, deadline});
    row.AddSent();
  }
  ++rounds_;
}

void TRouteMonitor::Answer(const TIcmpAnswer& answer) {
  const auto it = waiting_.find(answer.seq);
  // Answers to expired, forgotten or unknown numbers land here and are ignored.
  if (it == waiting_.end()) return;
  const TProbe probe = it->second;
  waiting_.erase(it);
  // The probe is already removed, but replies from beyond the path end add nothing to the
  // statistics.
  if (pathEnd_ > 0 && probe.hop > pathEnd_) return;
  TMonitorHop& hop = hops_[static_cast<size_t>(probe.hop - 1)];
  hop.AddReply(probe.sentAt, answer.rttMs, answer.from);
  if (answer.kind == TIcmpAnswerKind::akEcho) {
    EndPathAt(probe.hop);
  } else if (answer.kind == TIcmpAnswerKind::akUnreachable) {
    hop.SetMark(UnreachableMark(probes_.Family() == AF_INET6, answer.code));
    EndPathAt(probe.hop);
  }
}

void TRouteMonitor::Expire(TClock::time_point now) {
  // Because sentOrder_ is sorted by deadline, the loop stops at the first probe that is not yet
  // due.
  while (!sentOrder_.empty() && sentOrder_.front().deadline <= now) {
    const TSent sent = sentOrder_.front();
    sentOrder_.pop_front();
    const auto it = waiting_.find(sent.seq);
    // Answered already, or the number was taken again by a later probe.
    if (it == waiting_.end() || it->second.deadline != sent.deadline) continue;
    const TProbe probe = it->second;
    waiting_.erase(it);
    probes_.Forget(sent.seq);
    if (pathEnd_ > 0 && probe.hop > pathEnd_) continue;
    hops_[static_cast<size_t>(probe.hop - 1)].AddLoss(probe.sentAt);
  }
}

void TRouteMonitor::EndPathAt(int hop) {
  // The end only moves nearer. With pathEnd_ at 8, hop 7 lowers it to 7, while hop 9 leaves it at
  // 8.
  if (pathEnd_ > 0 && pathEnd_ <= hop) return;
  pathEnd_ = hop;
  // Probes beyond the end are no longer waited for.
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->second.hop > pathEnd_) {
      probes_.Forget(it->first);
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
}

bool TRouteMonitor::LookUpNames() {
  if (!settings_.resolveNames) return true;
  bool all = true;
  // Only shown hops are looked up. A host is marked looked once Name returns true, and the result
  // stays false while any look-up is pending.
  for (size_t i = 0, shown = ShownHops(); i < shown; ++i)
    for (TMonitorHost& host : hops_[i].Hosts()) {
      if (!host.looked) host.looked = names_.Name(host.address, host.name);
      all = all && host.looked;
    }
  return all;
}

std::string MonitorReportText(const TRouteMonitor& monitor, const std::string& localHost) {
  const auto& hops = monitor.Hops();
  // The host column is at least 25 characters wide and grows to fit the longest label.
  size_t width = 25;
  for (size_t i = 0, shown = monitor.ShownHops(); i < shown; ++i) {
    width = std::max(width, hops[i].HostText().size());
    for (const TMonitorHost& host : hops[i].Hosts()) width = std::max(width, HostLabel(host).size());
  }
  char line[512];
  std::string text = "Start: " + StartText(monitor.Started()) + "\n";
  std::snprintf(line, sizeof line, "HOST: %-*s %6s %5s %7s %7s %7s %7s %7s\n",
                static_cast<int>(width + 2), localHost.substr(0, 200).c_str(), "Loss%", "Snt",
                "Last", "Avg", "Best", "Wrst", "StDev");
  text += line;
  for (size_t i = 0, shown = monitor.ShownHops(); i < shown; ++i) {
    const TMonitorHop& hop = hops[i];
    std::snprintf(line, sizeof line, "%3d.|-- %-*s %5.1f%% %5llu %7.2f %7.2f %7.2f %7.2f %7.2f\n",
                  hop.Hop(), static_cast<int>(width), hop.HostText().substr(0, 300).c_str(),
                  hop.LossPercent(), static_cast<unsigned long long>(hop.Sent()), hop.Last(),
                  hop.Mean(), hop.Best(), hop.Worst(), hop.StDev());
    text += line;
    for (size_t h = 1; h < hop.Hosts().size(); ++h)
      text += "    |  `|-- " + HostLabel(hop.Hosts()[h]) + "\n";
  }
  return text;
}

std::string MonitorReportCsv(const TRouteMonitor& monitor) {
  std::string text = "Hop,Host,Addresses,Mark,Loss%,Snt,Last,Avg,Best,Wrst,StDev\n";
  const auto& hops = monitor.Hops();
  for (size_t i = 0, shown = monitor.ShownHops(); i < shown; ++i) {
    const TMonitorHop& hop = hops[i];
    std::string addresses;
    for (const TMonitorHost& host : hop.Hosts())
      addresses += (addresses.empty() ? "" : " ") + host.address;
    text += std::to_string(hop.Hop()) + "," +
            CsvField(hop.Hosts().empty() ? "???" : HostLabel(hop.Hosts().front())) + "," +
            CsvField(addresses) + "," + hop.Mark() + "," + FixedText(hop.LossPercent(), 1) + "," +
            std::to_string(hop.Sent()) + "," + FixedText(hop.Last(), 2) + "," +
            FixedText(hop.Mean(), 2) + "," + FixedText(hop.Best(), 2) + "," + FixedText(hop.Worst(), 2) +
            "," + FixedText(hop.StDev(), 2) + "\n";
  }
  return text;
}

std::string MonitorReportJson(const TRouteMonitor& monitor) {
  using nlohmann::json;
  json hops = json::array();
  const auto& all = monitor.Hops();
  for (size_t i = 0, shown = monitor.ShownHops(); i < shown; ++i) {
    const TMonitorHop& hop = all[i];
    json hosts = json::array();
    for (const TMonitorHost& host : hop.Hosts())
      hosts.push_back({{"address", host.address}, {"name", host.name}, {"replies", host.replies}});
    hops.push_back({{"hop", hop.Hop()},
                    {"hosts", hosts},
                    {"mark", hop.Mark()},
                    {"loss", hop.LossPercent()},
                    {"sent", hop.Sent()},
                    {"received", hop.Received()},
                    {"lost", hop.Lost()},
                    {"last", hop.Last()},
                    {"avg", hop.Mean()},
                    {"best", hop.Best()},
                    {"worst", hop.Worst()},
                    {"stdev", hop.StDev()}});
  }
  const json report = {{"target", monitor.Target().Text()},
                       {"start", StartText(monitor.Started())},
                       {"rounds", monitor.Rounds()},
                       {"interval_ms", monitor.Settings().intervalMs},
                       {"hops", hops}};
  // Texts from the network (host names) may hold bytes that are no UTF-8.
  return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
