/*
 * Derives SIDs, and their text form, for local Unix accounts from the passwd file, through
 * functions shaped like LookupAccountNameA and ConvertSidToStringSidA. The file paths and the last
 * error are process-wide globals; failures set gLastError, and SecurityErrorText turns a code into
 * a message. FindUid reads the passwd file at every call, unless a TAccountSnapshot holds one
 * reading in the static Snapshot(). The ut wrappers run the two-call size protocol and turn any
 * failure into a runtime_error.
 */
#include "utSecurity.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "AccountDatabase.h"
#include "utIniFile.h"

namespace {

// The codes kept in gLastError and turned into text by SecurityErrorText.
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERROR_NONE_MAPPED = 1332;
constexpr uint32_t ERROR_INVALID_SID = 1337;
constexpr int SidTypeUser = 1;
// The domain Samba names for Unix users.
constexpr const char* kUnixUserDomain = "Unix User";

// Replaced by SetAccountDatabase. A new path takes effect at the next file reading, so while a
// snapshot exists the old reading keeps serving.
std::string gPasswd = "/etc/passwd", gGroup = "/etc/group";
// Set only on failure paths; a successful call leaves the previous code in place.
uint32_t gLastError = 0;

// The uid field of the first account of each name in the passwd file.
using TUidFields = std::unordered_map<std::string, std::string>;

// try_emplace keeps the first line of a duplicated name, and lines with fewer than three fields
// are skipped.
TUidFields ReadUidFields() {
  TUidFields uids;
  for (const std::vector<std::string>& f : ReadAccountFile(gPasswd))
    if (f.size() >= 3) uids.try_emplace(f[0], f[2]);
  return uids;
}

// The reading of the snapshot that exists, if any.
std::unique_ptr<TUidFields>& Snapshot() {
  static std::unique_ptr<TUidFields> snapshot;
  return snapshot;
}

// The uid of the first account of that name in the passwd file, or false.
bool FindUid(const std::string& name, uint32_t& uid) {
  // With a snapshot, read stays an empty map and no file is read; without one, the whole file is
  // read for this single look-up.
  const TUidFields read = Snapshot() ? TUidFields() : ReadUidFields();
  const TUidFields& uids = Snapshot() ? *Snapshot() : read;
  const auto it = uids.find(name);
  if (it == uids.end()) return false;
  long long value = 0;
  // The uid must fit 32 bits: "4294967295" is accepted, while "-1", "4294967296" or non-numeric
  // text give false.
  if (!TryStrToInt64(it->second, value) || value < 0 || value > 0xFFFFFFFFLL) return false;
  uid = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

void SetAccountDatabase(const std::string& passwdFile, const std::string& groupFile) {
  gPasswd = passwdFile;
  gGroup = groupFile;
}
const std::string& PasswdFile() { return gPasswd; }

// Only a snapshot made when none existed reads the file and owns the reading. A nested one neither
// reads nor resets, so the outer reading serves until its owner is destroyed.
TAccountSnapshot::TAccountSnapshot() : owner_(!Snapshot()) {
  if (owner_) Snapshot() = std::make_unique<TUidFields>(ReadUidFields());
}
TAccountSnapshot::~TAccountSnapshot() {
  if (owner_) Snapshot().reset();
}
const std::string& GroupFile() { return gGroup; }

uint32_t SecurityLastError() { return gLastError; }

std::string SecurityErrorText(uint32_t code) {
  switch (code) {
    case ERROR_INSUFFICIENT_BUFFER:
      return "The data area passed to a system call is too small.";
    case ERROR_NONE_MAPPED:
      return "No mapping between account names and security IDs was done.";
    case ERROR_INVALID_SID:
      return "The security ID structure is invalid.";
    default:
      // Codes without text of their own read, for example, "Error 5.".
      return "Error " + std::to_string(code) + ".";
  }
}

// The system name is ignored. The name is checked before the buffers, so an unknown name never
// reports sizes: cbSid and cchReferencedDomainName then keep their values.
bool LookupAccountNameA(const char*, const char* lpAccountName, void* Sid, uint32_t* cbSid,
                        char* ReferencedDomainName, uint32_t* cchReferencedDomainName,
                        int* peUse) {
  uint32_t uid = 0;
  // A null name or null size pointer reports ERROR_NONE_MAPPED as well, not a separate error.
  if (!lpAccountName || !cbSid || !cchReferencedDomainName || !FindUid(lpAccountName, uid)) {
    gLastError = ERROR_NONE_MAPPED;
    return false;
  }
  // Revision 1, two sub-authorities, authority 22 (big-endian, 6 bytes),
  // sub-authorities 1 and the uid (little-endian).
  const uint8_t sid[16] = {1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0,
                           static_cast<uint8_t>(uid), static_cast<uint8_t>(uid >> 8),
                           static_cast<uint8_t>(uid >> 16), static_cast<uint8_t>(uid >> 24)};
  const uint32_t domainLength = static_cast<uint32_t>(std::strlen(kUnixUserDomain));
  // A first call with null buffers returns false with 16 in cbSid and 10 in
  // cchReferencedDomainName, the domain's nine characters plus its terminator.
  if (!Sid || *cbSid < sizeof sid || !ReferencedDomainName ||
      *cchReferencedDomainName < domainLength + 1) {
    *cbSid = sizeof sid;
    *cchReferencedDomainName = domainLength + 1;
    gLastError = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }
  std::memcpy(Sid, sid, sizeof sid);
  *cbSid = sizeof sid;
  std::memcpy(ReferencedDomainName, kUnixUserDomain, domainLength + 1);
  *cchReferencedDomainName = domainLength;
  if (peUse) *peUse = SidTypeUser;
  return true;
}

// The buffer's length is not known here: b[1] sub-authorities are read after the 8-byte header, so
// the caller must supply 8 + 4 * b[1] bytes. Rejecting counts above 15 caps the read at 68 bytes.
bool ConvertSidToStringSidA(const void* Sid, std::string& StringSid) {
  const auto* b = static_cast<const uint8_t*>(Sid);
  if (!b || b[0] != 1 || b[1] > 15) {
    gLastError = ERROR_INVALID_SID;
    return false;
  }
  uint64_t authority = 0;
  // The six authority bytes are big-endian, each sub-authority little-endian: authority bytes
  // 0,0,0,0,0,5 followed by one sub-authority 32,0,0,0 give "S-1-5-32".
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | b[i];
  std::string text = "S-1-" + std::to_string(authority);
  for (int i = 0; i < b[1]; ++i) {
    const uint8_t* s = b + 8 + 4 * i;
    text += "-" + std::to_string(static_cast<uint32_t>(s[0] | (s[1] << 8) | (s[2] << 16)) |
                                 (static_cast<uint32_t>(s[3]) << 24));
  }
  StringSid = text;
  return true;
}

std::vector<uint8_t> utLookupAccountName(const std::string& AccountName,
                                         const std::string& SystemName) {
  // First call learns the sizes and the second fills the buffers. For an unknown name the sizes
  // stay 0 and the second call fails with ERROR_NONE_MAPPED, which becomes the exception's reason.
  uint32_t sidSize = 0, domainSize = 0;
  int use = 0;
  LookupAccountNameA(SystemName.c_str(), AccountName.c_str(), nullptr, &sidSize, nullptr,
                     &domainSize, &use);
  std::vector<uint8_t> sid(sidSize);
  std::string domain(domainSize * 2, '\0');
  if (!LookupAccountNameA(SystemName.c_str(), AccountName.c_str(), sid.data(), &sidSize,
                          domain.data(), &domainSize, &use))
    throw std::runtime_error("utLookupAccountName.LookupAccountName failed (" +
                             SecurityErrorText(SecurityLastError()) + ")!");
  return sid;
}

void utConvertSidToStringSid(const std::vector<uint8_t>& Sid, std::string& S) {
  S.clear();
  // The length checks run before ConvertSidToStringSidA, which cannot check them itself;
  // short-circuiting means Sid[1] is read only once 8 bytes are known. S stays empty whenever this
  // throws.
  if (Sid.size() < 8 || Sid.size() < 8u + 4u * Sid[1] || !ConvertSidToStringSidA(Sid.data(), S))
    throw std::runtime_error("utConvertSidToStringSid.ConvertSidToStringSid failed (" +
                             SecurityErrorText(ERROR_INVALID_SID) + ")!");
}
