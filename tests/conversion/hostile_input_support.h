#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "conversion/format_table.h"
#include "util/byte_string.h"

namespace kelvoran::testing {

using Format = DrawingFormat;

inline const Format kAllFormats[] = {Format::Jww, Format::Jws, Format::Jwc, Format::Jwk};

// The format's folder under tests/fixtures and samples: its name in lower case.
inline std::string FormatName(Format f) {
  std::string name = FormatOf(f).Name;
  for (char& c : name) c = static_cast<char>(c - 'A' + 'a');
  return name;
}

// Every reader of one format, run on bytes the way the program meets them: the memo
// reader of the file list, then the whole-file reader of a conversion and, when that
// accepts the bytes, the packing and the writer. Each must answer true or false; an
// exception that escapes, or a crash, is the fault these tests look for. The documents
// are reused like the program's own, so every reader must also start from a clean slate.
class FormatReaders {
 public:
  // Returns the whole-file reader's answer.
  bool Run(Format f, ByteView bytes) {
    const FormatRow& row = FormatOf(f);
    ByteString memo;
    if (row.ParseMemo) row.ParseMemo(bytes, memo);
    std::unique_ptr<FormatDocument>& doc = docs_[static_cast<size_t>(f)];
    if (!doc) doc = row.NewDocument();
    if (!row.Parse(bytes, *doc, nullptr)) return false;
    LayerPacker packer;
    row.Pack(*doc, packer);
    ByteString out;
    row.Serialize(*doc, out, nullptr);
    return true;
  }

  // Run, with anything that escapes turned into a test failure naming the input.
  bool RunChecked(Format f, ByteView bytes, const std::string& what) {
    try {
      return Run(f, bytes);
    } catch (const std::exception& e) {
      ++faults_;
      ADD_FAILURE() << FormatName(f) << " reader let an exception escape on " << what << ": " << e.what();
    } catch (...) {
      ++faults_;
      ADD_FAILURE() << FormatName(f) << " reader let an exception escape on " << what;
    }
    return false;
  }

  // Exceptions that escaped so far.
  int Faults() const { return faults_; }

 private:
  int faults_ = 0;
  std::unique_ptr<FormatDocument> docs_[4];  // reused, as the program reuses its documents
};

// The regular files of a folder of the source tree, sorted; none when it does not exist.
inline std::vector<std::string> SourceFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::string(KELVORAN_SOURCE_DIR) + "/" + folder, ec)) {
    if (e.is_regular_file()) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace kelvoran::testing
