/*
 * Turns an OpenSSL certificate into the plain-text fields of TIdCertificateInfo.
 * DescribeCertificate reads each part through the library's accessors and passes names, times,
 * serial bytes and digests to the helpers above it, which render them through a memory BIO,
 * strftime or hex pairs. A null certificate returns an info with every field at its default, and a
 * part whose read fails leaves its field empty, zero or "unknown".
 */
#include "IdCertificate.h"

#include <arpa/inet.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// The memory BIO's data has no terminator, so the returned length bounds the copy; a length of
// zero or less gives "".
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// A distinguished name as one line, "CN = x, O = y", in UTF-8.
std::string NameText(const X509_NAME* name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || !name) return "";
  // Masking ASN1_STRFLGS_ESC_MSB out of the one-line flags keeps bytes above 0x7F unescaped, so
  // the UTF-8 conversion that stays on comes through as text rather than backslash escapes.
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
  return BioText(bio.get());
}

std::string TimeText(const ASN1_TIME* time) {
  std::tm tm{};
  // A null time or one that does not convert gives ""; the 23-character result fits the 32-byte
  // buffer.
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return "";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return text;
}

// Bytes 0x0a and 0xff with upper give "0A:FF"; a single byte gives no colon and zero bytes give
// "".
std::string HexPairs(const unsigned char* bytes, size_t size, bool upper) {
  std::string out;
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", bytes[i]);
    if (i) out += ':';
    out += pair;
  }
  return out;
}

// ASN1 strings need not end in a terminator, so the lambda copies by length; entry types other
// than DNS, email, URI and IP give "", which the caller drops.
std::string AltName(const GENERAL_NAME* name) {
  const auto text = [](const ASN1_STRING* s) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<size_t>(ASN1_STRING_length(s)));
  };
  switch (name->type) {
    case GEN_DNS:
      return "DNS:" + text(name->d.dNSName);
    case GEN_EMAIL:
      return "email:" + text(name->d.rfc822Name);
    case GEN_URI:
      return "URI:" + text(name->d.uniformResourceIdentifier);
    case GEN_IPADD: {
      const ASN1_OCTET_STRING* ip = name->d.iPAddress;
      char address[INET6_ADDRSTRLEN] = {};
      const int length = ASN1_STRING_length(ip);
      // Only a 4-byte (IPv4) or 16-byte (IPv6) octet string is an address; any other length shows
      // "IP Address:?".
      const int family = length == 4 ? AF_INET : length == 16 ? AF_INET6 : 0;
      if (!family || !inet_ntop(family, ASN1_STRING_get0_data(ip), address, sizeof address))
        return "IP Address:?";
      return std::string("IP Address:") + address;
    }
    default:
      return "";
  }
}

}  // namespace

TIdCertificateInfo DescribeCertificate(x509_st* cert) {
  TIdCertificateInfo info;
  if (!cert) return info;
  info.Subject = NameText(X509_get_subject_name(cert));
  info.Issuer = NameText(X509_get_issuer_name(cert));
  if (const ASN1_INTEGER* serial = X509_get0_serialNumber(cert)) {
    info.Serial = HexPairs(ASN1_STRING_get0_data(serial),
                           static_cast<size_t>(ASN1_STRING_length(serial)), true);
  }
  info.NotBefore = TimeText(X509_get0_notBefore(cert));
  info.NotAfter = TimeText(X509_get0_notAfter(cert));
  int days = 0, seconds = 0;
  // With a null start, ASN1_TIME_diff measures from the current time; days holds whole days and
  // seconds the rest, and DaysLeft stays 0 if the call fails.
  if (ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(cert)) == 1)
    info.DaysLeft = days;
  // The decoded list belongs to this code and is freed below; a certificate without the extension
  // gives null and no AltNames.
  if (auto* names = static_cast<GENERAL_NAMES*>(
          X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr))) {
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i)
      if (std::string n = AltName(sk_GENERAL_NAME_value(names, i)); !n.empty())
        info.AltNames.push_back(std::move(n));
    GENERAL_NAMES_free(names);
  }
  // A get0 accessor adds no reference, so the key is not freed here.
  if (EVP_PKEY* key = X509_get0_pubkey(cert)) {
    const int id = EVP_PKEY_get_base_id(key);
    const char* name = OBJ_nid2sn(id);
    info.KeyType = id == EVP_PKEY_RSA ? "RSA" : id == EVP_PKEY_EC ? "EC" : name ? name : "unknown";
    info.KeyBits = EVP_PKEY_get_bits(key);
  }
  const char* signature = OBJ_nid2ln(X509_get_signature_nid(cert));
  info.SignatureAlgorithm = signature ? signature : "unknown";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The digest covers the certificate's DER encoding and length comes back as 32 for SHA-256.
  if (X509_digest(cert, EVP_sha256(), digest, &length) == 1)
    info.Sha256 = HexPairs(digest, length, true);
  return info;
}
