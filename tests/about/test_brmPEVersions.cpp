/*
 * Tests the version-information reader. It reads the program's own block both through
 * GetVersionRes and through the lower-level size, read and query calls. It checks that files
 * without a block leave a caller's list untouched. It writes blocks built by MakeVersionInfoBlock
 * into ELF files and reads them back. Last, it checks that blocks whose length words run past the
 * bytes read are refused.
 */
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "VersionElf.h"
#include "brmPEVersions.h"

namespace {
using V = std::vector<std::string>;
}

TEST(VersionInfo, TheProgramsOwnBlockReadFromItsFile) {
  ASSERT_EQ(GetVersionResCount(CORVINA_PROGRAM), 1);
  TStringList info;
  ASSERT_TRUE(GetVersionRes(CORVINA_PROGRAM, 0, info));
  EXPECT_EQ(info.Values("CompanyName"), "Brenmoor");
  EXPECT_EQ(info.Values("FileVersion"), "0.4.2.4");
  EXPECT_EQ(info.Values("ProductVersion"), "0.4.2.0");
  EXPECT_EQ(info.Values("InternalName"), "Corvina");
  EXPECT_EQ(info.Values("OriginalFilename"), "corvina");
  EXPECT_EQ(info.Values("ProductName"), "Corvina");
  // Names keep the order in which they are stored in the block.
  EXPECT_EQ(info.Names(0), "FileVersion");
  EXPECT_EQ(info.Count(), 12u);  // no Translators line
  // A string with an empty value still gets its own line.
  EXPECT_EQ(info[3], "Comments=");
  // The fixed part and the translation table.
  uint32_t handle = 0;
  // The handle from the size call is passed on to the read.
  const uint32_t size = GetFileVersionInfoSizeA(CORVINA_PROGRAM, &handle);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(CORVINA_PROGRAM, handle, size, block.data()));
  const void* value = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  // The fixed part is 13 four-byte words. It is copied out with memcpy so the words are read
  // without alignment assumptions.
  ASSERT_EQ(length, 52u);
  uint32_t fixed[13];
  std::memcpy(fixed, value, 52);
  EXPECT_EQ(fixed[0], 0xFEEF04BDu);
  EXPECT_EQ(fixed[2], 0x00000004u);  // 0.4
  EXPECT_EQ(fixed[3], 0x00020004u);  // 2.4
  // The product version of the fixed part is the file version too.
  EXPECT_EQ(fixed[4], 0x00000004u);
  EXPECT_EQ(fixed[5], 0x00020004u);
  // A query path with doubled backslashes is still found.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\\\VarFileInfo\\\\Translation", &value, &length));
  EXPECT_EQ(length, 4u);
  TLangAndCodepage lang;
  std::memcpy(&lang, value, 4);
  // The language and code page, as four upper-case hex digits each, form the key used under
  // StringFileInfo.
  EXPECT_EQ(WordToHex(lang.wLanguage) + WordToHex(lang.wCodepage), "180904E4");
  // A name that the string table lacks gives false.
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\180904E4\\NoSuch", &value, &length));
}

TEST(VersionInfo, FilesWithoutABlockAndBlocksOfTheTestsOwn) {
  TTempFolder dir;
  // The three files are a text file, the test binary (which has no block) and a path that does not
  // exist.
  for (const std::string& file : {dir.Write("text.txt", "not a program"), std::string(CORVINA_TEST_BINARY),
                                  dir.Path() + "missing"}) {
    EXPECT_EQ(GetFileVersionInfoSizeA(file, nullptr), 0u) << file;
    EXPECT_EQ(GetVersionResCount(file), 0) << file;
    TStringList list({"kept"});
    EXPECT_FALSE(GetVersionRes(file, 0, list));
    // A failed read leaves the caller's list exactly as it was.
    EXPECT_EQ(list.Lines(), V{"kept"});
  }
  TVersionInfoSource source;
  // A UTF-8 value and a value with CR LF inside it are both expected back byte for byte.
  source.strings = {{"ProductName", "Gr\xc3\xbcn & Co"}, {"Translators", "German=Team A\r\nFrench=Team B"}};
  const std::string file = dir.Path() + "own";
  WriteElfWithVersionBlock(file, MakeVersionInfoBlock(source));
  TStringList info;
  ASSERT_TRUE(GetVersionRes(file, 0, info));
  EXPECT_EQ(info.Values("ProductName"), "Gr\xc3\xbcn & Co");
  // A name the source did not give reads as empty.
  EXPECT_EQ(info.Values("FileVersion"), "");
  EXPECT_EQ(info.Values("Translators"), "German=Team A\r\nFrench=Team B");
  // Index 1 is past the only block.
  EXPECT_FALSE(GetVersionRes(file, 1, info));
  EXPECT_EQ(WordToHex(0x1809), "1809");
  // Values are padded to four digits and written in upper case.
  EXPECT_EQ(WordToHex(0xa), "000A");
}

TEST(VersionInfo, ABlockLongerThanItsSectionIsRefused) {
  // The block's own length word, and every node's, must lie within the
  // bytes read: a section of 5 bytes whose block says 6, one of a single
  // byte, and a whole block cut short are no version blocks.
  TTempFolder dir;
  std::vector<uint8_t> whole = MakeVersionInfoBlock(TVersionInfoSource{});
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  const std::vector<std::vector<uint8_t>> blocks = {{6, 0, 0, 0, 0}, {6}, cut};
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::string file = dir.Path() + "short" + std::to_string(i);
    WriteElfWithVersionBlock(file, blocks[i]);
    const uint32_t size = GetFileVersionInfoSizeA(file, nullptr);
    // The buffer is larger than the reported size and pre-filled, so a refused read is tested
    // against spare room.
    std::vector<uint8_t> block(size + 64, 0xAB);
    EXPECT_FALSE(GetFileVersionInfoA(file, 0, size, block.data())) << i;
    EXPECT_EQ(GetVersionResCount(file), 0) << i;
  }
  // A caller's buffer smaller than the block is refused too.
  const std::string file = dir.Path() + "whole";
  WriteElfWithVersionBlock(file, whole);
  // This buffer is 8 bytes short of the block.
  std::vector<uint8_t> small(whole.size() - 8);
  EXPECT_FALSE(GetFileVersionInfoA(file, 0, static_cast<uint32_t>(small.size()), small.data()));
}
