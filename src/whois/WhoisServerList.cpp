/*
 * Reads the whois server table and picks the whois server for a domain. SplitWhoisServerFields
 * breaks one list line into fields. LoadWhoisServerList turns each line of two or more fields into
 * a "first=second" entry of a TStringList. It reads the program folder's list first, then each
 * override folder's list, so later entries come last. WhoisGetServer walks those entries in order,
 * and the last one that matches wins.
 */
#include "WhoisServerList.h"

#include "plPaths.h"
#include "utFiles.h"
#include "utStrings.h"

namespace {
// Bytes 1 to 32 count as blanks: space, tab, CR, LF and the other control characters. NUL is not
// among them because the line has already been cut at its first NUL.
bool IsFieldBlank(char c) { return c >= 1 && c <= 32; }
}  // namespace

// Worked example: the line  a.com | "who""is" x  gives the three fields "a.com", who"is and "x".
std::vector<std::string> SplitWhoisServerFields(std::string_view line) {
  // A NUL byte ends the line.
  if (const size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
  std::vector<std::string> fields;
  const size_t n = line.size();
  size_t p = 0;
  auto skipBlanks = [&] {
    while (p < n && IsFieldBlank(line[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::string field;
    // A quoted field with no closing quote takes everything up to the end of the line.
    if (line[p] == '"') {
      ++p;
      while (p < n) {
        if (line[p] == '"') {
          if (p + 1 < n && line[p + 1] == '"') {
            field += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        field += line[p++];
      }
    } else {
      // An unquoted field stops at a blank or "|". A "|" at the very start therefore gives an
      // empty first field.
      const size_t start = p;
      while (p < n && !IsFieldBlank(line[p]) && line[p] != '|') ++p;
      field.assign(line.substr(start, p - start));
    }
    fields.push_back(std::move(field));
    skipBlanks();
    // Each field consumes only one "|", so "a||b" gives "a", "" and "b".
    if (p < n && line[p] == '|') {
      ++p;
      skipBlanks();
      // A "|" with nothing after it ends the line with an empty field.
      if (p >= n) fields.emplace_back();
    }
  }
  return fields;
}

namespace {

// Lines with fewer than two fields add nothing, and fields after the second are dropped.
void AddServerListFile(const std::string& lst, TStringList& table) {
  for (const std::string& line : SplitLines(ReadFileBytes(lst))) {
    const auto fields = SplitWhoisServerFields(line);
    if (fields.size() >= 2) table.Add(fields[0] + "=" + fields[1]);
  }
}

}  // namespace

void LoadWhoisServerList(const std::string& programFolder, TStringList& table,
                         const std::vector<std::string>& overrideFolders) {
  const std::string lst = programFolder + "whois-servers.lst";
  const std::string txt = programFolder + "whois-servers.txt";
  // The .txt file is read only when no .lst file exists, and its lines go in without being split.
  if (FileExists(lst))
    AddServerListFile(lst, table);
  else if (FileExists(txt))
    table.AddText(ReadFileBytes(txt));
  // Override folders add only their .lst files, never a .txt.
  for (const std::string& folder : overrideFolders)
    if (FileExists(folder + "whois-servers.lst")) AddServerListFile(folder + "whois-servers.lst", table);
}

std::vector<std::string> ServerOverrideFolders() {
  return {"/etc/corvina/", GetConfigFolder() + "corvina/"};
}

std::string WhoisGetServer(const TStringList& table, std::string_view domain) {
  std::string server = kDefaultWhoisServer;
  for (const std::string& entry : table.Lines()) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq + 1 == entry.size()) continue;
    const std::string_view name = std::string_view(entry).substr(0, eq);
    if (name.empty() || EndsWith(domain, name)) server = entry.substr(eq + 1);
  }
  return server;
}
