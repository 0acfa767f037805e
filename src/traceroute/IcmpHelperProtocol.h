// The line protocol between the program and corvina-icmp-helper, the small
// program that alone holds the capability CAP_NET_RAW. The helper sends the
// echo requests itself and answers with what came back; no socket and no
// other descriptor ever leaves it. Header only, so that the helper links
// nothing but the C library.
//
// The helper starts by writing "READY" (or "ERROR - <text>" and ending when
// it cannot open its socket). Then each line it reads (at most
// kHelperMaxLine bytes) is one request:
//   PROBE <seq> <address> <ttl> <size> <timeout-ms>
//     seq 0..65535, the echo request's sequence number, not used by another
//     probe that waits; address an IPv4 address in dotted form or an IPv6
//     address (probed with ICMPv6); ttl (the hop limit) 1..255; size the
//     echo request's bytes, its 8-byte header included,
//     kHelperMinSize..kHelperMaxSize; timeout 1..kHelperMaxTimeoutMs
//     milliseconds.
// and each request gets exactly one answer, in the order the answers come:
//   REPLY <seq> <type> <code> <source> <ttl> <rtt-us> <datagram>
//     an echo reply, time exceeded or unreachable message that answers the
//     probe: its ICMP (ICMPv6) type and code, the address it came from,
//     the time to live (hop limit) it arrived with, the round trip in
//     microseconds, and in hexadecimal what was received (at most
//     kHelperMaxDatagram bytes): the whole IPv4 datagram, or for IPv6 the
//     ICMPv6 message (a raw IPv6 socket is handed no IP header);
//   TIMEOUT <seq>
//   ERROR <seq or -> <text>
//     a request that is malformed or out of bounds, or one the helper
//     cannot send; nothing is sent for it.
// The helper ends when its input ends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

inline constexpr size_t kHelperMaxLine = 128;
inline constexpr unsigned kHelperMinSize = 8;
inline constexpr unsigned kHelperMaxSize = 1024;
inline constexpr unsigned kHelperMaxTimeoutMs = 60000;
inline constexpr size_t kHelperMaxDatagram = 1024;
// Requests that may wait for their answers at one time (a route monitor
// keeps every hop of many rounds in flight).
inline constexpr size_t kHelperMaxPending = 8192;

// The ICMP messages an echo request can be answered with.
inline constexpr uint8_t kIcmpEchoReply = 0, kIcmpUnreachable = 3, kIcmpEchoRequest = 8,
                         kIcmpTimeExceeded = 11;
// The same for ICMPv6.
inline constexpr uint8_t kIcmp6Unreachable = 1, kIcmp6TimeExceeded = 3, kIcmp6EchoRequest = 128,
                         kIcmp6EchoReply = 129;

struct TProbeRequest {
  unsigned seq = 0;
  // AF_INET (address) or AF_INET6 (address6).
  int family = AF_INET;
  in_addr address{};
  in6_addr address6{};
  unsigned ttl = 0;
  unsigned size = 0;
  unsigned timeoutMs = 0;
};

// A decimal number of at most 9 digits within min..max; false otherwise.
inline bool ParseHelperNumber(std::string_view text, unsigned min, unsigned max, unsigned& value) {
  if (text.empty() || text.size() > 9) return false;
  unsigned v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v < min || v > max) return false;
  value = v;
  return true;
}

