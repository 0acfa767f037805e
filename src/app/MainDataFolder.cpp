#include "MainDataFolder.h"

#include "plPaths.h"
#include "utFiles.h"
#include "utIniFile.h"

std::string ChooseDataFolder(const std::string& appPathFixed, const std::string& appDataFolder) {
  const TIniDocument ini = TIniDocument::FromFile(appPathFixed + "Toolbench.ini");
  if (ini.ReadInteger("Corvina", "BartPE", 0) == 1)
    return IncludeTrailingPathDelimiter(appDataFolder);
  // An installed program's folder is read-only: the reports, filter
  // results and lists go to the user's folder, beside the lookup history.
  if (!IsProgramFolderWritable(appPathFixed))
    return IncludeTrailingPathDelimiter(appDataFolder) + "Corvina/";
  return appPathFixed;
}
