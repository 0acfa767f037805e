// The program as an installed package runs it: a program folder the user
// cannot write (made by root). Everything the program writes goes to the
// user's folder, and no lookup ends in an error. Root may write any folder,
// so as root the test runs itself again as nobody.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "FormUnitMain.h"
#include "LoopbackServer.h"
#include "ScriptedDialogs.h"
#include "TempFolder.h"
#include "plPaths.h"
#include "utFiles.h"
#include "utPathSolve.h"

namespace {

constexpr const char* kProgramFolderVariable = "CORVINA_TEST_READ_ONLY_PROGRAM";

size_t FilesBelow(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    n += e.is_regular_file();
  return n;
}

}  // namespace

TEST(InstalledProgram, AReadOnlyProgramFolderKeepsEverythingInTheUsersFolder) {
  const char* given = std::getenv(kProgramFolderVariable);
  std::unique_ptr<TTempFolder> made;
  std::string program = given ? given : "";
  if (!given) {
    made = std::make_unique<TTempFolder>();
    program = made->Path();
    made->Write("whois-servers.lst", ".test | 127.0.0.1\n");
    ASSERT_EQ(::chmod((program + "whois-servers.lst").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
    if (::getuid() == 0) {
      // Root made it; nobody runs the program in it.
      ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::setenv(kProgramFolderVariable, program.c_str(), 1);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
          ::_exit(90);
        ::execl("/proc/self/exe", "test_app",
                "--gtest_filter=InstalledProgram.AReadOnlyProgramFolderKeepsEverythingInTheUsersFolder",
                static_cast<char*>(nullptr));
        ::_exit(91);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 91)
        GTEST_SKIP() << "nobody may not run the test program where it lies (a folder of root's)";
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the test as nobody failed (see its output above)";
      return;
    }
  }
  ASSERT_FALSE(IsProgramFolderWritable(program)) << program;
  TTempFolder home;
  ::setenv("HOME", home.Path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home.Path() + "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.Path() + "config").c_str(), 1);
  utPathSolveInit();
  const std::string user = home.Path() + "data/Corvina/";
  const size_t before = FilesBelow(program);
  {
    TLoopbackServer server(TLoopbackServer::Answer("Domain Name: EXAMPLE.TEST\nAdmin: a@b.test\n"));
    TScriptedDialogs dialogs;
    TformMain form(program);
    form.idWhoIs.Port = server.Port();
    EXPECT_EQ(form.appPathData, user);
    dialogs.inputs.push_back(QString("example.test"));
    form.aWhoisQuerySingle->trigger();
    EXPECT_TRUE(dialogs.reports.isEmpty()) << dialogs.reports.join("\n").toStdString();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("\n").toStdString();
    EXPECT_EQ(form.sbarWhois->PanelText(0), "Query (whois) for example.test finished.");
    EXPECT_TRUE(FileExists(user + "Query/Whois/example.test.txt"));
    EXPECT_TRUE(FileExists(user + "lookups.sqlite"));
    // Saving the report offers the user's folder; the filter and the old
    // reports find the lookup there.
    dialogs.files.push_back(QString::fromStdString(user + "saved.txt"));
    form.aWhoisQuerySave->trigger();
    EXPECT_TRUE(FileExists(user + "saved.txt"));
    form.aWhoisFilterEmails->trigger();
    EXPECT_EQ(form.tvWhoisFiltered->topLevelItemCount(), 1);
    form.WhoisFillQueryList();
    ASSERT_EQ(form.popupWhoisQueryLoadOld->actions().size(), 1);
    EXPECT_EQ(form.popupWhoisQueryLoadOld->actions()[0]->menu()->actions()[0]->statusTip(),
              QString::fromStdString(user + "Query/Whois/example.test.txt"));
    dialogs.files.push_back(QString::fromStdString(user + "Filter/Whois/result.txt"));
    form.aWhoisFilterSave->trigger();
    EXPECT_EQ(dialogs.fileDialogs.back().fileName.toStdString().rfind(user + "Filter/Whois/", 0),
              0u);
    EXPECT_TRUE(dialogs.reports.isEmpty());
  }
  // Nothing was written beside the program, the English language file
  // included.
  EXPECT_EQ(FilesBelow(program), before);
  EXPECT_FALSE(DirectoryExists(program + "Query"));
  if (made) ::chmod(program.c_str(), 0755);
}

TEST(InstalledProgram, AnInstalledProgramsFolderIsNeverWrittenEvenByRoot) {
  TTempFolder own;
  EXPECT_TRUE(IsProgramFolderWritable(own.Path()));
  // Below /usr a package manager owns the files: root's writable /usr/lib
  // counts as read-only as well.
  EXPECT_FALSE(IsProgramFolderWritable("/usr/lib/"));
  EXPECT_FALSE(IsProgramFolderWritable("/usr/lib/corvina-not-installed/"));
}
