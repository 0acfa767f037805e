// One DNS message sent to a server and its answer read, over UDP or TCP.
// Every wait is sliced (the window has its turns, Stop ends it), every read
// is bounded: an answer is at most 65535 bytes, as its length field allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NetSocket.h"

using TDnsWire = std::vector<uint8_t>;

// The most bytes a UDP answer is asked to have (EDNS), as dig asks.
inline constexpr uint16_t kDnsUdpSize = 1232;

// Sends query to server over UDP and waits at most timeoutMs for an answer
// with the query's ID from that server; returns it, or an empty message on
// a time-out. Raises a socket error when the query cannot be sent.
TDnsWire DnsExchangeUdp(const TSocketAddress& server, const TDnsWire& query, int timeoutMs);
// The same over TCP (the length before each message); the connection and
// the whole answer within timeoutMs. Returns an empty message on a
// time-out; raises a socket error when the server cannot be reached or
// closes early.
TDnsWire DnsExchangeTcp(const TSocketAddress& server, const TDnsWire& query, int timeoutMs);
