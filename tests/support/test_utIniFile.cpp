/*
 * Tests TIniDocument, an INI text held in memory that can be read, changed, saved to a file and
 * loaded again. The cases pin down how text is parsed: names are matched without regard to case,
 * blanks are trimmed, comments and lines before the first section are dropped, and a repeated
 * section is merged into one. They also fix the strict decimal rule for integers and the CRLF
 * layout that writing produces. The last test checks that lookups stay fast on documents with a
 * hundred thousand sections or keys.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "TempFolder.h"
#include "utFiles.h"
#include "utIniFile.h"

TEST(IniDocument, ParsesSectionsKeysAndSkipsTheRest) {
  // Line endings are mixed: CRLF, LF, and a lone CR after 'Name=a = b', so 'flag' stands on a line
  // of its own.
  const TIniDocument ini(
      "dropped=before any section\r\n"
      "  [Corvina]  \r\n"
      "; a comment\n"
      "\n"
      "  BartPE = 1 \r\n"
      "Name=a = b\r"
      "flag\n"
      "[Other]\n"
      "BartPE=2\n"
      "[corvina]\n"
      "Late=x\n");
  EXPECT_FALSE(ini.ValueExists("", "dropped"));
  EXPECT_EQ(ini.ReadInteger("CORVINA", "bartpe", 0), 1);
  // Only the first '=' splits key from value, so the value keeps its inner ' = '.
  EXPECT_EQ(ini.ReadString("Corvina", "Name", ""), "a = b");
  EXPECT_TRUE(ini.ValueExists("Corvina", "flag"));
  // A line without '=' is a key with an empty value, not a missing one, so the default 'd' is not
  // used.
  EXPECT_EQ(ini.ReadString("Corvina", "flag", "d"), "");
  EXPECT_EQ(ini.ReadInteger("Other", "BartPE", 0), 2);
  // A section that appears twice is one section.
  EXPECT_EQ(ini.ReadString("Corvina", "Late", ""), "x");
  // Section names keep the spelling of their first appearance and follow document order.
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Corvina", "Other"}));
  EXPECT_EQ(ini.ReadString("Missing", "key", "default"), "default");
}

TEST(IniDocument, IntegersAreDecimalAndAnythingElseIsMissing) {
  // Only an optional sign followed by decimal digits counts. A hex or '$' prefix, a fraction, an
  // inner blank or a value outside 64 bits gives the default 99, while the smallest long long
  // still parses.
  const std::pair<std::string, long long> cases[] = {
      {"1", 1},
      {"-12", -12},
      {"+7", 7},
      {"0", 0},
      {"007", 7},
      {"word", 99},
      {"1x", 99},
      {"", 99},
      {"$10", 99},
      {"0x10", 99},
      {"1.5", 99},
      {"- 1", 99},
      {"99999999999999999999", 99},
      {"-9223372036854775808", -9223372036854775807LL - 1},
  };
  for (const auto& [value, expected] : cases) {
    const TIniDocument ini("[s]\nk=" + value + "\n");
    EXPECT_EQ(ini.ReadInteger("s", "k", 99), expected) << value;
  }
  const TIniDocument ini("[s]\nyes=2\nno=0\nword=true\n");
  EXPECT_TRUE(ini.ReadBool("s", "yes", false));
  EXPECT_FALSE(ini.ReadBool("s", "no", true));
  // 'true' is no integer, so the default decides, while a nonzero number such as 2 reads as true.
  EXPECT_TRUE(ini.ReadBool("s", "word", true));
}

TEST(IniDocument, WritingReplacesTheWholeFile) {
  TIniDocument ini("[B]\nx=1\n[A]\n");
  ini.WriteString("a", "Key", "v");
  ini.WriteInteger("B", "X", 5);
  ini.WriteBool("C", "on", true);
  // Writes find an existing section or key whatever its case, and the first spelling is kept: 'X'
  // updates 'x'. New sections are appended, every line ends in CRLF, and a blank line follows each
  // section.
  EXPECT_EQ(ini.Text(), "[B]\r\nx=5\r\n\r\n[A]\r\nKey=v\r\n\r\n[C]\r\non=1\r\n\r\n");
  TTempFolder dir;
  const std::string path = dir.Path() + "t.ini";
  ini.SaveToFile(path);
  // Saving and loading again gives back the same text.
  EXPECT_EQ(TIniDocument::FromFile(path).Text(), ini.Text());
  ini.EraseSection("b");
  EXPECT_FALSE(ini.SectionExists("B"));
  // A missing file reads as an empty document.
  EXPECT_TRUE(TIniDocument::FromFile(dir.Path() + "none.ini").SectionNames().empty());
}

TEST(IniDocument, NamesAreFoundByIndexWhateverTheDocumentsSize) {
  // The first key of a name counts, also after writes and erasures.
  TIniDocument ini("[S]\nk=first\nK=second\n[T]\nx=1\n[U]\ny=2\n");
  // Of two keys that differ only in case, a lookup finds the first, and a write updates that one
  // instead of adding a key.
  EXPECT_EQ(ini.ReadString("s", "K", ""), "first");
  EXPECT_EQ(ini.KeyNames("S"), (std::vector<std::string>{"k", "K"}));
  ini.WriteString("S", "K", "third");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "third");
  ini.EraseSection("t");
  EXPECT_EQ(ini.ReadString("U", "y", ""), "2");
  ini.WriteString("t", "z", "3");
  // A section written after it was erased is appended at the end, in the spelling of the write.
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"S", "U", "t"}));

  // 100,000 sections and a section of 100,000 keys, each looked up: a
  // search per name would take minutes, an index a fraction of a second.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "[Section" + std::to_string(i) + "]\n";
  text += "[Messages]\n";
  for (int i = 0; i < 100000; ++i) text += "Key" + std::to_string(i) + "=v\n";
  const auto start = std::chrono::steady_clock::now();
  const TIniDocument big(text);
  int found = 0;
  for (int i = 0; i < 100000; i += 7) found += big.SectionExists("SECTION" + std::to_string(i));
  for (const std::string& key : big.KeyNames("messages"))
    found += big.ReadString("Messages", key, "") == "v";
  // Sections 0, 7, ..., 99995 are checked: ceil(100000 / 7) = 14286 names. Every one of the
  // 100,000 keys of Messages is also checked.
  EXPECT_EQ(found, 14286 + 100000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