// Reads a request line (without its line end). False with why set, and seq
// when it could be read, for anything else.
inline bool ParseProbeRequest(std::string_view line, TProbeRequest& request, std::string& why,
                              bool& haveSeq) {
  std::string_view fields[7];
  size_t count = 0;
  while (!line.empty() && count < 7) {
    const size_t blank = line.find(' ');
    fields[count++] = line.substr(0, blank);
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  }
  haveSeq = false;
  if (count < 1 || fields[0] != "PROBE") return why = "unknown request", false;
  if (count < 2 || !ParseHelperNumber(fields[1], 0, 65535, request.seq))
    return why = "bad sequence number", false;
  haveSeq = true;
  if (count != 6 || !line.empty()) return why = "a probe has five fields", false;
  const std::string address(fields[2]);
  if (inet_pton(AF_INET, address.c_str(), &request.address) == 1)
    request.family = AF_INET;
  else if (address.size() <= INET6_ADDRSTRLEN &&
           inet_pton(AF_INET6, address.c_str(), &request.address6) == 1)
    request.family = AF_INET6;
  else
    return why = "not an IP address", false;
  if (!ParseHelperNumber(fields[3], 1, 255, request.ttl)) return why = "TTL out of 1..255", false;
  if (!ParseHelperNumber(fields[4], kHelperMinSize, kHelperMaxSize, request.size))
    return why = "size out of bounds", false;
  if (!ParseHelperNumber(fields[5], 1, kHelperMaxTimeoutMs, request.timeoutMs))
    return why = "time-out out of bounds", false;
  return true;
}

inline std::string FormatProbeRequest(const TProbeRequest& r) {
  char address[INET6_ADDRSTRLEN] = {};
  if (r.family == AF_INET6)
    inet_ntop(AF_INET6, &r.address6, address, sizeof address);
  else
    inet_ntop(AF_INET, &r.address, address, sizeof address);
  return "PROBE " + std::to_string(r.seq) + " " + address + " " + std::to_string(r.ttl) + " " +
         std::to_string(r.size) + " " + std::to_string(r.timeoutMs) + "\n";
}

// The Internet checksum (RFC 1071) in the byte order it is stored in.
inline uint16_t IcmpChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint16_t word;
    std::memcpy(&word, data + i, 2);
    sum += word;
  }
  if (size % 2) sum += data[size - 1];
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<uint16_t>(~sum);
}

// The echo request the program sends: type 8 (128 for ICMPv6), code 0, the
// identifier and sequence (little-endian, as the program has always written
// them), the sending time in milliseconds at byte 8, and from byte 20 on the
// payload given, then 0x45 to the end. The checksum of an ICMPv6 request
// covers the IPv6 addresses too: the kernel fills it in.
inline void BuildEchoRequest(uint8_t* out, size_t size, uint16_t identifier, uint16_t seq,
                             uint32_t milliseconds, std::string_view payload = {},
                             bool icmp6 = false) {
  std::memset(out, 0, size);
  out[0] = icmp6 ? kIcmp6EchoRequest : kIcmpEchoRequest;
  out[4] = static_cast<uint8_t>(identifier);
  out[5] = static_cast<uint8_t>(identifier >> 8);
  out[6] = static_cast<uint8_t>(seq);
  out[7] = static_cast<uint8_t>(seq >> 8);
  for (size_t i = 0; i < 4 && 8 + i < size; ++i)
    out[8 + i] = static_cast<uint8_t>(milliseconds >> (8 * i));
  if (size > 20) {
    const size_t copied = std::min(payload.size(), size - 20);
    std::memcpy(out + 20, payload.data(), copied);
    std::memset(out + 20 + copied, 0x45, size - 20 - copied);
  }
  if (icmp6) return;
  const uint16_t sum = IcmpChecksum(out, size);
  std::memcpy(out + 2, &sum, 2);
}

inline std::string ToHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[data[i] >> 4];
    hex += kDigits[data[i] & 15];
  }
  return hex;
}

// The bytes of a hexadecimal text into out (at most capacity); false for a
// text of odd length, a character that is no digit, or too many bytes.
inline bool FromHex(std::string_view hex, uint8_t* out, size_t capacity, size_t& size) {
  if (hex.size() % 2 || hex.size() / 2 > capacity) return false;
  const auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out[i / 2] = static_cast<uint8_t>(high * 16 + low);
  }
  size = hex.size() / 2;
  return true;
}
