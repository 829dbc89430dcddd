#include "util/ini.h"

#include <vector>

#include "util/file_io.h"
#include "util/text.h"

namespace kelvoran {

namespace {

struct Line {
  ByteString text;    // without its line ending
  ByteString ending;  // "\r\n", "\n" or empty for a last line without one
};

std::vector<Line> SplitLines(const ByteString& content) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    if (nl == ByteString::npos) {
      lines.push_back({content.substr(start), ""});
      break;
    }
    size_t end = nl;
    ByteString ending = "\n";
    if (end > start && content[end - 1] == '\r') {
      --end;
      ending = "\r\n";
    }
    lines.push_back({content.substr(start, end - start), ending});
    start = nl + 1;
  }
  return lines;
}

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
  size_t eq = line.find('=');
  if (eq == ByteView::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return true;
}

}  // namespace

std::pair<bool, ByteString> IniReadString(ByteView section, ByteView key, int32_t buffer_size,
                                          const std::string& path, FileSystem& fs) {
  ByteString content;
  if (buffer_size <= 1 || !ReadWholeFile(path, content, fs)) return {false, {}};
  bool in_section = false;
  for (const Line& line : SplitLines(content)) {
    ByteView name;
    if (SectionName(line.text, name)) {
      in_section = SameName(name, section);
      continue;
    }
    ByteView k, v;
    if (!in_section || !KeyValue(line.text, k, v) || !SameName(k, key)) continue;
    // A value enclosed in matching quotes is read without them, as Windows does.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    ByteString value(v.substr(0, static_cast<size_t>(buffer_size) - 1));
    return {!value.empty(), value};
  }
  return {false, {}};
}

bool IniWriteString(ByteView section, ByteView key, ByteView value, const std::string& path,
                    FileSystem& fs) {
  ByteString content;
  bool exists = FileExists(path, fs);
  if (exists && !ReadWholeFile(path, content, fs)) return false;
  std::vector<Line> lines = SplitLines(content);
  ByteString eol = "\r\n";
  if (!lines.empty() && lines.front().ending == "\n") eol = "\n";
  ByteString entry = ByteString(key) + "=" + ByteString(value);

  // Find the section, the key inside it and the last key line of the section.
  long section_line = -1, key_line = -1, last_in_section = -1;
  bool in_section = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    ByteView name;
    if (SectionName(lines[i].text, name)) {
      if (in_section) break;
      in_section = SameName(name, section);
      if (in_section) section_line = last_in_section = static_cast<long>(i);
      continue;
    }
    if (!in_section) continue;
    ByteView k, v;
    if (KeyValue(lines[i].text, k, v)) {
      last_in_section = static_cast<long>(i);
      if (key_line < 0 && SameName(k, key)) key_line = static_cast<long>(i);
    }
  }

  if (key_line >= 0) {
    lines[key_line].text = entry;
  } else if (section_line >= 0) {
    if (lines[last_in_section].ending.empty()) lines[last_in_section].ending = eol;
    lines.insert(lines.begin() + last_in_section + 1, Line{entry, eol});
  } else {
    if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = eol;
    lines.push_back({"[" + ByteString(section) + "]", eol});
    lines.push_back({entry, eol});
  }

  ByteString out;
  for (const Line& line : lines) out += line.text + line.ending;
  return WriteFileAtomically(path, out, NameOf(path) + ".tmp-", fs);
}

}  // namespace kelvoran
