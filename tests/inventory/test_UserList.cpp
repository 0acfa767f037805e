/*
 * Tests TUserList and the SID helpers against passwd- and group-format text. TAccounts writes both
 * files to a temporary folder and points SetAccountDatabase at them, then restores /etc/passwd and
 * /etc/group when it goes. A list is built by the TUserList(true) constructor. UpdateSIDStrings
 * then fills each SIDString, returns whether every look-up succeeded, and keeps the failures. The
 * tests check file order, levels taken from uid and group membership, comment splitting, SID form,
 * error text, and that a large database is read quickly.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "TempFolder.h"
#include "UserList.h"
#include "utSecurity.h"
#include "utStringList.h"

namespace {

using V = std::vector<std::string>;

// An account database of the test's own, in place while it lives.
struct TAccounts {
  TTempFolder dir;
  TAccounts(const std::string& passwd, const std::string& group) {
    SetAccountDatabase(dir.Write("passwd", passwd), dir.Write("group", group));
  }
  // Restores the system files so that later tests read the machine's own accounts.
  ~TAccounts() { SetAccountDatabase("/etc/passwd", "/etc/group"); }
};

// Builds one row per account. The SID column stays empty until UpdateSIDStrings runs.
std::string Row(const TUserRecord& u) {
  return u.Username + "|" + u.Fullname + "|" + UserLevelText(u.UserLevel) + "|" + u.SIDString +
         "|" + u.Comment;
}

}  // namespace

TEST(UserAccounts, LevelsNamesCommentsAndSidsInFileOrder) {
  // Nine lines give eight accounts, because the line without fields is dropped. Membership of sudo
  // (gid 27) or admin, uid 0, or primary gid 27 as for wes, makes an Administrator. Membership of
  // guests, and nobody, make a Guest.
  TAccounts db(
      "root:x:0:0:root:/root:/bin/bash\n"
      "daemon:x:1:1::/usr/sbin:/usr/sbin/nologin\n"
      "ann:x:1000:1000:Ann Admin,Room 1,555-1,,likes cats:/home/ann:/bin/bash\n"
      "bob:x:1001:1001:Bob:/home/bob:/bin/bash\n"
      "gus:x:1002:1002:Gus Guest:/home/gus:/bin/sh\n"
      "wes:x:1003:27:Wheel By Group:/home/wes:/bin/sh\n"
      "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
      "m\xfcller:x:1004:1004:J\xfcrgen M\xfcller:/home/m:/bin/sh\n"
      "broken line without fields\n",
      "root:x:0:\nsudo:x:27:ann\nguests:x:900:gus\nwheel:x:28:\nadmin:x:29:bob,x\n");
  TUserList users(true);
  V rows;
  for (size_t i = 0; i < users.Count(); ++i) rows.push_back(Row(users.Users(i)));
  // The GECOS field "Ann Admin,Room 1,555-1,,likes cats" splits into the full name and a comment.
  // The comment joins the non-empty remaining parts with ", ".
  EXPECT_EQ(rows, (V{"root|root|Administrator||", "daemon||User||",
                     "ann|Ann Admin|Administrator||Room 1, 555-1, likes cats",
                     "bob|Bob|Administrator||", "gus|Gus Guest|Guest||",
                     "wes|Wheel By Group|Administrator||", "nobody|nobody|Guest||",
                     "m\xfcller|J\xfcrgen M\xfcller|User||"}));
  // Every account maps to a SID, so the call returns true. The SID is S-1-22-1- followed by the
  // uid.
  EXPECT_TRUE(users.UpdateSIDStrings());
  EXPECT_EQ(users.Users(0).SIDString, "S-1-22-1-0");
  EXPECT_EQ(users.Users(2).SIDString, "S-1-22-1-1000");
  EXPECT_EQ(users.Users(6).SIDString, "S-1-22-1-65534");

  // Only the levels asked for.
  users.Enumerate("", {ulGuest});
  // Enumerate replaces the list. Of the eight accounts, only gus and nobody are Guest.
  EXPECT_EQ(users.Count(), 2u);
}

TEST(UserAccounts, SidsAreBinaryStructuresAndLookupsFailClearly) {
  // A uid near the top of the 32-bit range; its string form prints the full unsigned value.
  TAccounts db("big:x:4294967294:1::/:/bin/sh\n", "");
  const std::vector<uint8_t> sid = utLookupAccountName("big", "");
  EXPECT_EQ(sid, (std::vector<uint8_t>{1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF,
                                       0xFF}));
  std::string text;
  utConvertSidToStringSid(sid, text);
  EXPECT_EQ(text, "S-1-22-1-4294967294");
  try {
    utLookupAccountName("nosuchuser", "");
    FAIL();
  } catch (const std::exception& e) {
    // An unknown name throws, and the message names the function and gives the system error text.
    EXPECT_EQ(std::string(e.what()),
              "utLookupAccountName.LookupAccountName failed (No mapping between account names "
              "and security IDs was done.)!");
  }
  // Byte vectors too short to hold a SID are rejected with std::runtime_error.
  EXPECT_THROW(utConvertSidToStringSid({9, 9}, text), std::runtime_error);
  EXPECT_THROW(utConvertSidToStringSid({1, 5, 0, 0, 0, 0, 0, 22}, text), std::runtime_error);
}

TEST(UserAccounts, OneAccountWithoutASidStillListsTheOthers) {
  // The look-up finds the first "dup" line, whose uid is no number: that
  // account has no SID; the others still get theirs.
  TAccounts db("ok:x:1:1::/:/bin/sh\ndup:x:bad:1::/:/bin/sh\ndup:x:7:7::/:/bin/sh\n"
               "last:x:2:2::/:/bin/sh\n",
               "");
  TUserList users(true);
  // Four lines give three accounts, with "dup" listed once.
  ASSERT_EQ(users.Count(), 3u);
  // Returns false because one look-up failed. The failure is recorded as "name: message" and the
  // list stays whole.
  EXPECT_FALSE(users.UpdateSIDStrings());
  EXPECT_EQ(users.Users(0).SIDString, "S-1-22-1-1");
  EXPECT_EQ(users.Users(1).SIDString, "");
  EXPECT_EQ(users.Users(2).SIDString, "S-1-22-1-2");
  ASSERT_EQ(users.Failures().size(), 1u);
  EXPECT_EQ(users.Failures()[0].rfind("dup: utLookupAccountName.LookupAccountName failed", 0), 0u);
}

TEST(UserAccounts, TheMachinesOwnAccountsInTheirFileOrder) {
  TUserList users(true);
  TStringList passwd;
  passwd.LoadFromFile("/etc/passwd");
  V names, expected;
  for (size_t i = 0; i < users.Count(); ++i) names.push_back(users.Users(i).Username);
  for (const std::string& line : passwd.Lines())
    if (!line.empty() && line[0] != '#') expected.push_back(line.substr(0, line.find(':')));
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(users.UpdateSIDStrings());
  ASSERT_GT(users.Count(), 0u);
  // Only the prefix is checked, because uids differ from machine to machine.
  EXPECT_EQ(users.Users(0).SIDString.rfind("S-1-22-1-", 0), 0u);
}

TEST(UserAccounts, ALargeDatabaseIsReadOncePerList) {
  // 20,000 accounts and as many groups: one reading of each file places
  // every account, where a reading per account took minutes.
  std::string passwd, group = "sudo:x:27:u7\n";
  // u7 is a member of sudo, which makes Users(7) Administrator; u8 is in no admin group.
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    passwd += "u" + n + ":x:" + std::to_string(10000 + i) + ":" + std::to_string(10000 + i) +
              ":User " + n + ":/home/u" + n + ":/bin/sh\n";
    group += "g" + n + ":x:" + std::to_string(10000 + i) + ":u" + n + "\n";
  }
  TAccounts db(passwd, group);
  const auto start = std::chrono::steady_clock::now();
  TUserList users(true);
  EXPECT_TRUE(users.UpdateSIDStrings());
  // A five-second bound on listing and mapping 20,000 accounts.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(users.Count(), 20000u);
  EXPECT_EQ(users.Users(7).UserLevel, ulAdmin);
  EXPECT_EQ(users.Users(8).UserLevel, ulUser);
  // The uid is 10000 + 19999 = 29999.
  EXPECT_EQ(users.Users(19999).SIDString, "S-1-22-1-29999");
  // Without a list, a single look-up reads the file as it is now.
  EXPECT_EQ(utLookupAccountName("u5", "").at(12), static_cast<uint8_t>((10005) & 0xFF));
}
