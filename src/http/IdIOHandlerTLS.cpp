#include "IdIOHandlerTLS.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <map>
#include <mutex>

#include "NetSocket.h"
#include "utStrings.h"

namespace {

SSL_CTX* Ctx(void* p) { return static_cast<SSL_CTX*>(p); }
SSL* Ssl(void* p) { return static_cast<SSL*>(p); }

// The address a certificate must name: an IP address without the zone of
// a scoped IPv6 address, or "" for a host name.
std::string CertifiedAddress(const std::string& address) {
  const std::string bare = address.substr(0, address.find('%'));
  unsigned char bytes[16];
  return inet_pton(AF_INET, bare.c_str(), bytes) == 1 ||
                 inet_pton(AF_INET6, bare.c_str(), bytes) == 1
             ? bare
             : "";
}

// The reason of the last OpenSSL error, in its own words.
std::string OpenSslReason() {
  const unsigned long e = ERR_peek_last_error();
  ERR_clear_error();
  if (e == 0) return "the connection was closed";
  const char* reason = ERR_reason_error_string(e);
  return reason ? reason : "error " + std::to_string(e);
}

int LeftMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// The TLS context of a CA file: the system's trust store (read once, which
// takes some milliseconds) and that file, the client's settings. Made once
// per program and CA file, and shared.
std::shared_ptr<void> ContextFor(const std::string& caFile) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<void>> contexts;
  std::lock_guard lock(mutex);
  if (auto found = contexts.find(caFile); found != contexts.end()) return found->second;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) throw EIdTLSError("TLS cannot be used: " + OpenSslReason());
  std::shared_ptr<void> shared(ctx, [](void* p) { SSL_CTX_free(static_cast<SSL_CTX*>(p)); });
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_default_verify_paths(ctx);
  if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1)
    throw EIdTLSError("The CA file \"" + caFile + "\" cannot be read: " + OpenSslReason());
  // The verification runs in every handshake; its result is looked at once
  // the chain has been received, so that an untrusted chain can still be
  // shown, and nothing is sent over such a connection.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_verify_depth(ctx, static_cast<int>(kMaxCertificateChain));
  SSL_CTX_set_max_cert_list(ctx, static_cast<long>(kMaxCertificateChainBytes));
  static const unsigned char kAlpn[] = "\x08http/1.1";
  SSL_CTX_set_alpn_protos(ctx, kAlpn, sizeof kAlpn - 1);
  // Whole records and more per read from the socket.
  SSL_CTX_set_read_ahead(ctx, 1);
  SSL_CTX_set_default_read_buffer_len(ctx, 64 * 1024);
  contexts.emplace(caFile, shared);
  return shared;
}

}  // namespace

TIdIOHandlerTLS::TIdIOHandlerTLS() = default;

TIdIOHandlerTLS::~TIdIOHandlerTLS() { Close(); }

bool TIdIOHandlerTLS::SupportsProtocol(std::string_view) const { return true; }

void TIdIOHandlerTLS::Open(const std::string& protocol, const std::string& address, int port,
                           int connectTimeoutMs) {
  TIdIOHandlerStack::Open(protocol, address, port, connectTimeoutMs);
  if (!SameText(protocol, "https")) return;
  info_.Tls = true;
  try {
    Handshake(address);
  } catch (...) {
    Close();
    throw;
  }
  info_.Secured = std::chrono::steady_clock::now();
}

