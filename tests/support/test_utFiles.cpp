/*
 * Tests the file helpers: replacing a file's bytes atomically, reads that refuse missing files,
 * FIFOs, folders and files over a size bound, creating nested folders, and splitting paths. Each
 * test works in its own TTempFolder. The last test forks writers that keep replacing one file and
 * kills each at a random moment. One whole version must still be on disk each time, and a later
 * atomic write into the same folder must remove what the killed writers left behind.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "TempFolder.h"
#include "utFiles.h"

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
  TTempFolder dir;
  const std::string path = dir.Path() + "report.txt";
  WriteFileAtomic(path, "old");
  // Seven bytes with a NUL, a 0xFF and CR LF, so the round trip is checked as binary data rather
  // than text.
  const std::string bytes("new\0\xff\r\n", 7);
  WriteFileAtomic(path, bytes);
  EXPECT_EQ(ReadFileBytes(path), bytes);
  // After two replacements the folder must hold only report.txt, which shows that no temporary
  // file is left beside it.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
  EXPECT_THROW(WriteFileAtomic(dir.Path() + "no/such/folder/x.txt", "x"), EFileError);
}

TEST(Files, ReadsAreBounded) {
  TTempFolder dir;
  const std::string path = dir.Write("big", std::string(1000, 'x'));
  EXPECT_EQ(ReadFileBytes(path, 1000).size(), 1000u);
  // The bound is inclusive: a 1000-byte file reads with a limit of 1000 and throws with 999.
  EXPECT_THROW(ReadFileBytes(path, 999), EFileError);
  EXPECT_THROW(ReadFileBytes(dir.Path() + "missing"), EFileError);
  // A FIFO or a folder is not read: opening a FIFO would wait for a writer.
  ASSERT_EQ(::mkfifo((dir.Path() + "fifo").c_str(), 0600), 0);
  EXPECT_THROW(ReadFileBytes(dir.Path() + "fifo"), EFileError);
  EXPECT_THROW(ReadFileBytes(dir.Path()), EFileError);
}

TEST(Files, PathsAndFolders) {
  TTempFolder dir;
  EXPECT_TRUE(ForceDirectories(dir.Path() + "a/b/c"));
  EXPECT_TRUE(ForceDirectories(dir.Path() + "a/b/c"));
  EXPECT_TRUE(DirectoryExists(dir.Path() + "a/b"));
  EXPECT_FALSE(FileExists(dir.Path() + "a"));
  EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/x/"), "/x/");
  EXPECT_EQ(ExtractFilePath("/a/b.txt"), "/a/");
  EXPECT_EQ(ExtractFileName("/a/b.txt"), "b.txt");
  EXPECT_EQ(ExtractFilePath("b.txt"), "");
}

TEST(Files, AProcessKilledWhileReplacingLeavesAWholeFileAndItsLitterIsRemoved) {
  TTempFolder dir;
  const std::string path = dir.Path() + "report.txt";
  // Two files of 2 << 20 = 2,097,152 bytes each, large enough that a kill can land in the middle
  // of a write.
  const std::string a(2u << 20, 'a'), b(2u << 20, 'b');
  // Written plainly: this process's first replacement in the folder comes
  // after the killed ones.
  dir.Write("report.txt", a);
  // A fixed seed keeps the kill delays, 5 to 45 ms, the same on every run.
  std::srand(12345);
  for (int round = 0; round < 8; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop: it writes b, a, b, ... until it is killed.
      for (int i = 0;; ++i) WriteFileAtomic(path, i % 2 ? a : b);
    }
    ::usleep(static_cast<useconds_t>(5000 + std::rand() % 40000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = ReadFileBytes(path);
    EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
  // Writing into the folder again clears what the dead writers left.
  WriteFileAtomic(dir.Path() + "other.txt", "x");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"other.txt", "report.txt"}));
}
