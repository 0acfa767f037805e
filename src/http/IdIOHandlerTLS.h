// The transport for http and https: plain TCP for http, TLS (OpenSSL 3,
// TLS 1.2 and 1.3) for https, with the server's name sent (SNI) and its
// certificate and name checked against the system's trust store and an
// extra CA file. A chain the system does not trust ends the connection
// before anything is sent, and is kept in Info() so that it can be shown.
// Every wait (handshake, reads, writes) is a sliced wait of the socket
// layer: the window runs, and closing it or Stop ends the wait.
#pragma once

#include <memory>

#include "IdIOHandler.h"
#include "NetErrors.h"

// A certificate chain the system does not trust for the host asked.
class EIdCertificateNotTrusted : public EIdException {
 public:
  explicit EIdCertificateNotTrusted(const std::string& reason)
      : EIdException("The server's certificate is not trusted: " + reason) {}
};

// A TLS handshake that failed, took too long or brought an oversized chain.
class EIdTLSError : public EIdException {
 public:
  using EIdException::EIdException;
};

// How long a handshake may take.
inline constexpr int kTLSHandshakeTimeout = 30000;

class TIdIOHandlerTLS : public TIdIOHandlerStack {
 public:
  TIdIOHandlerTLS();
  ~TIdIOHandlerTLS() override;

  // A file of CA certificates (PEM) trusted beside the system's store, for
  // private CAs; empty: the system's store only.
  std::string CaFile;
  int HandshakeTimeout = kTLSHandshakeTimeout;

  bool SupportsProtocol(std::string_view protocol) const override;
  void Open(const std::string& protocol, const std::string& address, int port,
            int connectTimeoutMs) override;
  void Close() override;
  bool PeerGone() override;
  void Write(std::string_view data) override;
  size_t Read(char* buffer, size_t size, int timeoutMs) override;

 private:
  void Handshake(const std::string& address);
  std::shared_ptr<void> ctx_;  // SSL_CTX, shared by the handlers of one CA file
  void* ssl_ = nullptr;        // SSL, while a TLS connection is open
};
