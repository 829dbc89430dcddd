/*
 * Splits INI text into lines that each keep their own ending, looks up or edits keys in that list,
 * and joins it back together. Read and Write share the same line parsers, so both recognise the
 * same sections and keys. The path-based functions wrap this: a string read parses the file afresh
 * on each call, while a string write loads, edits one key and saves, stopping at the first step
 * that fails.
 */
#include "util/ini.h"

#include <algorithm>
#include <vector>

#include "util/file_io.h"
#include "util/text.h"

namespace kelvoran {

namespace {

// Strips '\r' at the back only: a final "a=1\r" with no '\n' keeps its '\r' in the line text, and
// it must not end up in the value.
ByteView Trim(ByteView s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool SameName(ByteView a, ByteView b) { return AsciiUpper(Trim(a)) == AsciiUpper(Trim(b)); }

// "[Name]" gives Name; any other line is not a section header.
bool SectionName(ByteView line, ByteView& name) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  size_t close = line.find(']');
  if (close == ByteView::npos) return false;
  name = line.substr(1, close - 1);
  return true;
}

// "key=value" gives key and value; comments (';') and lines without '=' are not keys.
bool KeyValue(ByteView line, ByteView& key, ByteView& value) {
  ByteView t = Trim(line);
  if (t.empty() || t.front() == ';') return false;
  // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
  size_t eq = line.find('=');
  if (eq == ByteView::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return true;
}

}  // namespace

IniFile::IniFile(ByteView content) {
  size_t start = 0;
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    if (nl == ByteView::npos) {
      lines_.push_back({ByteString(content.substr(start)), ""});
      break;
    }
    size_t end = nl;
    ByteString ending = "\n";
    // The end > start test keeps an empty line from looking at a byte before its own start.
    if (end > start && content[end - 1] == '\r') {
      --end;
      ending = "\r\n";
    }
    lines_.push_back({ByteString(content.substr(start, end - start)), ending});
    start = nl + 1;
  }
}

std::pair<bool, ByteString> IniFile::Read(ByteView section, ByteView key) const {
  bool in_section = false;
  for (const Line& line : lines_) {
    ByteView name;
    if (SectionName(line.Text, name)) {
      // Every header re-decides this, so a later section of the same name is searched too if the
      // key has not turned up yet.
      in_section = SameName(name, section);
      continue;
    }
    ByteView k, v;
    if (!in_section || !KeyValue(line.Text, k, v) || !SameName(k, key)) continue;
    // A value enclosed in matching quotes is read without them, as Windows does.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    // The first matching key settles the result even when its value is empty; a later duplicate is
    // not consulted.
    return {!v.empty(), ByteString(v)};
  }
  return {false, {}};
}

void IniFile::Write(ByteView section, ByteView key, ByteView value) {
  ByteString eol = "\r\n";
  if (!lines_.empty() && lines_.front().Ending == "\n") eol = "\n";
  ByteString entry = ByteString(key) + "=" + ByteString(value);

  // Find the section, the key inside it and the last key line of the section.
  long section_line = -1, key_line = -1, last_in_section = -1;
  bool in_section = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    ByteView name;
    if (SectionName(lines_[i].Text, name)) {
      // Only the first section of that name is edited; Read meets it first as well, so it returns
      // what was written here.
      if (in_section) break;
      in_section = SameName(name, section);
      // Starting at the header makes a section without keys take its first key directly below it.
      if (in_section) section_line = last_in_section = static_cast<long>(i);
      continue;
    }
    if (!in_section) continue;
    ByteView k, v;
    if (KeyValue(lines_[i].Text, k, v)) {
      last_in_section = static_cast<long>(i);
      if (key_line < 0 && SameName(k, key)) key_line = static_cast<long>(i);
    }
  }

  if (key_line >= 0) {
    // The line keeps its ending, but the caller's spelling of the key replaces the old one, and
    // spacing or quotes around the old value go.
    lines_[key_line].Text = entry;
  } else if (section_line >= 0) {
    // Without an ending here the new entry would join the previous line: adding y=2 to "[A]\nx=1"
    // must give "[A]\nx=1\ny=2\n".
    if (lines_[last_in_section].Ending.empty()) lines_[last_in_section].Ending = eol;
    lines_.insert(lines_.begin() + last_in_section + 1, Line{entry, eol});
  } else {
    if (!lines_.empty() && lines_.back().Ending.empty()) lines_.back().Ending = eol;
    lines_.push_back({"[" + ByteString(section) + "]", eol});
    lines_.push_back({entry, eol});
  }
}

ByteString IniFile::Content() const {
  ByteString out;
  for (const Line& line : lines_) out += line.Text + line.Ending;
  return out;
}

bool LoadIniFile(const std::string& path, IniFile& ini, FileSystem& fs) {
  ini = IniFile();
  if (!FileExists(path, fs)) return true;
  ByteString content;
  if (!ReadWholeFile(path, content, fs)) return false;
  ini = IniFile(content);
  return true;
}

bool SaveIniFile(const std::string& path, const IniFile& ini, FileSystem& fs) {
  return WriteFileAtomically(path, ini.Content(), NameOf(path) + ".tmp-", fs);
}

std::pair<bool, ByteString> IniReadString(ByteView section, ByteView key, int32_t buffer_size,
                                          const std::string& path, FileSystem& fs) {
  ByteString content;
  if (buffer_size <= 1 || !ReadWholeFile(path, content, fs)) return {false, {}};
  auto [found, value] = IniFile(content).Read(section, key);
  // With buffer_size 4, "abcdef" becomes "abc". Sizes of 1 or less were rejected above, so the
  // subtraction cannot wrap and a found value keeps at least one byte.
  value.resize(std::min(value.size(), static_cast<size_t>(buffer_size) - 1));
  return {found, value};
}

bool IniWriteString(ByteView section, ByteView key, ByteView value, const std::string& path,
                    FileSystem& fs) {
  IniFile ini;
  if (!LoadIniFile(path, ini, fs)) return false;
  ini.Write(section, key, value);
  return SaveIniFile(path, ini, fs);
}

}  // namespace kelvoran
