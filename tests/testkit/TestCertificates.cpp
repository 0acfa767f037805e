/*
 * Makes P-256 keys and X.509 v3 certificates with OpenSSL for TLS tests and writes them as PEM
 * files. A TTestCA holds its key and certificate in TKeys, which frees both. It may be signed by a
 * parent CA, making it an intermediate. Issue signs a leaf certificate with the CA's key and
 * writes the leaf followed by the chain into the CA's folder. SelfSigned writes a leaf signed by
 * its own key into a given folder. MakeCertificate builds every one of these certificates.
 */
#include "TestCertificates.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

struct TTestCA::TKeys {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~TKeys() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

namespace {

EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("no key");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!e) throw std::runtime_error("bad extension " + value);
  X509_add_ext(cert, e, -1);
  X509_EXTENSION_free(e);
}

X509* MakeCertificate(const std::string& commonName, EVP_PKEY* key, X509* issuer,
                      EVP_PKEY* issuerKey, int fromDays, int toDays, bool isCA,
                      const std::vector<std::string>& names) {
  // A process-wide counter, so certificates get distinct serials: the first is 1001, the next
  // 1002.
  static long serial = 1000;
  X509* cert = X509_new();
  // Version value 2 is X.509 v3, needed for the extensions below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), ++serial);
  // Days are relative to now: fromDays -1 and toDays 60 give a window from 86,400 seconds ago to
  // 5,184,000 seconds ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert), static_cast<long>(fromDays) * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(toDays) * 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Corvina tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // Without an issuer, the certificate is self-signed: its issuer is its own subject, and it signs
  // with its own key below.
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  AddExtension(cert, signer, NID_basic_constraints, isCA ? "critical,CA:TRUE" : "CA:FALSE");
  AddExtension(cert, signer, NID_subject_key_identifier, "hash");
  // The authority key identifier is taken from the issuer, so only issued certificates get one.
  if (issuer) AddExtension(cert, signer, NID_authority_key_identifier, "keyid");
  if (isCA) AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  if (!names.empty()) {
    std::string list;
    for (const std::string& n : names) {
      unsigned char bytes[16];
      // Entries that parse as IPv4 or IPv6 literals become IP names: {"localhost", "::1"} yields
      // "DNS:localhost,IP:::1". The 16 bytes fit an IPv6 address.
      const bool ip = inet_pton(AF_INET, n.c_str(), bytes) == 1 || inet_pton(AF_INET6, n.c_str(), bytes) == 1;
      list += (list.empty() ? "" : ",") + std::string(ip ? "IP:" : "DNS:") + n;
    }
    AddExtension(cert, signer, NID_subject_alt_name, list);
  }
  if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()))
    throw std::runtime_error("cannot sign");
  return cert;
}

std::string Pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // data points into the BIO, so the text is copied before the BIO is freed.
  std::string text(data, static_cast<size_t>(n));
  BIO_free(bio);
  return text;
}

std::string KeyPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(n));
  BIO_free(bio);
  return text;
}

}  // namespace

TTestCA::TTestCA(const std::string& commonName, const TTestCA* parent)
    : name_(commonName), parent_(parent), keys_(std::make_unique<TKeys>()) {
  keys_->key = NewKey();
  // A CA is valid from a day ago to 60 days ahead. With a parent, the parent's key signs it.
  keys_->cert = MakeCertificate(commonName, keys_->key, parent ? parent->keys_->cert : nullptr,
                                parent ? parent->keys_->key : nullptr, -1, 60, true, {});
  certificate_ = dir_.Write("ca.pem", Pem(keys_->cert));
  key_ = dir_.Write("ca.key", KeyPem(keys_->key));
}

TTestCA::~TTestCA() = default;

std::string TTestCA::ChainPem() const {
  // The root is not sent; an intermediate is, with its parents below the root.
  if (!parent_) return "";
  // For C under B under root A, C gives Pem(C) + Pem(B), since A gives "".
  return Pem(keys_->cert) + parent_->ChainPem();
}

TTestCA::TIssued TTestCA::SelfSigned(const std::string& commonName,
                                     const std::vector<std::string>& names,
                                     const TTempFolder& folder) {
  EVP_PKEY* key = NewKey();
  X509* cert = MakeCertificate(commonName, key, nullptr, nullptr, -1, 30, false, names);
  // Fixed file names: a second call with the same folder overwrites the first pair.
  TIssued issued{folder.Write("self-signed.pem", Pem(cert)),
                 folder.Write("self-signed.key", KeyPem(key))};
  X509_free(cert);
  EVP_PKEY_free(key);
  return issued;
}

TTestCA::TIssued TTestCA::Issue(const std::string& commonName,
                                const std::vector<std::string>& names, int fromDays,
                                int toDays) const {
  static int count = 0;
  EVP_PKEY* key = NewKey();
  X509* cert = MakeCertificate(commonName, key, keys_->cert, keys_->key, fromDays, toDays, false, names);
  // The counter is shared by all CAs, so stems such as "issued3" never repeat within the process.
  const std::string stem = "issued" + std::to_string(++count);
  // The certificate file holds the leaf, then the intermediates of ChainPem.
  TIssued issued{dir_.Write(stem + ".pem", Pem(cert) + ChainPem()),
                 dir_.Write(stem + ".key", KeyPem(key))};
  X509_free(cert);
  EVP_PKEY_free(key);
  return issued;
}
