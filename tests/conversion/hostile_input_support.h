#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "conversion/document_conversion.h"
#include "conversion/format_table.h"
#include "util/byte_writer.h"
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
// reader of the file list, then the whole-file reader of the conversion through the
// document and, when that accepts the bytes, the packing and the writer. Each must answer
// true or false; an exception that escapes, or a crash, is the fault these tests look for.
// Each format's document conversion is reused from input to input, so every reader must
// also start from a clean slate.
class FormatReaders {
 public:
  // Returns the whole-file reader's answer. The streaming conversion runs on the same
  // bytes and must agree in every respect; Difference() then says where it did not.
  bool Run(Format f, ByteView bytes) {
    const FormatRow& row = FormatOf(f);
    difference_.clear();
    ByteString memo;
    if (row.ParseMemo) row.ParseMemo(bytes, memo);
    std::unique_ptr<StreamConversion>& doc = docs_[static_cast<size_t>(f)];
    if (!doc) doc = NewDocumentConversion(f);
    std::string reason;
    LayerPacker packer;
    const bool parsed = doc->Plan(bytes, packer, &reason);
    ByteString out;
    bool written = false;
    if (parsed) {
      ByteWriter w(4096, [&](ByteView piece) { out.append(piece); });
      LayerPacker packed;
      written = doc->Write(bytes, packer, w, packed, nullptr);
      if (written) w.Finish();
    }
    CompareStreaming(row, bytes, parsed, reason, packer, written, out);
    return parsed;
  }
  const std::string& Difference() const { return difference_; }
  // Run, with anything that escapes turned into a test failure naming the input.
  bool RunChecked(Format f, ByteView bytes, const std::string& what) {
    try {
      bool parsed = Run(f, bytes);
      if (!difference_.empty()) {
        ++faults_;
        ADD_FAILURE() << FormatName(f) << " streaming conversion differs on " << what << ": " << difference_;
      }
      return parsed;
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
  void CompareStreaming(const FormatRow& row, ByteView bytes, bool parsed, const std::string& reason,
                        const LayerPacker& packer, bool written, const ByteString& out) {
    std::unique_ptr<StreamConversion> stream = row.NewStream();
    LayerPacker planned_packer;
    std::string planned_reason;
    const bool planned = stream->Plan(bytes, planned_packer, &planned_reason);
    if (planned != parsed || (!parsed && planned_reason != reason)) {
      difference_ = "read " + std::to_string(parsed) + " (" + reason + "), planned " +
                    std::to_string(planned) + " (" + planned_reason + ")";
      return;
    }
    if (!planned) return;
    for (size_t i = 0; i < 256; ++i) {
      const UsageRow& a = packer.LayerUsage[i];
      const UsageRow& b = planned_packer.LayerUsage[i];
      if (a.Count != b.Count || a.NewIndex != b.NewIndex) difference_ = "map of layer " + std::to_string(i);
    }
    for (size_t g = 0; g < 16; ++g) {
      const UsageRow& a = packer.GroupUsage[g];
      const UsageRow& b = planned_packer.GroupUsage[g];
      if (a.Count != b.Count || a.NewIndex != b.NewIndex) difference_ = "map of group " + std::to_string(g);
    }
    ByteString streamed;
    ByteWriter w(4096, [&](ByteView piece) { streamed.append(piece); });
    LayerPacker remapped;
    const bool stream_written = stream->Write(bytes, planned_packer, w, remapped, nullptr);
    if (stream_written) w.Finish();
    if (stream_written && !remapped.SameCounts(planned_packer)) difference_ = "references remapped";
    if (stream_written != written) {
      difference_ = "written " + std::to_string(written) + ", streamed " + std::to_string(stream_written);
    } else if (written && streamed != out) {
      size_t at = 0;
      while (at < out.size() && at < streamed.size() && out[at] == streamed[at]) ++at;
      difference_ = "outputs of " + std::to_string(out.size()) + " and " + std::to_string(streamed.size()) +
                    " bytes first differ at byte " + std::to_string(at);
    }
  }

  std::string difference_;
  int faults_ = 0;
  std::unique_ptr<StreamConversion> docs_[4];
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
