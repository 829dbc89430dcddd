#pragma once

#include <array>
#include <cstdint>

#include "util/byte_reader.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"

namespace kelvoran {

struct TJwwDocument;

namespace jww {

// The eight signature bytes that open every JWW drawing.
inline constexpr char kJwwSignature[8] = {0x4A, 0x77, 0x77, 0x44, 0x61, 0x74, 0x61, 0x2E};
inline constexpr ByteView JwwSignature() { return ByteView(kJwwSignature, 8); }

// Oldest layout this reader understands; older drawings used another header.
inline constexpr int32_t kOldestJwwVersion = 220;

struct TMarkJump {
  double Zoom = 1.0;
  double OriginX = 0, OriginY = 0;
  int32_t LayerGroup = -1;  // files up to 230 keep only the view, no layer group
  bool operator==(const TMarkJump&) const = default;
};

struct TPenRow {
  int32_t ScreenColor = 0, ScreenWidth = 0;
  int32_t PrintColor = 0, PrintWidth = 0;
  double PointRadius = 0;
  bool operator==(const TPenRow&) const = default;
};

struct TLineTypeRow {
  int32_t Pattern = 0, UnitDots = 0, Pitch = 0, PrintPitch = 0;
  bool operator==(const TLineTypeRow&) const = default;
};

struct TRandomLineRow {
  int32_t Pattern = 0, Amplitude = 0, Pitch = 0, PrintAmplitude = 0, PrintPitch = 0;
  bool operator==(const TRandomLineRow&) const = default;
};

struct TColorExNo {
  int32_t ScreenColor = 0, ScreenWidth = 0;
  ByteString Name;
  int32_t PrintColor = 0, PrintWidth = 0;
  double PointRadius = 0;
  bool operator==(const TColorExNo&) const = default;
};

struct TLineTypeExNo {
  int32_t Pattern = 0, UnitDots = 0, Pitch = 0, PrintPitch = 0;
  ByteString Name;
  int32_t SegmentCount = 0;
  std::array<double, 10> SegmentPitches{};
  bool operator==(const TLineTypeExNo&) const = default;
};

struct TTextKindRow {
  double Width = 0, Height = 0, Spacing = 0;
  int32_t Color = 0;
  bool operator==(const TTextKindRow&) const = default;
};

// The values that follow the eight mark jumps of files above version 230; the drawing
// program's meaning for them is not needed here, they are carried through.
struct TExtraValues {
  double Real1 = 0, Real2 = 0, Real3 = 0;
  int32_t Int1 = 0;
  double Real4 = 0, Real5 = 0, Real6 = 0;
  int32_t Int2 = 0;
  bool operator==(const TExtraValues&) const = default;
};

// Every header value of a JWW drawing in file order, except the layer-group and layer
// tables, which live in the drawing (TDrawing::LayerGroups, TDrawing::Layers) because
// the layer packing moves them. A default-constructed header holds the cleared values.
struct THeader {
  ByteString Magic;  // the eight bytes as read
  int32_t Version = 0;
  ByteString Memo;
  int32_t PaperSize = 0;
  int32_t WriteLayerGroup = 0;  // current layer group 0..15
  std::array<int32_t, 14> Reserved14{};
  std::array<int32_t, 5> DimSettings{};
  int32_t Reserved1 = 0;
  int32_t MaxLineWidth = 0;

  double PrintOriginX = 0, PrintOriginY = 0, PrintScale = 1.0;
  int32_t PrintSettings = 0, GridMode = 0;
  double GridMinSpacing = 1.0, GridSpacingX = 1.0, GridSpacingY = 1.0;
  double GridBaseX = 0, GridBaseY = 0;

  double ShadowLevel = 0, ShadowLatitude = 0;
  int32_t ShadowHours = 0;
  double WallShadowLevel = 0;
  double SkyLevel = 0, SkyRadius = 0;

  int32_t Unit25D = 0;
  double ViewZoom = 1.0, ViewOriginX = 0, ViewOriginY = 0;
  double RangeZoom = 1.0, RangeOriginX = 0, RangeOriginY = 0;

  std::array<TMarkJump, 8> MarkJumps{};
  TExtraValues ExtraValues;

  std::array<double, 10> ParallelOffsets{};
  double BothSidesOffset = 0;
  std::array<TPenRow, 10> Pens{};
  std::array<TLineTypeRow, 8> LineTypes{};  // line types 2 to 9
  std::array<TRandomLineRow, 5> RandomLines{};
  std::array<TLineTypeRow, 4> DoubleLineTypes{};

  std::array<int32_t, 10> OptionWords{};
  // The eleventh option word, split into its last decimal digit and the rest, because
  // version 600 gave the tens a meaning of their own.
  int32_t Option11Units = 0, Option11Tens = 0;

  int32_t DrawingTime = 0, EyeInit = 0;
  std::array<int32_t, 3> EyeAngles{};
  std::array<double, 5> EyeValues{};
  double LastLength = 0, LastBoxX = 0, LastBoxY = 0, LastRadius = 0;
  int32_t SolidAnyColor = 0, SolidColor = 0;

  std::array<TColorExNo, 257> ColorExTable{};
  std::array<TLineTypeExNo, 33> LineTypeExTable{};
  std::array<TTextKindRow, 10> TextKinds{};

  double CurTextWidth = 0, CurTextHeight = 0, CurTextSpacing = 0;
  int32_t CurTextColor = 0, CurTextKind = 0;
  double TextLineGap = 0, TextLineChars = 0;
  int32_t TextOffsetOn = 0;
  std::array<double, 3> TextOffsetX{}, TextOffsetY{};

  bool operator==(const THeader&) const = default;
};

}  // namespace jww

// Reads the whole header into doc.Header and the drawing's layer tables, setting both
// doc.Header.Version and doc.Drawing.Version. False for a version below 220, after the
// first twelve bytes. Leaves the reader at the first byte of the entity stream; throws
// InputError when the input ends inside the header. doc must be cleared beforehand.
bool ReadJwwHeader(ByteReader& in, TJwwDocument& doc);

// Reads the header only as far as the file list needs it, through the option block that
// ends with the solid colours. Every version is accepted: an older file is read with the
// oldest layout up to its option block, which is left unread.
void ReadJwwHeaderStart(ByteReader& in, TJwwDocument& doc);

// Writes the header with the layout of the given version; the version held in the
// document is not consulted. Reserved words are written as zeros and names filtered of
// control characters; the document is left unchanged.
void WriteJwwHeader(ByteWriter& out, const TJwwDocument& doc, int32_t version);

}  // namespace kelvoran
