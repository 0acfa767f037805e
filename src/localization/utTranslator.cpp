/*
 * Loads and saves language files, which are INI documents, stored plainly or as one zlib stream
 * behind an indicator marker. It keeps the loaded language's messages, with built-in defaults as a
 * fallback. Peek lists the languages found in the program and user folders and fills the attached
 * menu and list view. The preferred language's name is kept in the registry, under a key rebuilt
 * from the product name on each configuration update. Load applies a file to the application and
 * its forms, then calls the registered load handlers, the owner's custom load and the completion
 * callback, in that order.
 */
#include "utTranslator.h"

#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "brmConfig.h"
#include "brmRegTools.h"
#include "plPaths.h"
#include "utCodePage.h"
#include "utFileSysWin.h"
#include "utFiles.h"
#include "utStrings.h"
#include "utTranslatorLock.h"

TAppTranslator* ApplicationTranslator = nullptr;

namespace {

// The file stem: the name without folder and extension.
std::string FileStem(const std::string& path) {
  // Example: "Languages/a.b.lng" gives "a.b". A leading dot alone is kept, so ".lng" stays ".lng".
  std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The code page of a Windows character set, as iconv names it.
const char* CharsetCodePage(int charset) {
  // Character sets not listed give nullptr, and the caller then falls back to Windows-1252.
  switch (charset) {
    case 77:
      return "MACINTOSH";
    case 128:
      return "CP932";
    case 129:
      return "CP949";
    case 134:
      return "CP936";
    case 136:
      return "CP950";
    case 161:
      return "CP1253";
    case 162:
      return "CP1254";
    case 163:
      return "CP1258";
    case 177:
      return "CP1255";
    case 178:
      return "CP1256";
    case 186:
      return "CP1257";
    case 204:
      return "CP1251";
    case 222:
      return "CP874";
    case 238:
      return "CP1250";
    case 255:
      return "CP437";
    default:
      return nullptr;
  }
}

bool ConvertWithIconv(std::string_view text, const char* codePage, std::string& out) {
  iconv_t cd = ::iconv_open("UTF-8", codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // A copy, because iconv takes a non-const input pointer.
  std::string input(text);
  // Room for four output bytes per input byte plus 16. A text needing more makes iconv fail, and
  // the caller then falls back.
  out.assign(input.size() * 4 + 16, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  char* dest = out.data();
  size_t outLeft = out.size();
  // iconv returns (size_t)-1 for an invalid or incomplete sequence or a full buffer. out is still
  // cut to what was converted, but on false the caller discards it.
  const bool ok = ::iconv(cd, &in, &inLeft, &dest, &outLeft) != static_cast<size_t>(-1);
  ::iconv_close(cd);
  out.resize(out.size() - outLeft);
  return ok;
}

}  // namespace

std::string UnicodeFromMultiByteAndCharSet(std::string_view text, int charset) {
  // Text that is already valid UTF-8 is returned unchanged, whatever the character set.
  if (IsValidUtf8(text)) return std::string(text);
  std::string converted;
  if (const char* codePage = CharsetCodePage(charset);
      codePage && ConvertWithIconv(text, codePage, converted))
    return converted;
  return Windows1252ToUtf8(text);
}

// Example: "50% done.\r\nok" becomes "50%% done.%0D%0Aok". Only "% " and "%." are doubled, so a
// "%" before any other character stays single.
void FreeStringToIniString(std::string& s) {
  s = ReplaceAll(s, "% ", "%% ");
  s = ReplaceAll(s, "%.", "%%.");
  s = ReplaceAll(s, "\r\n", "%0D%0A");
}

void IniStringToFreeString(std::string& s) {
  s = LineToString(s);
  s = ReplaceAll(s, "%%", "%");
}

// Text shorter than five bytes, or not starting with indicator + "1", is returned as it is and
// read as a plain INI file.
std::string LanguageFileText(std::string_view bytes, std::string_view indicator) {
  const std::string marker = std::string(indicator) + "1";
  if (bytes.size() < 5 || bytes.compare(0, marker.size(), marker) != 0) return std::string(bytes);
  // One zlib stream after the marker, inflated 4096 bytes at a time until
  // a block comes back short; an error or the size bound ends the reading
  // with what came so far.
  std::string text;
  z_stream zs{};
  // If zlib cannot be set up, the text is empty and the document loads with no sections.
  if (inflateInit(&zs) != Z_OK) return text;
  // zlib's input pointer is non-const, but inflate only reads through it.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + marker.size()));
  zs.avail_in = static_cast<uInt>(bytes.size() - marker.size());
  constexpr size_t kBlock = 4096;
  char block[kBlock];
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(block);
    zs.avail_out = kBlock;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = kBlock - zs.avail_out;
    // The loop ends once text reaches kMaxLanguageText, so room never underflows. With 100 bytes
    // of room left and 4096 inflated, only 100 are kept and the loop stops.
    const size_t room = kMaxLanguageText - text.size();
    text.append(block, std::min(got, room));
    // A stream of exactly two full blocks needs a third call, which yields 0 bytes and ends the
    // loop. Z_BUF_ERROR only means no progress was possible, and the short-block test then stops
    // the loop.
    if (got < kBlock || (rc != Z_OK && rc != Z_BUF_ERROR) || text.size() >= kMaxLanguageText) break;
  }
  inflateEnd(&zs);
  return text;
}

void CompressedIniStringsLoad(TIniDocument& mif, const std::string& Filename,
                              const std::string& indicator) {
  mif.SetText(LanguageFileText(ReadFileBytes(Filename), indicator));
}

TAppTranslator::TAppTranslator() {
  // The configuration manager must exist before any translator is built, since the registry key
  // and the update handler both come from it.
  if (!GConfigManager) throw std::runtime_error("Please do include brmConfig!");
  FFilePath = GetProgramFolder() + "Languages/";
  ConfigManagerUpdated();
  // The manager may outlive this translator: its handler then does nothing.
  alive_ = std::make_shared<TAppTranslator*>(this);
  GConfigManager->RegisterConfigUpdateHandler([alive = std::weak_ptr<TAppTranslator*>(alive_)] {
    if (const auto self = alive.lock()) (*self)->ConfigManagerUpdated();
  });
}

TAppTranslator::~TAppTranslator() {
  // Reset first, so the handler registered in the constructor finds nothing to lock from here on.
  alive_.reset();
  FSaveHandlers.clear();
  FLoadHandlers.clear();
}

void TAppTranslator::SetRegistryParams(HKEY RootKey, const std::string& Key,
                                       const std::string& Value) {
  FRegistryRootKey = RootKey;
  FRegistryKey = Key;
  FRegistryValue = Value;
}

void TAppTranslator::SetFileParams(const std::string& Path, const std::string& Extension) {
  FFilePath = Path;
  FFileExtension = Extension;
}

void TAppTranslator::SetDefaultMessagesFromArrays(const std::vector<TutTranslationString>& aData) {
  FDefaultMessages.Clear();
  // Each entry holds the name in [0] and the default text in [1].
  for (const TutTranslationString& pair : aData) FDefaultMessages.SetValue(pair[0], pair[1]);
}

void TAppTranslator::ConfigManagerUpdated() {
  // Rebuilt from the product name at every update, overwriting any key set through
  // SetRegistryParams before it.
  if (GConfigManager) FRegistryKey = "\\Software\\Brenmoor\\" + GConfigManager->ProductName();
}

std::string TAppTranslator::GetMessage(std::string_view Name) const {
  // The loaded language's message wins; otherwise the default of that name is returned.
  const int i = FMessages.IndexOfName(Name);
  if (i >= 0) return FMessages.ValueFromIndex(static_cast<size_t>(i));
  return FDefaultMessages.Values(Name);
}

void TAppTranslator::CompressedStringsLoad(TIniDocument& mif, const std::string& Filename) const {
  CompressedIniStringsLoad(mif, Filename, FCompressIndicator);
}

TBiDiMode TAppTranslator::BidiFromIni(const TIniDocument& ini) {
  // Upper-cased first, so "rl" counts as "RL". A missing or unknown value gives left-to-right.
  const std::string mode = UpperCaseAZ(ini.ReadString("Main", "BiDiMode", "LR"));
  if (mode == "RL") return bdRightToLeft;
  if (mode == "RLNA") return bdRightToLeftNoAlign;
  if (mode == "RLRO") return bdRightToLeftReadingOnly;
  return bdLeftToRight;
}

void TAppTranslator::AssignMyFontToFont(TFontSettings& AFont) const {
  AFont.Charset = FLoadedFont.Charset;
  AFont.Name = FLoadedFont.Name;
  AFont.Size = FLoadedFont.Size;
}

void TAppTranslator::LoadMessages(const TIniDocument& Ini) {
  const bool utf8 = Ini.ReadBool("Main", "FontUTF8", false);
  FMessages.Clear();
  // Stored as name=value lines so GetMessage can find them by IndexOfName.
  for (const std::string& key : Ini.KeyNames("Messages"))
    FMessages.Add(key + "=" + Ini.ReadString("Messages", key, ""));
  for (size_t i = 0; i < FMessages.Count(); ++i) {
    std::string line = FMessages[i];
    IniStringToFreeString(line);
    // The system's code page is UTF-8: a UTF-8 text stands as it is, and one
    // that is not UTF-8 fails.
    FMessages[i] = utf8 && !IsValidUtf8(line) ? "---" + line : line;
  }
}

void TAppTranslator::SaveMessages(TIniDocument& Ini) const {
  // Only the default messages are written, with their default texts and escapes, so a saved file
  // holds every message name the program knows.
  for (size_t i = 0; i < FDefaultMessages.Count(); ++i) {
    std::string text = FDefaultMessages.ValueFromIndex(i);
    FreeStringToIniString(text);
    Ini.WriteString("Messages", FDefaultMessages.Names(i), text);
  }
}

void TAppTranslator::RegisterLoadHandler(TLocalizationLoadEvent Handler) {
  FLoadHandlers.push_back(Handler);
}

void TAppTranslator::RegisterSaveHandler(TLocalizationSaveEvent Handler) {
  FSaveHandlers.push_back(Handler);
}

void TAppTranslator::NotifyLoadHandlers(const TIniDocument& Ini) const {
  // Called in registration order; empty handlers are skipped.
  for (const TLocalizationLoadEvent handler : FLoadHandlers)
    if (handler) handler(Ini);
}

void TAppTranslator::NotifySaveHandlers(TIniDocument& Ini) const {
  for (const TLocalizationSaveEvent handler : FSaveHandlers)
    if (handler) handler(Ini);
}

// --- finding, loading and saving languages -----------------------------------

void TAppTranslator::PeekFolder(const std::string& folder, bool useAtomsLock) {
  // Sorting lists each folder's languages in file-name order. The program folder is peeked first,
  // so its files win over same-named ones in the user folder.
  TStringList names = WindowsFindFileList(folder + "*." + FFileExtension, true, false);
  names.Sort();
  for (const std::string& file : names.Lines()) {
    const std::string stem = FileStem(file);
    // A language found in the program folder is not listed again.
    if (std::any_of(FLanguageList.begin(), FLanguageList.end(),
                    [&](const auto& l) { return SameText(l->Name, stem); }))
      continue;
    auto language = std::make_unique<TAppLanguage>();
    language->Filename = folder + file;
    language->Name = stem;
    language->RealName = stem;
    {
      // The lock is held only while the file is read. A read that fails keeps whatever was read
      // before the error, and the rest keeps its defaults, such as RealName equal to the stem.
      TLanguageLoadLock lock(useAtomsLock);
      try {
        TIniDocument ini;
        CompressedStringsLoad(ini, language->Filename);
        language->RealName = ini.ReadString("Main", "LanguageName", "");
        if (language->RealName.empty()) language->RealName = language->Name;
        language->Hint = ini.ReadString("Main", "Use", "");
        language->FontName = ini.ReadString("Main", "FontName", "MS Sans Serif");
        language->FontSize = static_cast<int>(ini.ReadInteger("Main", "FontSize", 8));
        language->FontCharset = static_cast<int>(ini.ReadInteger("Main", "FontCharset", 0));
        LoadBitmapFromIni(ini, "Images", "Flag16", language->Flag16);
        LoadBitmapFromIni(ini, "Images", "Flag32", language->Flag32);
      } catch (const std::exception&) {
      }
    }
    language->WideName = UnicodeFromMultiByteAndCharSet(language->RealName, language->FontCharset);
    language->WideHint = UnicodeFromMultiByteAndCharSet(language->Hint, language->FontCharset);
    // A flag enters the image list only at its exact width; otherwise the language's image index
    // is not set here.
    if (language->Flag16.width() == 16) language->Image16Index = FImage16List.Add(language->Flag16);
    if (language->Flag32.width() == 32) language->Image32Index = FImage32List.Add(language->Flag32);
    FLanguageList.push_back(std::move(language));
  }
}

void TAppTranslator::Peek(bool useAtomsLock) {
  // The user folder is skipped when it is the program folder. If neither folder exists, the old
  // list is kept, and the menu and list view are still refilled.
  const bool program = !FFilePath.empty() && DirectoryExists(FFilePath);
  const bool user =
      !FUserFilePath.empty() && FUserFilePath != FFilePath && DirectoryExists(FUserFilePath);
  if (program || user) {
    FLanguageList.clear();
    FImage16List.Clear();
    FImage32List.Clear();
    if (program) PeekFolder(IncludeTrailingPathDelimiter(FFilePath), useAtomsLock);
    if (user) PeekFolder(IncludeTrailingPathDelimiter(FUserFilePath), useAtomsLock);
  }
  FillMenuItem();
  FillListView();
}

std::string TAppTranslator::WritableFilePath() const {
  // The program's own folder is written only where the program may keep
  // files: it is not even created in an installed program's folder.
  const std::string own = IncludeTrailingPathDelimiter(FFilePath);
  // A folder that does not exist yet is judged by its parent: own.substr drops the trailing
  // delimiter, and ExtractFilePath then yields the parent, so "<folder>/Languages/" is judged by
  // "<folder>/".
  const bool ownWritable =
      DirectoryExists(own) ? IsProgramFolderWritable(own)
                           : IsProgramFolderWritable(ExtractFilePath(own.substr(0, own.size() - 1)));
  if (!FFilePath.empty() && ownWritable && ForceDirectories(own)) return own;
  if (!FUserFilePath.empty() && ForceDirectories(FUserFilePath))
    return IncludeTrailingPathDelimiter(FUserFilePath);
  // When neither folder can be used, the program path is returned anyway, and writing there may
  // fail.
  return IncludeTrailingPathDelimiter(FFilePath);
}

std::string TAppTranslator::LanguageFileName(const std::string& Name) const {
  const std::string file = Name + "." + FFileExtension;
  const std::string inProgram = IncludeTrailingPathDelimiter(FFilePath) + file;
  // The user folder is used only when the file is missing from the program folder and present
  // there; otherwise the program path is returned even if no file exists.
  if (FUserFilePath.empty() || FileExists(inProgram)) return inProgram;
  const std::string inUser = IncludeTrailingPathDelimiter(FUserFilePath) + file;
  return FileExists(inUser) ? inUser : inProgram;
}

void TAppTranslator::Load(TLocalizableApplication* App, const std::string& Filename,
                          bool useAtomsLock) {
  // A missing file changes nothing. A file that fails to parse still goes through every step with
  // an empty document, so the texts fall back to defaults.
  if (!FileExists(Filename)) return;
  FFilename = Filename;
  // The lock covers the whole load, forms and handlers included.
  TLanguageLoadLock lock(useAtomsLock);
  TIniDocument ini;
  try {
    CompressedStringsLoad(ini, Filename);
  } catch (const std::exception&) {
  }
  FLanguageName = FileStem(Filename);
  FLanguageRealName = ini.ReadString("Main", "LanguageName", "");
  FLanguageHint = ini.ReadString("Main", "Use", "");
  FHelpFile = ini.ReadString("Main", "HelpFile", "Help/English.chm");
  if (App) {
    if (FLocalizedHelpFile) App->SetHelpFile(IncludeTrailingPathDelimiter(FProgramFolder) + FHelpFile);
    App->SetBiDiMode(BidiFromIni(ini));
  }
  // Each step has its own try, so one failure does not stop the rest.
  try {
    LoadMessages(ini);
  } catch (const std::exception&) {
  }
  try {
    LoadImages(ini);
  } catch (const std::exception&) {
  }
  if (App) {
    for (TLocalizableForm* form : App->Forms()) {
      try {
        form->LoadFromIni(*this, ini);
      } catch (const std::exception&) {
      }
    }
    // The menu, hint and icon fonts.
    TFontSettings font;
    AssignMyFontToFont(font);
    App->SetApplicationFont(font);
  }
  // The handlers and the custom load share one try: an exception in one handler skips the later
  // handlers and the custom load.
  try {
    NotifyLoadHandlers(ini);
    if (FOwnerCustomLoad) FOwnerCustomLoad(ini);
  } catch (const std::exception&) {
  }
  // Runs outside any try, so its exceptions reach the caller.
  if (FApplicationLoadCompleted) FApplicationLoadCompleted();
}

TIniDocument TAppTranslator::SaveDocument(TLocalizableApplication* App,
                                          const std::string& Filename) {
  // Starts from the file's current content, so keys not written here, such as the flags, survive.
  // FOwnerCustomSave runs last and can overwrite any earlier entry.
  TIniDocument ini = TIniDocument::FromFile(Filename);
  SaveMessages(ini);
  NotifySaveHandlers(ini);
  ini.WriteString("Main", "LanguageName",
                  FLanguageRealName.empty() ? ExtractFileName(Filename) : FLanguageRealName);
  ini.WriteString("Main", "Use", FLanguageHint);
  ini.WriteString("Main", "HelpFile", FHelpFile);
  if (App)
    for (TLocalizableForm* form : App->Forms())
      if (form->Tag() == 0) form->SaveToIni(*this, ini, false);
  if (FOwnerCustomSave) FOwnerCustomSave(ini);
  return ini;
}

void TAppTranslator::Save(TLocalizableApplication* App, const std::string& Filename) {
  // If building the document throws, nothing is written.
  WriteFileAtomic(Filename, SaveDocument(App, Filename).Text());
}

void TAppTranslator::MakeDefault() {
  try {
    const std::string fn = WritableFilePath() + "English." + FFileExtension;
    // The names are set before SaveDocument, which writes them into the document's Main section.
    FLanguageHint = "Use english language";
    FLanguageRealName = "English";
    FLanguageName = "English";
    // The texts and both flags go into one document, written once: a
    // reader never meets a file that has the texts but not yet the flags.
    TIniDocument ini;
    try {
      // If building fails, the file's existing content is used, so the flags are still written.
      ini = SaveDocument(FApplication, fn);
    } catch (const std::exception&) {
      ini = TIniDocument::FromFile(fn);
    }
    const QImage flag16 = BuiltInFlag("ENGLISH16");
    // Both image lists end up holding only the English flags.
    FImage16List.Clear();
    FImage16List.Add(flag16);
    SaveBitmapToIni(ini, "Images", "Flag16", flag16);
    const QImage flag32 = BuiltInFlag("ENGLISH32");
    FImage32List.Clear();
    FImage32List.Add(flag32);
    SaveBitmapToIni(ini, "Images", "Flag32", flag32);
    WriteFileAtomic(fn, ini.Text());
  } catch (const std::exception&) {
  }
}

std::string TAppTranslator::GetPreferredLanguage() const {
  std::string name;
  try {
    // A missing or empty value, or any read error, gives "English".
    if (utRegReadSingleString(FRegistryRootKey, FRegistryKey, FRegistryValue, name, 32) &&
        !name.empty())
      return name;
  } catch (const std::exception&) {
  }
  return "English";
}

void TAppTranslator::SavePreferredLanguage(const std::string& Name) {
  try {
    // Errors are dropped, so the chosen language still loads when its name cannot be stored.
    utRegWriteSingleString(FRegistryRootKey, FRegistryKey, FRegistryValue, Name, 32);
  } catch (const std::exception&) {
  }
}

void TAppTranslator::LoadPreferredLanguage(bool useAtomsLock) {
  Load(FApplication, LanguageFileName(GetPreferredLanguage()), useAtomsLock);
}

// --- the language menu, list view and flags ----------------------------------

void TAppTranslator::SetDisplayMenuItem(TLanguageMenu* Value) {
  FDisplayMenuItem = Value;
  // Setting nullptr only detaches; the previous menu keeps its items.
  FillMenuItem();
}

void TAppTranslator::FillMenuItem() { FillMenuItem(FDisplayMenuItem); }

void TAppTranslator::FillMenuItem(TLanguageMenu* MenuItem) {
  if (!MenuItem) return;
  MenuItem->Clear();
  for (const auto& language : FLanguageList)
    MenuItem->AddItem(language->WideName, language->Name,
                      FImage16List.Image(language->Image16Index));
}

void TAppTranslator::SetDisplayListView(TLanguageListView* Value) {
  FDisplayListView = Value;
  FillListView();
}

void TAppTranslator::FillListView() { FillListView(FDisplayListView); }

void TAppTranslator::FillListView(TLanguageListView* ListView) {
  if (!ListView) return;
  ListView->Setup(FImage16List);
  ListView->Clear();
  for (const auto& language : FLanguageList) ListView->AddItem(*language);
}

void TAppTranslator::ChooseLanguage(const std::string& name) {
  // The preference is stored before loading, so it is kept even when no file of that name exists.
  SavePreferredLanguage(name);
  Load(FApplication, LanguageFileName(name), true);
}

void TAppTranslator::LanguageMenuItemClick(const std::string& hint) { ChooseLanguage(hint); }

void TAppTranslator::LanguageListItemClick() {
  if (!FDisplayListView) return;
  if (const TAppLanguage* language = FDisplayListView->Selected())
    ChooseLanguage(std::string(language->Name));
}

void TAppTranslator::LoadImages(const TIniDocument& Ini) {
  LoadBitmapFromIni(Ini, "Images", "Flag16", FFlag16);
  LoadBitmapFromIni(Ini, "Images", "Flag32", FFlag32);
}

namespace {
void SaveBitmapToFile(const QImage& Bmp, const std::string& Filename, const char* key) {
  // Reads the file, replaces one key and writes the whole document back in one atomic write,
  // keeping the other content.
  TIniDocument ini = TIniDocument::FromFile(Filename);
  SaveBitmapToIni(ini, "Images", key, Bmp);
  WriteFileAtomic(Filename, ini.Text());
}
}  // namespace

void TAppTranslator::SaveBitmap16ToFile(const QImage& Bmp, const std::string& Filename) {
  SaveBitmapToFile(Bmp, Filename, "Flag16");
}

void TAppTranslator::SaveBitmap32ToFile(const QImage& Bmp, const std::string& Filename) {
  SaveBitmapToFile(Bmp, Filename, "Flag32");
}
