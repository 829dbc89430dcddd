/*
 * Gives tests a folder on disk that lives as long as one object, small helpers that write, read,
 * list and probe files, and a filler for the header of a TJwwDocument. A test makes a
 * ScratchFolder, builds paths from it with operator/ or MakeFolder, and hands them to the helpers,
 * which keep no state of their own. The helpers report no errors: a failed read or listing looks
 * like empty content. FillHeader works in memory and draws most of its numbers from one running
 * counter, so they repeat from run to run.
 */
#pragma once

// Scratch folders and hand-made documents for the JWW header, image and file tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/jww/jww_document.h"
#include "util/byte_string.h"
#include "util/file_io.h"
#include "util/temporary_folder.h"

namespace kelvoran::jww_testing {

// A private folder under the system's temporary folder, removed with everything in it.
// Path() ends with '/', as the image folder of a conversion does.
class ScratchFolder {
 public:
  // A fatal ASSERT cannot be used in a constructor, so a failure is recorded with ADD_FAILURE and
  // the test runs on with path_ set all the same.
  ScratchFolder() {
    std::string name = TemporaryFolder() + "/kelvoran-jww-XXXXXX";
    if (!SystemFileSystem().MakeTemporaryFolder(name)) ADD_FAILURE() << "cannot make a scratch folder";
    path_ = name + "/";
  }
  // The error_code overload keeps file errors from throwing out of a destructor; a folder that
  // cannot be removed stays behind without failing the test.
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same folder too, perhaps while the other object still used it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

  // Makes a subfolder and returns its path with a trailing '/'.
  std::string MakeFolder(const std::string& name) const {
    // Makes one level only, so the parent must be there; a folder that already exists is no error,
    // and other failures throw.
    std::filesystem::create_directory(path_ + name);
    return path_ + name + "/";
  }

 private:
  std::string path_;
};

// Entry names of a folder, sorted; symbolic links are listed, not followed.
inline std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // If the folder cannot be opened the iterator starts at its end, so a missing folder gives the
  // same empty list as an empty one.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets a test compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

inline void PutFile(const std::string& path, ByteView data) {
  // Binary mode keeps newline bytes as they are, and trunc drops what an older file of that name
  // held.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened gives an empty result, as an empty file does; Exists tells the two
// apart.
inline ByteString GetFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// symlink_status looks at the link itself, so a dangling link counts as existing.
inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Gives every header value and every row of the tables a distinct value that a write
// and a read at version 700 keep: reserved words zero, the eleventh option word with
// tens, names free of control bytes.
inline void FillHeader(TJwwDocument& doc) {
  // Both lambdas advance the same counter: i32 gives multiples of 3 and f64 gives halves, which a
  // double holds exactly. So PaperSize is 3, then group 0 gets State 6, Scale 3.5 and Protect 12,
  // and no two of these numbers are equal.
  int counter = 1;
  auto i32 = [&]() { return static_cast<int32_t>(counter++ * 3); };
  auto f64 = [&]() { return 0.5 + counter++; };
  jww::THeader& h = doc.Header;
  h.Memo = "drawing memo";
  h.PaperSize = i32();
  // Group and layer numbers are set by hand to stay within 0 to 15 and take nothing from the
  // counter.
  h.WriteLayerGroup = 5;
  for (size_t g = 0; g < 16; ++g) {
    TLayerGroup& group = doc.Drawing.LayerGroups[g];
    group.State = i32();
    group.WriteLayer = static_cast<int32_t>(g % 16);
    group.Scale = f64();
    group.Protect = i32();
    group.Name = "G" + std::to_string(g);
  }
  for (size_t i = 0; i < 256; ++i) {
    TLayer& layer = doc.Drawing.Layers[i];
    layer.State = i32();
    layer.Protect = i32();
    layer.Name = "L" + std::to_string(i);
  }
  for (int32_t& v : h.DimSettings) v = i32();
  h.MaxLineWidth = -100;
  h.PrintOriginX = f64(), h.PrintOriginY = f64(), h.PrintScale = f64();
  h.PrintSettings = i32(), h.GridMode = i32();
  h.GridMinSpacing = f64(), h.GridSpacingX = f64(), h.GridSpacingY = f64();
  h.GridBaseX = f64(), h.GridBaseY = f64();
  h.ShadowLevel = f64(), h.ShadowLatitude = f64(), h.ShadowHours = i32();
  h.WallShadowLevel = f64(), h.SkyLevel = f64(), h.SkyRadius = f64();
  h.Unit25D = i32();
  h.ViewZoom = f64(), h.ViewOriginX = f64(), h.ViewOriginY = f64();
  h.RangeZoom = f64(), h.RangeOriginX = f64(), h.RangeOriginY = f64();
  // Values in braces are evaluated left to right, so the counter runs in member order here and
  // below.
  for (jww::TMarkJump& j : h.MarkJumps) j = {f64(), f64(), f64(), i32()};
  h.ExtraValues = {f64(), f64(), f64(), i32(), f64(), f64(), f64(), i32()};
  for (double& v : h.ParallelOffsets) v = f64();
  h.BothSidesOffset = f64();
  for (jww::TPenRow& p : h.Pens) p = {i32(), i32(), i32(), i32(), f64()};
  for (jww::TLineTypeRow& r : h.LineTypes) r = {i32(), i32(), i32(), i32()};
  for (jww::TRandomLineRow& r : h.RandomLines) r = {i32(), i32(), i32(), i32(), i32()};
  for (jww::TLineTypeRow& r : h.DoubleLineTypes) r = {i32(), i32(), i32(), i32()};
  for (int32_t& v : h.OptionWords) v = i32();
  h.Option11Units = 4, h.Option11Tens = 12;
  h.DrawingTime = i32(), h.EyeInit = i32();
  for (int32_t& v : h.EyeAngles) v = i32();
  for (double& v : h.EyeValues) v = f64();
  h.LastLength = f64(), h.LastBoxX = f64(), h.LastBoxY = f64(), h.LastRadius = f64();
  h.SolidAnyColor = i32(), h.SolidColor = i32();
  // Both Ex tables are filled to their own size, so names run from C0 and T0 up to the last row.
  for (size_t c = 0; c < h.ColorExTable.size(); ++c)
    h.ColorExTable[c] = {i32(), i32(), "C" + std::to_string(c), i32(), i32(), f64()};
  for (size_t t = 0; t < h.LineTypeExTable.size(); ++t) {
    jww::TLineTypeExNo& r = h.LineTypeExTable[t];
    r.Pattern = i32(), r.UnitDots = i32(), r.Pitch = i32(), r.PrintPitch = i32();
    r.Name = "T" + std::to_string(t);
    r.SegmentCount = i32();
    for (double& v : r.SegmentPitches) v = f64();
  }
  for (jww::TTextKindRow& r : h.TextKinds) r = {f64(), f64(), f64(), i32()};
  h.CurTextWidth = f64(), h.CurTextHeight = f64(), h.CurTextSpacing = f64();
  h.CurTextColor = i32(), h.CurTextKind = i32();
  h.TextLineGap = f64(), h.TextLineChars = f64(), h.TextOffsetOn = i32();
  for (double& v : h.TextOffsetX) v = f64();
  for (double& v : h.TextOffsetY) v = f64();
}

}  // namespace kelvoran::jww_testing
