// Certificates a test makes for itself with OpenSSL: certificate
// authorities (self-signed, or signed by another one), and certificates
// they issue for names and addresses with a validity of the test's choice,
// written as PEM files into a folder of their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"

class TTestCA {
 public:
  // A self-signed authority, or one signed by parent (an intermediate).
  explicit TTestCA(const std::string& commonName, const TTestCA* parent = nullptr);
  ~TTestCA();
  TTestCA(const TTestCA&) = delete;
  TTestCA& operator=(const TTestCA&) = delete;

  struct TIssued {
    std::string certificate;  // the certificate, then the chain above it up to the root's child
    std::string key;
  };
  // A certificate for names (DNS names and IP addresses, as subject
  // alternative names), valid from fromDays to toDays from now (negative:
  // days ago).
  TIssued Issue(const std::string& commonName, const std::vector<std::string>& names,
                int fromDays = -1, int toDays = 30) const;
  // A server certificate that signs itself (no authority), written into
  // the folder.
  static TIssued SelfSigned(const std::string& commonName, const std::vector<std::string>& names,
                            const TTempFolder& folder);
  // The authority's own certificate (PEM file), and with the chain of the
  // intermediates above it (for a server that sends them).
  std::string CertificateFile() const { return certificate_; }
  std::string KeyFile() const { return key_; }
  // This authority's certificate and those of its parents below the root.
  std::string ChainPem() const;

 private:
  struct TKeys;
  TTempFolder dir_;
  std::string name_, certificate_, key_;
  const TTestCA* parent_;
  std::unique_ptr<TKeys> keys_;
  friend struct TKeys;
};

// A certificate authority of the test's own and a server certificate it
// signed for 127.0.0.1 and localhost.
struct TTestCertificates {
  TTestCA ca{"Corvina test CA"};
  TTestCA::TIssued server = ca.Issue("127.0.0.1", {"127.0.0.1", "localhost"});
  // Kept for the tests that ask; making certificates needs no program.
  static bool Available(std::string&) { return true; }
  std::string CaFile() const { return ca.CertificateFile(); }
  std::string ServerCertificate() const { return server.certificate; }
  std::string ServerKey() const { return server.key; }
};
