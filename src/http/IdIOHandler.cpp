/*
 * Plain TCP transport over the socket layer: Open clears the last measurements, connects, and
 * copies the socket's resolve and connect times.
 */
#include "IdIOHandler.h"

#include "utStrings.h"

bool TIdIOHandlerStack::SupportsProtocol(std::string_view protocol) const {
  // Plain TCP carries no TLS.
  return !SameText(protocol, "https");
}

void TIdIOHandlerStack::Open(const std::string&, const std::string& address, int port,
                             int connectTimeoutMs) {
  info_ = TIdConnectionInfo();
  socket_.Host = address;
  socket_.Port = port;
  socket_.ConnectTimeout = connectTimeoutMs;
  socket_.Connect();
  info_.Resolved = socket_.ResolvedAt;
  info_.Connected = info_.Secured = socket_.ConnectedAt;
}

size_t TIdIOHandlerStack::Read(char* buffer, size_t size, int timeoutMs) {
  // The time-out is set on the socket before every read, so each call's own value applies.
  socket_.ReadTimeout = timeoutMs;
  return socket_.ReadSome(buffer, size);
}