void TIdIOHandlerTLS::Handshake(const std::string& address) {
  ctx_ = ContextFor(CaFile);
  SSL* ssl = SSL_new(Ctx(ctx_.get()));
  if (!ssl) throw EIdTLSError("TLS cannot be used: " + OpenSslReason());
  ssl_ = ssl;
  const int fd = socket_.Handle();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  SSL_set_fd(ssl, fd);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (const std::string ip = CertifiedAddress(address); !ip.empty()) {
    X509_VERIFY_PARAM_set1_ip_asc(param, ip.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, address.c_str());
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, address.c_str(), 0);
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(HandshakeTimeout);
  for (;;) {
    ERR_clear_error();
    const int r = SSL_connect(ssl);
    if (r == 1) break;
    const int error = SSL_get_error(ssl, r);
    const bool wantRead = error == SSL_ERROR_WANT_READ, wantWrite = error == SSL_ERROR_WANT_WRITE;
    if (!wantRead && !wantWrite) {
      const unsigned long e = ERR_peek_last_error();
      if (ERR_GET_REASON(e) == SSL_R_EXCESSIVE_MESSAGE_SIZE) {
        ERR_clear_error();
        throw EIdTLSError("The server's certificate chain is larger than " +
                          std::to_string(kMaxCertificateChainBytes) + " bytes.");
      }
      throw EIdTLSError("TLS handshake failed: " + OpenSslReason());
    }
    const int left = LeftMs(deadline);
    if (left <= 0 || !(wantRead ? WaitForReadable(fd, left) : WaitForWritable(fd, left)))
      throw EIdTLSError("TLS handshake timed out: the server took more than " +
                        FormatSeconds(HandshakeTimeout) + ".");
  }
  TIdTLSSession& session = info_.Session;
  session.Version = SSL_get_version(ssl);
  session.Cipher = SSL_get_cipher_name(ssl);
  const unsigned char* alpn = nullptr;
  unsigned int alpnLength = 0;
  SSL_get0_alpn_selected(ssl, &alpn, &alpnLength);
  session.Alpn.assign(reinterpret_cast<const char*>(alpn), alpn ? alpnLength : 0);
  // The chain as the server sent it: at most kMaxCertificateChain of them.
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
  const int count = chain ? sk_X509_num(chain) : 0;
  if (count > static_cast<int>(kMaxCertificateChain))
    throw EIdTLSError("The server's certificate chain is too long: it has " +
                      std::to_string(count) + " certificates, more than " +
                      std::to_string(kMaxCertificateChain) + ".");
  for (int i = 0; i < count; ++i) session.Chain.push_back(DescribeCertificate(sk_X509_value(chain, i)));
  const long verify = SSL_get_verify_result(ssl);
  session.Trusted = count > 0 && verify == X509_V_OK;
  if (!session.Trusted) {
    session.VerifyError =
        count == 0 ? "the server sent no certificate" : X509_verify_cert_error_string(verify);
    throw EIdCertificateNotTrusted(session.VerifyError);
  }
}

void TIdIOHandlerTLS::Close() {
  if (ssl_) {
    // A close_notify is sent when it can go at once; the socket closes
    // either way.
    SSL_shutdown(Ssl(ssl_));
    SSL_free(Ssl(ssl_));
    ssl_ = nullptr;
  }
  TIdIOHandlerStack::Close();
}

bool TIdIOHandlerTLS::PeerGone() {
  if (!ssl_) return TIdIOHandlerStack::PeerGone();
  if (!IsOpen()) return true;
  if (!TIdIOHandlerStack::PeerGone()) return false;
  // Bytes came while nothing was asked: over TLS 1.3 they may be the
  // server's session tickets, which leave no data to read. Anything else
  // (data, a close, an alert) ends the connection's use.
  char byte;
  ERR_clear_error();
  const int r = SSL_peek(Ssl(ssl_), &byte, 1);
  if (r > 0) return true;
  return SSL_get_error(Ssl(ssl_), r) != SSL_ERROR_WANT_READ;
}

void TIdIOHandlerTLS::Write(std::string_view data) {
  if (!ssl_) return TIdIOHandlerStack::Write(data);
  while (!data.empty()) {
    ERR_clear_error();
    const int n = SSL_write(Ssl(ssl_), data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 30)));
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    const int error = SSL_get_error(Ssl(ssl_), n);
    if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
      const int fd = socket_.Handle();
      if (error == SSL_ERROR_WANT_WRITE ? WaitForWritable(fd, -1) : WaitForReadable(fd, -1))
        continue;
    }
    throw EIdTLSError("TLS write failed: " + OpenSslReason());
  }
}

size_t TIdIOHandlerTLS::Read(char* buffer, size_t size, int timeoutMs) {
  if (!ssl_) return TIdIOHandlerStack::Read(buffer, size, timeoutMs);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t got = 0;
  for (;;) {
    ERR_clear_error();
    const int n = SSL_read(Ssl(ssl_), buffer + got,
                           static_cast<int>(std::min<size_t>(size - got, 1 << 30)));
    if (n > 0) {
      // A record at a time: what has come already fills the buffer further.
      got += static_cast<size_t>(n);
      if (got < size) continue;
      return got;
    }
    const int error = SSL_get_error(Ssl(ssl_), n);
    if (got > 0 && error != SSL_ERROR_SSL) return got;
    // The server closed its side, with or without saying so in TLS.
    if (error == SSL_ERROR_ZERO_RETURN ||
        (error == SSL_ERROR_SYSCALL && ERR_peek_last_error() == 0))
      return 0;
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
      throw EIdTLSError("TLS read failed: " + OpenSslReason());
    const int fd = socket_.Handle();
    const int wait = timeoutMs < 0 ? -1 : LeftMs(deadline);
    if (timeoutMs >= 0 && wait <= 0) throw EIdReadTimeout();
    if (!(error == SSL_ERROR_WANT_READ ? WaitForReadable(fd, wait) : WaitForWritable(fd, wait)))
      throw EIdReadTimeout();
  }
}
