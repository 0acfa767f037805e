/*
 * Converts domains between the Unicode form a user types and the ASCII form with "xn--" labels
 * through libidn2; both directions hand the input back unchanged when there is nothing to convert.
 */
#include "WhoisIdn.h"

#include <idn2.h>

#include <cstdlib>

bool WhoisDomainToAscii(std::string_view typed, std::string& ascii, std::string& error) {
  bool plain = true;
  for (const char c : typed)
    if (static_cast<unsigned char>(c) >= 128) plain = false;
  if (plain) {
    ascii = std::string(typed);
    return true;
  }
  char* out = nullptr;
  const std::string input(typed);
  const int rc = idn2_to_ascii_8z(input.c_str(), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK) {
    error = "The domain \"" + input + "\" cannot be written in ASCII: " + idn2_strerror(rc);
    return false;
  }
  ascii = out;
  // The text libidn2 allocated is copied into ascii first and then released with libidn2's own
  // free.
  idn2_free(out);
  return true;
}

std::string DomainToUnicode(const std::string& ascii) {
  // A quick scan for the ACE prefix in either case skips libidn2 for domains with no encoded
  // label.
  if (ascii.find("xn--") == std::string::npos && ascii.find("XN--") == std::string::npos)
    return ascii;
  char* out = nullptr;
  if (idn2_to_unicode_8z8z(ascii.c_str(), &out, 0) != IDN2_OK || !out) return ascii;
  std::string unicode = out;
  idn2_free(out);
  return unicode;
}
