#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "formats/jws/jws_file.h"
#include "formats/jww/jww_file.h"
#include "packing/pack_documents.h"
#include "util/byte_string.h"

namespace kelvoran::testing {

enum class Format { Jww, Jws, Jwc, Jwk };

inline const Format kAllFormats[] = {Format::Jww, Format::Jws, Format::Jwc, Format::Jwk};

inline const char* FormatName(Format f) {
  switch (f) {
    case Format::Jww: return "jww";
    case Format::Jws: return "jws";
    case Format::Jwc: return "jwc";
    case Format::Jwk: return "jwk";
  }
  return "?";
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
    ByteString out;
    LayerPacker packer;
    switch (f) {
      case Format::Jww:
        ParseJwwMemo(bytes, *jww_);
        if (!ParseJwwFile(bytes, *jww_)) return false;
        PackJwwDocument(*jww_, packer);
        SerializeJwwFile(*jww_, jww_->Header.Version, out);
        return true;
      case Format::Jws:
        if (!ParseJwsFile(bytes, *jws_)) return false;
        PackJwsDocument(*jws_, packer);
        SerializeJwsFile(*jws_, jws_->Header.Version, out);
        return true;
      case Format::Jwc:
        ParseJwcMemo(bytes, *jwc_);
        if (!ParseJwcFile(bytes, *jwc_)) return false;
        PackJwcDocument(*jwc_, packer);
        SerializeJwcFile(*jwc_, out);
        return true;
      case Format::Jwk:
        ParseJwkMemo(bytes, *jwk_);
        if (!ParseJwkFile(bytes, *jwk_)) return false;
        PackJwkDocument(*jwk_, packer);
        SerializeJwkFile(*jwk_, out);
        return true;
    }
    return false;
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
  std::unique_ptr<TJwwDocument> jww_ = std::make_unique<TJwwDocument>();
  std::unique_ptr<TJwsDocument> jws_ = std::make_unique<TJwsDocument>();
  std::unique_ptr<TJwcDocument> jwc_ = std::make_unique<TJwcDocument>();
  std::unique_ptr<TJwkDocument> jwk_ = std::make_unique<TJwkDocument>();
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
