#include "UserList.h"

#include <algorithm>

#include "AccountDatabase.h"
#include "utFiles.h"
#include "utIniFile.h"
#include "utSecurity.h"
#include "utStringList.h"
#include "utStrings.h"

namespace {

constexpr uint32_t kNobody = 65534;

// The accounts that belong to any group of some names: the groups' members
// by name and their gids (an account whose primary group it is belongs to
// it too). Made once per reading, so each account is placed in constant
// time.
struct TGroupMembers {
  std::set<std::string> members;
  std::set<std::string> gids;
  bool Has(const std::string& user, const std::string& gid) const {
    return members.count(user) || gids.count(gid);
  }
};

TGroupMembers ReadGroupMembers(const std::vector<std::vector<std::string>>& groups,
                               std::initializer_list<const char*> names) {
  TGroupMembers found;
  for (const std::vector<std::string>& f : groups) {
    if (f.size() < 4) continue;
    if (std::none_of(names.begin(), names.end(), [&](const char* n) { return f[0] == n; }))
      continue;
    found.gids.insert(f[2]);
    for (const std::string& member : SplitFields(f[3], ','))
      if (!member.empty()) found.members.insert(member);
  }
  return found;
}

}  // namespace

std::string UserLevelText(TUserLevel level) {
  switch (level) {
    case ulGuest:
      return "Guest";
    case ulUser:
      return "User";
    case ulAdmin:
      return "Administrator";
  }
  return "";
}

TUserList::TUserList(bool EnumerateImmdiately) {
  if (EnumerateImmdiately) Enumerate();
}

bool TUserList::Enumerate(const std::string&, const TUserLevels& UserLevels) {
  Clear();
  if (!FileExists(PasswdFile())) return false;
  const std::vector<std::vector<std::string>> groups = ReadAccountFile(GroupFile());
  const TGroupMembers admins = ReadGroupMembers(groups, {"sudo", "wheel", "admin"});
  const TGroupMembers guests = ReadGroupMembers(groups, {"guest", "guests"});
  for (const std::vector<std::string>& f : ReadAccountFile(PasswdFile())) {
    // name:password:uid:gid:gecos:home:shell
    if (f.size() < 7 || f[0].empty()) continue;
    long long uid = -1;
    if (!TryStrToInt64(f[2], uid) || uid < 0) continue;
    TUserRecord r;
    r.Username = f[0];
    // The GECOS field: full name, then room, work phone, home phone and
    // other; the comment is those that are not empty.
    const std::vector<std::string> gecos = SplitFields(f[4], ',');
    r.Fullname = gecos[0];
    for (size_t i = 1; i < gecos.size(); ++i)
      if (!gecos[i].empty()) r.Comment += (r.Comment.empty() ? "" : ", ") + gecos[i];
    if (uid == 0 || admins.Has(f[0], f[3]))
      r.UserLevel = ulAdmin;
    else if (uid == kNobody || guests.Has(f[0], f[3]))
      r.UserLevel = ulGuest;
    else
      r.UserLevel = ulUser;
    if (UserLevels.count(r.UserLevel)) FUsers.push_back(std::move(r));
  }
  return true;
}

bool TUserList::UpdateSIDStrings() {
  FFailures.clear();
  // One reading of the account database serves every look-up.
  const TAccountSnapshot accounts;
  for (TUserRecord& r : FUsers) {
    try {
      utConvertSidToStringSid(utLookupAccountName(r.Username, ""), r.SIDString);
    } catch (const std::exception& e) {
      r.SIDString.clear();
      FFailures.push_back(r.Username + ": " + e.what());
    }
  }
  return FFailures.empty();
}
