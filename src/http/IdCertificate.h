// What a person reads of a server's certificate: its names, issuer,
// validity, key and fingerprint, as text (nothing of it is ever taken as
// markup).
#pragma once

#include <string>
#include <vector>

struct TIdCertificateInfo {
  std::string Subject;
  std::string Issuer;
  // The serial number in hexadecimal, pairs of digits joined by ":".
  std::string Serial;
  // "2026-12-13 05:20:51 UTC".
  std::string NotBefore;
  std::string NotAfter;
  // Whole days from now to NotAfter (negative once it has passed).
  long long DaysLeft = 0;
  // "DNS:www.example.com", "IP Address:127.0.0.1", "email:...", "URI:...".
  std::vector<std::string> AltNames;
  // "RSA", "EC", "Ed25519", ... and the key's size in bits.
  std::string KeyType;
  int KeyBits = 0;
  std::string SignatureAlgorithm;
  // The SHA-256 digest of the certificate, as `openssl x509 -fingerprint
  // -sha256` shows it: upper-case pairs joined by ":".
  std::string Sha256;
};

// What a TLS connection agreed and what the server showed of itself.
struct TIdTLSSession {
  std::string Version;  // "TLSv1.3"
  std::string Cipher;   // "TLS_AES_256_GCM_SHA384"
  std::string Alpn;     // "http/1.1", or "" when none was agreed
  // The chain as the server sent it, its own certificate first.
  std::vector<TIdCertificateInfo> Chain;
  // Whether the system trusts the chain for the host asked, and why not.
  bool Trusted = false;
  std::string VerifyError;
};

// The bounds of a chain the client reads.
inline constexpr size_t kMaxCertificateChain = 10;
inline constexpr size_t kMaxCertificateChainBytes = 100 * 1024;

// The description of an OpenSSL certificate (X509).
struct x509_st;
TIdCertificateInfo DescribeCertificate(x509_st* certificate);
