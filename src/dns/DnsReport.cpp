/*
 * Turns a look-up's result into dig-style text. A first line echoes the question and its options
 * as a command line, and each response then gets its own block: one line when it failed, or else
 * its header, its question, the record sections that have records, and a footer with time, server
 * and size. RecordLine and AppendSection build the sections by filtering the single records vector
 * by section, so the responses' records need no sorting.
 */
#include "DnsReport.h"

#include "utFormat.h"

namespace {

std::string RecordLine(const TDnsRecord& r) {
  return r.name + "\t" + std::to_string(r.ttl) + "\t" + r.cls + "\t" + r.type + "\t" + r.data + "\n";
}

// Scans all the records for the given section and writes the heading only when at least one
// matches, so an empty authority section leaves no title.
void AppendSection(std::string& text, const TDnsResponse& r, TDnsSection section,
                   const char* title) {
  std::string lines;
  for (const TDnsRecord& record : r.records)
    if (record.section == section) lines += RecordLine(record);
  if (!lines.empty()) text += std::string("\n;; ") + title + " SECTION:\n" + lines;
}

}  // namespace

std::string DnsResultText(const TDnsResult& result) {
  const TDnsOptions& o = result.options;
  // Options appear only where they leave the plain case: "@server" only for a chosen server,
  // "+norecurse" only when recursion is off.
  std::string text = "; <<>> Corvina <<>> " + (o.server.empty() ? "" : "@" + o.server + " ") +
                     result.ascii + " " + o.type + (o.recursion ? "" : " +norecurse") +
                     (o.tcp ? " +tcp" : "") + (o.dnssec ? " +dnssec" : "") +
                     (o.trace ? " +trace" : "") + "\n";
  // The international form gets a line of its own only when it differs from the ASCII name.
  if (result.unicode != result.ascii) text += "; (" + result.unicode + ")\n";
  for (const TDnsResponse& r : result.responses) {
    text += "\n";
    if (!r.step.empty()) text += ";; Servers of " + r.step + "\n";
    // A failed response has no header or records, so each kind of failure writes one line naming
    // the server or servers and moves on to the next response.
    if (r.failure == TDnsFailure::dfTimeOut) {
      text += ";; connection timed out; no servers could be reached (" + r.server + ")\n";
      continue;
    }
    if (r.failure == TDnsFailure::dfNetwork) {
      text += ";; communications error to " + r.server + ": " + r.detail + "\n";
      continue;
    }
    if (r.failure == TDnsFailure::dfUnreadable) {
      text += ";; Got bad packet from " + r.server + ": " + r.detail + "\n";
      continue;
    }
    text += ";; ->>HEADER<<- opcode: QUERY, status: " + r.rcode + ", id: " + std::to_string(r.id) +
            "\n;; flags: " + r.flags + "; QUERY: " + std::to_string(r.questions) +
            ", ANSWER: " + std::to_string(r.answers) +
            ", AUTHORITY: " + std::to_string(r.authorities) +
            ", ADDITIONAL: " + std::to_string(r.additionals) + "\n";
    text += "\n;; QUESTION SECTION:\n;" + r.qname + "\t\tIN\t" + r.qtype + "\n";
    AppendSection(text, r, TDnsSection::dsAnswer, "ANSWER");
    AppendSection(text, r, TDnsSection::dsAuthority, "AUTHORITY");
    AppendSection(text, r, TDnsSection::dsAdditional, "ADDITIONAL");
    text += "\n;; Query time: " + FixedText(r.rttMs, 2) + " msec\n;; SERVER: " + r.server + " (" +
            (r.overTcp ? "TCP" : "UDP") + ")\n;; MSG SIZE  rcvd: " + std::to_string(r.size) + "\n";
  }
  // traceEnd is non-empty only when a trace stopped without an answer, so a plain look-up's text
  // ends after its last response.
  if (!result.traceEnd.empty()) text += "\n;; " + result.traceEnd + "\n";
  return text;
}
