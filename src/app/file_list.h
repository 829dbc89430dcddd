#pragma once

#include "util/file_system.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/byte_string.h"

namespace kelvoran {

inline constexpr int kFileTypeCount = 6;

// Search pattern of a file type filter index; "*.*" for an index outside the table.
std::string FileTypePattern(int file_type);

// Wildcard match without regard to ASCII case: "?" is one character (one UTF-8 sequence),
// "*" any run; "*.*" matches every name, with or without a dot.
bool MatchesPattern(const std::string& name, const std::string& pattern);

// One file of the list. Name and Ext are file-system bytes; Memo is shown, MemoShiftJis
// is what it sorts by, as the drawing stores it.
struct FileRow {
  std::string Name;
  uint64_t Bytes = 0;
  std::string Size;  // Bytes right-aligned in the size column's width
  std::string Ext;   // from the last '.', upper case; empty without a dot
  ByteString MemoShiftJis;
  std::string Memo;  // UTF-8
  std::string Time;  // "yyyy/MM/dd hh:mm:ss", local time
  std::string Attr;  // "R " when the user may not write the file, else empty
};

inline constexpr int kColumnCount = 6;
inline constexpr int kAttrColumn = 5;

// The text a header click sorts column c by: upper-cased, compared byte-wise.
std::string SortKey(const FileRow& row, int column);

// The size column's width in characters: the column's pixels over one digit's pixels, at
// least 3. Sizes are right-aligned to it and never cut.
int SizeFieldWidth(int column_pixels, int digit_pixels);
std::string PadSize(uint64_t bytes, int width);
void RepadSizes(std::vector<FileRow>& rows, int width);

std::string UpperExtension(const std::string& name);

struct FileListing {
  std::vector<FileRow> Rows;
  bool Interrupted = false;
  // errno when the folder could not be read (gone, not a folder, no permission); 0 when
  // it was. The rows read before a failure are kept.
  int Error = 0;
};

// Lists the files of folder (ending with a separator) that match the filter, in name order.
// Folders, hidden files (a leading '.') and anything that is not a regular file are left
// out. Escape is polled before each file; a press ends the listing with the rows so far.
// A folder that cannot be read gives its errno in Error, not an empty listing alone.
FileListing ListFiles(const std::string& folder, int file_type, int size_width,
                      const std::function<bool()>& escape_held, FileSystem& fs);

}  // namespace kelvoran
