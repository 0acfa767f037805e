/*
 * Parses, queries and rewrites an INI document kept as ordered sections of ordered keys. SetText
 * rebuilds everything from text, and Text writes it back in the same order. Each lookup goes
 * through a map from a lower-cased name to a position in the section or key vector, so the maps
 * and vectors must change together. Reads fall back to the caller's default, and writes add a
 * missing section or key at the end.
 */
#include "utIniFile.h"

#include <charconv>

#include "utFiles.h"
#include "utStrings.h"

// Accepts one optional sign and then digits only: the digit check rejects "", "+", "--5" and " 5"
// before from_chars, which itself takes no "+".
bool TryStrToInt64(std::string_view text, long long& value) {
  if (text.empty()) return false;
  size_t start = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    start = 1;
  }
  std::string_view digits = text.substr(start);
  if (digits.empty() || digits[0] < '0' || digits[0] > '9') return false;
  // Parse with the sign attached so that the most negative value fits.
  std::string s = (negative ? "-" : "") + std::string(digits);
  long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A partial parse such as "12abc" leaves end short, and a value past the long long range reports
  // an error, so value is left untouched whenever false is returned.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  value = v;
  return true;
}

TIniDocument TIniDocument::FromFile(const std::string& path) {
  TIniDocument doc;
  try {
    // Only EFileError is swallowed, so a missing file or one larger than kMaxReadFileSize gives an
    // empty document.
    doc.SetText(ReadFileBytes(path));
  } catch (const EFileError&) {
  }
  return doc;
}

void TIniDocument::TSection::AddKey(std::string keyName, std::string value) {
  // try_emplace keeps the first position for a name, so a later duplicate such as "Key" after
  // "key" is stored and written back by Text but never found.
  keyIndex.try_emplace(LowerCaseAZ(keyName), keys.size());
  keys.push_back({std::move(keyName), std::move(value)});
}

void TIniDocument::SetText(std::string_view text) {
  sections_.clear();
  sectionIndex_.clear();
  TSection* current = nullptr;
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // A repeated header returns the earlier section, so its keys join that one; current is taken
      // anew from each FindOrAdd because adding a section can move the vector.
      current = &FindOrAdd(Trim(std::string_view(line).substr(1, line.size() - 2)));
      continue;
    }
    // Keys before the first header belong to no section and are dropped.
    if (!current) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      current->AddKey(line, "");
    else
      current->AddKey(Trim(std::string_view(line).substr(0, eq)),
                      Trim(std::string_view(line).substr(eq + 1)));
  }
}

std::string TIniDocument::Text() const {
  std::string out;
  for (const auto& s : sections_) {
    out += "[" + s.name + "]\r\n";
    for (const auto& k : s.keys) out += k.name + "=" + k.value + "\r\n";
    out += "\r\n";
  }
  return out;
}

void TIniDocument::SaveToFile(const std::string& path) const { WriteFileAtomic(path, Text()); }

const TIniDocument::TSection* TIniDocument::Find(std::string_view section) const {
  const auto it = sectionIndex_.find(LowerCaseAZ(section));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

TIniDocument::TSection& TIniDocument::FindOrAdd(std::string_view section) {
  const auto [it, added] = sectionIndex_.try_emplace(LowerCaseAZ(section), sections_.size());
  if (added) sections_.push_back({std::string(section), {}, {}});
  return sections_[it->second];
}

const TIniDocument::TKey* TIniDocument::FindKey(std::string_view section,
                                                std::string_view key) const {
  const TSection* s = Find(section);
  if (!s) return nullptr;
  const auto it = s->keyIndex.find(LowerCaseAZ(key));
  return it == s->keyIndex.end() ? nullptr : &s->keys[it->second];
}

bool TIniDocument::SectionExists(std::string_view section) const {
  return Find(section) != nullptr;
}

bool TIniDocument::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(section, key) != nullptr;
}

std::string TIniDocument::ReadString(std::string_view section, std::string_view key,
                                     std::string_view def) const {
  const TKey* k = FindKey(section, key);
  return k ? k->value : std::string(def);
}

long long TIniDocument::ReadInteger(std::string_view section, std::string_view key,
                                    long long def) const {
  const TKey* k = FindKey(section, key);
  long long v = 0;
  return (k && TryStrToInt64(k->value, v)) ? v : def;
}

bool TIniDocument::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // The default goes in as 0 or 1, so "yes" or an empty value gives def, and "2" or "-1" gives
  // true.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniDocument::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
  TSection& s = FindOrAdd(section);
  // An existing key keeps its spelling and place; only its value changes.
  if (const auto it = s.keyIndex.find(LowerCaseAZ(key)); it != s.keyIndex.end()) {
    s.keys[it->second].value = std::string(value);
    return;
  }
  s.AddKey(std::string(key), std::string(value));
}

void TIniDocument::WriteInteger(std::string_view section, std::string_view key, long long value) {
  WriteString(section, key, std::to_string(value));
}

void TIniDocument::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteInteger(section, key, value ? 1 : 0);
}

void TIniDocument::EraseSection(std::string_view section) {
  const auto it = sectionIndex_.find(LowerCaseAZ(section));
  if (it == sectionIndex_.end()) return;
  // Erasing shifts every later section down one place, so the whole index is rebuilt from the
  // names.
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
  sectionIndex_.clear();
  for (size_t i = 0; i < sections_.size(); ++i)
    sectionIndex_.emplace(LowerCaseAZ(sections_[i].name), i);
}

std::vector<std::string> TIniDocument::SectionNames() const {
  std::vector<std::string> r;
  for (const auto& s : sections_) r.push_back(s.name);
  return r;
}

std::vector<std::string> TIniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> r;
  if (const TSection* s = Find(section))
    for (const auto& k : s->keys) r.push_back(k.name);
  return r;
}
