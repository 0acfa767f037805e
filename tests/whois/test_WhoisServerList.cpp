/*
 * Tests how whois server tables are parsed, merged and queried. SplitWhoisServerFields turns one
 * line into fields, and LoadWhoisServerList uses it to build "name=server" lines in a TStringList
 * from a program folder plus optional override folders. WhoisGetServer then matches a domain's
 * ending against those lines. When nothing matches, it falls back to kDefaultWhoisServer.
 */
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "WhoisServerList.h"

// Both '|' and blanks separate fields, and blanks around a '|' count as one separator. A lone or
// trailing '|' yields an empty field, while blank-only input yields none. Inside quotes, a doubled
// quote stands for one literal quote, and an unclosed quote runs to the end of the line. An
// embedded NUL ends the line.
TEST(WhoisServerFields, SeparatorsQuotesAndEmptyFields) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  } cases[] = {
      {"de|whois.denic.de", {"de", "whois.denic.de"}},
      {"  .de   whois.denic.de  ", {".de", "whois.denic.de"}},
      {".com \t | whois.verisign-grs.com", {".com", "whois.verisign-grs.com"}},
      {"|whois.any.example", {"", "whois.any.example"}},
      {"a||b", {"a", "", "b"}},
      {"a|", {"a", ""}},
      {"a | ", {"a", ""}},
      {"\"quoted | with blanks\"|server", {"quoted | with blanks", "server"}},
      {"\"say \"\"hi\"\"\" x", {"say \"hi\"", "x"}},
      {"\"open quote runs to the end", {"open quote runs to the end"}},
      {"\"ab\"cd|x", {"ab", "cd", "x"}},
      {"one", {"one"}},
      {"", {}},
      {"   \t", {}},
      {"a b c d", {"a", "b", "c", "d"}},
      {std::string("a|b\0|c", 6), {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitWhoisServerFields(c.line), c.fields) << c.line;
}

TEST(WhoisServerTable, LstFileGivesFirstAndSecondFields) {
  TTempFolder dir;
  // Line ends mix CRLF, LF and a bare CR. The single-field line and the blank line are dropped. A
  // third field is ignored, and an empty first field becomes the catch-all name.
  dir.Write("whois-servers.lst",
            ".de | whois.denic.de | ignored\r\n"
            "single-field\n"
            "\n"
            "|catch.all\r"
            "\"co.uk\" \"whois.nic.uk\"\n");
  // Because a .lst file exists in this folder, the .txt file is never read.
  dir.Write("whois-servers.txt", "txt=not.used\n");
  TStringList table;
  LoadWhoisServerList(dir.Path(), table);
  EXPECT_EQ(table.Lines(),
            (std::vector<std::string>{".de=whois.denic.de", "=catch.all", "co.uk=whois.nic.uk"}));
}

TEST(WhoisServerTable, TxtFileEntriesAreTakenUnchangedAndNoFileGivesNone) {
  TTempFolder dir;
  // Lines of the .txt file are kept verbatim apart from their line end, including spaces and lines
  // with no '='.
  dir.Write("whois-servers.txt", "de=whois.denic.de\r\n  com = spaced\nno equals\n");
  TStringList table;
  LoadWhoisServerList(dir.Path(), table);
  EXPECT_EQ(table.Lines(),
            (std::vector<std::string>{"de=whois.denic.de", "  com = spaced", "no equals"}));
  // A folder with neither file leaves the table empty, so every lookup falls back to the default
  // server.
  TTempFolder empty;
  TStringList none;
  LoadWhoisServerList(empty.Path(), none);
  EXPECT_TRUE(none.Empty());
  EXPECT_EQ(WhoisGetServer(none, "example.de"), kDefaultWhoisServer);
}

TEST(WhoisServerTable, TheAdministratorsAndTheUsersFilesWinOverTheShippedOne) {
  TTempFolder program, etc, user, missing;
  program.Write("whois-servers.lst", ".de | whois.denic.de\n.test | shipped.test\n");
  etc.Write("whois-servers.lst", ".test | etc.test\n.corp | whois.corp.example\n");
  user.Write("whois-servers.lst", ".test | user.test\n");
  TStringList table;
  // Later folders override earlier ones for the same name, and a folder that does not exist is
  // skipped.
  LoadWhoisServerList(program.Path(), table, {etc.Path(), missing.Path() + "none/", user.Path()});
  EXPECT_EQ(WhoisGetServer(table, "a.test"), "user.test");
  EXPECT_EQ(WhoisGetServer(table, "a.corp"), "whois.corp.example");
  EXPECT_EQ(WhoisGetServer(table, "a.de"), "whois.denic.de");
  // The folders the program reads: the administrator's, then the user's.
  ::setenv("XDG_CONFIG_HOME", user.Path().c_str(), 1);
  // The user folder is built as XDG_CONFIG_HOME followed by "corvina/".
  EXPECT_EQ(ServerOverrideFolders(), (std::vector<std::string>{"/etc/corvina/",
                                                               user.Path() + "corvina/"}));
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(WhoisGetServer, TheLastMatchingEntryWins) {
  const TStringList comThenLonger({"com=A", "example.com=B"});
  const TStringList longerThenCom({"example.com=B", "com=A"});
  const TStringList withCatchAll({"de=whois.denic.de", "=catch.all"});
  const TStringList upperCase({"DE=whois.denic.de"});
  const TStringList noServer({"de=whois.denic.de", "de=", "no equals"});
  struct Case {
    const TStringList* table;
    std::string domain, server;
  } cases[] = {
      {&comThenLonger, "www.example.com", "B"},
      {&comThenLonger, "other.com", "A"},
      {&longerThenCom, "www.example.com", "A"},
      {&withCatchAll, "example.de", "catch.all"},
      {&upperCase, "example.de", kDefaultWhoisServer},
      {&comThenLonger, "om", kDefaultWhoisServer},  // a name longer than the domain
      {&comThenLonger, "", kDefaultWhoisServer},
      {&noServer, "example.de", "whois.denic.de"},
  };
  for (const auto& c : cases) EXPECT_EQ(WhoisGetServer(*c.table, c.domain), c.server) << c.domain;
}

TEST(WhoisServerTable, TheShippedTableLoadsAndCoversCommonEndings) {
  TStringList table;
  LoadWhoisServerList(CORVINA_DATA_DIR "/", table);
  EXPECT_GT(table.Count(), 100u);
  EXPECT_EQ(WhoisGetServer(table, "example.de"), "whois.denic.de");
  EXPECT_EQ(WhoisGetServer(table, "example.co.uk"), "whois.nic.uk");
  // The shipped table sends .com domains to the default server.
  EXPECT_EQ(WhoisGetServer(table, "example.com"), kDefaultWhoisServer);
  EXPECT_EQ(WhoisGetServer(table, "example.co.za"), "whois.registry.net.za");
}
