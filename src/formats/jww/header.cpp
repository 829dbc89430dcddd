/*
 * Converts the header of a JWW drawing between its byte layout and TJwwDocument, one field after
 * another with nothing marking where a field starts. The public functions handle the signature and
 * version first, then pass a layout version down to the group functions, whose gates decide which
 * fields exist. Settings land in doc.Header, while layer and layer-group states and names land in
 * doc.Drawing. Each read group has a write group with the same order and the same gates, so a
 * change to one side must be made to the other or every later field shifts.
 */
#include "formats/jww/header.h"

#include <limits>

#include "formats/archive/archive.h"
#include "formats/jww/jww_document.h"
#include "util/text.h"

namespace kelvoran {

namespace {

using jww::THeader;

// Version gates of the header layout.
constexpr int32_t kEyePointVersion = 223;     // drawing time and 2.5D eye point
constexpr int32_t kLastSizesVersion = 225;    // last entered sizes
constexpr int32_t kSolidColorVersion = 230;   // solid colour; last version of the short mark jumps
constexpr int32_t kSkyVersion = 300;          // sky view
constexpr int32_t kOption11TensVersion = 600; // the eleventh option word gains its tens
// Up to kExtendedPensVersion the drawing program could not draw lines wider than this limit.
constexpr int32_t kOldMaxLineWidthLimit = -101;

// The number of values comes from the array's type, not from the file. Changing an array length in
// THeader therefore changes the file layout on both the reading and the writing side.
template <size_t N>
void ReadI32s(ByteReader& in, std::array<int32_t, N>& values) {
  for (int32_t& v : values) v = in.I32();
}

template <size_t N>
void ReadF64s(ByteReader& in, std::array<double, N>& values) {
  for (double& v : values) v = in.F64();
}

template <size_t N>
void WriteI32s(ByteWriter& out, const std::array<int32_t, N>& values) {
  for (int32_t v : values) out.I32(v);
}

template <size_t N>
void WriteF64s(ByteWriter& out, const std::array<double, N>& values) {
  for (double v : values) out.F64(v);
}

// Serves both the ordinary and the double line types. The extended line types store the same four
// numbers but use another row type, so their loops spell the fields out.
void ReadLineType(ByteReader& in, jww::TLineTypeRow& row) {
  row.Pattern = in.I32();
  row.UnitDots = in.I32();
  row.Pitch = in.I32();
  row.PrintPitch = in.I32();
}

void WriteLineType(ByteWriter& out, const jww::TLineTypeRow& row) {
  out.I32(row.Pattern);
  out.I32(row.UnitDots);
  out.I32(row.Pitch);
  out.I32(row.PrintPitch);
}

// Names typed into the drawing program may carry control characters that would break
// its own dialogs; they are dropped on the way out.
void WriteName(ByteWriter& out, ByteView name) {
  WriteArchiveString(out, FilterControlCharsForSave(name));
}

// From the memo through the random and double line types: present in every version.
// layout is the version whose gates apply.
void ReadMemoThroughLineTypes(ByteReader& in, TJwwDocument& doc, int32_t layout) {
  // Fields that the chosen layout lacks are not touched here and keep whatever doc held before,
  // which is why doc has to be cleared first.
  THeader& h = doc.Header;
  TDrawing& d = doc.Drawing;
  h.Memo = ReadArchiveString(in);
  h.PaperSize = in.I32();
  h.WriteLayerGroup = in.I32();
  // Each group's four values are followed directly by the states of its own sixteen layers, so the
  // two loops must stay nested.
  for (int g = 0; g < 16; ++g) {
    TLayerGroup& group = d.LayerGroups[g];
    group.State = in.I32();
    group.WriteLayer = in.I32();
    group.Scale = in.F64();
    group.Protect = in.I32();
    for (int l = 0; l < 16; ++l) {
      // Layers lie in one flat table, sixteen to a group: layer 3 of group 2 is entry 2 * 16 + 3 =
      // 35, and the last one is 255.
      TLayer& layer = d.Layers[g * 16 + l];
      layer.State = in.I32();
      layer.Protect = in.I32();
    }
  }
  // Kept in memory only. WriteMemoThroughLineTypes puts zeros in this place, so these words do not
  // survive reading and writing back.
  ReadI32s(in, h.Reserved14);
  ReadI32s(in, h.DimSettings);
  h.Reserved1 = in.I32();
  h.MaxLineWidth = in.I32();

  h.PrintOriginX = in.F64();
  h.PrintOriginY = in.F64();
  h.PrintScale = in.F64();
  h.PrintSettings = in.I32();
  h.GridMode = in.I32();
  h.GridMinSpacing = in.F64();
  h.GridSpacingX = in.F64();
  h.GridSpacingY = in.F64();
  h.GridBaseX = in.F64();
  h.GridBaseY = in.F64();

  // Names are stored apart from the states read above: first those of all layers in the flat table
  // order, then those of the groups.
  for (TLayer& layer : d.Layers) layer.Name = ReadArchiveString(in);
  for (TLayerGroup& group : d.LayerGroups) group.Name = ReadArchiveString(in);

  h.ShadowLevel = in.F64();
  h.ShadowLatitude = in.F64();
  h.ShadowHours = in.I32();
  h.WallShadowLevel = in.F64();
  if (layout >= kSkyVersion) {
    h.SkyLevel = in.F64();
    h.SkyRadius = in.F64();
  }

  h.Unit25D = in.I32();
  h.ViewZoom = in.F64();
  h.ViewOriginX = in.F64();
  h.ViewOriginY = in.F64();
  h.RangeZoom = in.F64();
  h.RangeOriginX = in.F64();
  h.RangeOriginY = in.F64();

  // The comparison is strict, so a version 230 file still has the short form although
  // ReadOptionBlock already finds solid colours in it. The long form takes 8 * 28 + 56 = 280 bytes
  // and the short one 4 * 24 = 96, so a wrong choice would misplace everything that follows by 184
  // bytes.
  if (layout > kSolidColorVersion) {
    for (jww::TMarkJump& jump : h.MarkJumps) {
      jump.Zoom = in.F64();
      jump.OriginX = in.F64();
      jump.OriginY = in.F64();
      jump.LayerGroup = in.I32();
    }
    jww::TExtraValues& x = h.ExtraValues;
    x.Real1 = in.F64();
    x.Real2 = in.F64();
    x.Real3 = in.F64();
    x.Int1 = in.I32();
    x.Real4 = in.F64();
    x.Real5 = in.F64();
    x.Real6 = in.F64();
    x.Int2 = in.I32();
  } else {
    // Older files remember four views without a layer group.
    for (int i = 0; i < 4; ++i) {
      // Jumps 4 to 7, every LayerGroup and ExtraValues keep their defaults here; in a cleared
      // document LayerGroup stays -1.
      h.MarkJumps[i].Zoom = in.F64();
      h.MarkJumps[i].OriginX = in.F64();
      h.MarkJumps[i].OriginY = in.F64();
    }
  }

  ReadF64s(in, h.ParallelOffsets);
  h.BothSidesOffset = in.F64();
  // The screen columns of all ten pens come before the print columns of the first one, so the two
  // loops cannot be merged.
  for (jww::TPenRow& pen : h.Pens) {
    pen.ScreenColor = in.I32();
    pen.ScreenWidth = in.I32();
  }
  for (jww::TPenRow& pen : h.Pens) {
    pen.PrintColor = in.I32();
    pen.PrintWidth = in.I32();
    pen.PointRadius = in.F64();
  }
  for (jww::TLineTypeRow& row : h.LineTypes) ReadLineType(in, row);
  for (jww::TRandomLineRow& row : h.RandomLines) {
    row.Pattern = in.I32();
    row.Amplitude = in.I32();
    row.Pitch = in.I32();
    row.PrintAmplitude = in.I32();
    row.PrintPitch = in.I32();
  }
  for (jww::TLineTypeRow& row : h.DoubleLineTypes) ReadLineType(in, row);
}

// The option words, whose block grew with versions 223, 225 and 230.
void ReadOptionBlock(ByteReader& in, THeader& h, int32_t layout) {
  // The gates below add up, since each later version keeps the earlier additions. The eleven words
  // take 44 bytes, version 223 adds 60, version 225 adds 32 and version 230 adds 8, so a version
  // 224 block has 104 bytes and one from 230 on has 144.
  ReadI32s(in, h.OptionWords);
  int32_t option11 = in.I32();
  // Splits the word by its last decimal digit: 37 gives units 7 and tens 3, while 7 gives units 7
  // and tens 0. Option11ForWrite puts the parts together again.
  h.Option11Units = option11 % 10;
  h.Option11Tens = option11 / 10;
  if (layout >= kEyePointVersion) {
    h.DrawingTime = in.I32();
    h.EyeInit = in.I32();
    ReadI32s(in, h.EyeAngles);
    ReadF64s(in, h.EyeValues);
  }
  if (layout >= kLastSizesVersion) {
    h.LastLength = in.F64();
    h.LastBoxX = in.F64();
    h.LastBoxY = in.F64();
    h.LastRadius = in.F64();
  }
  if (layout >= kSolidColorVersion) {
    h.SolidAnyColor = in.I32();
    h.SolidColor = in.I32();
  }
}

void ReadExtendedTablesAndText(ByteReader& in, THeader& h, int32_t layout) {
  if (layout >= kExtendedPensVersion) {
    // Each table stores its fixed columns first and its named columns after them.
    for (jww::TColorExNo& row : h.ColorExTable) {
      row.ScreenColor = in.I32();
      row.ScreenWidth = in.I32();
    }
    for (jww::TColorExNo& row : h.ColorExTable) {
      row.Name = ReadArchiveString(in);
      row.PrintColor = in.I32();
      row.PrintWidth = in.I32();
      row.PointRadius = in.F64();
    }
    for (jww::TLineTypeExNo& row : h.LineTypeExTable) {
      row.Pattern = in.I32();
      row.UnitDots = in.I32();
      row.Pitch = in.I32();
      row.PrintPitch = in.I32();
    }
    for (jww::TLineTypeExNo& row : h.LineTypeExTable) {
      row.Name = ReadArchiveString(in);
      row.SegmentCount = in.I32();
      // Ten pitches are stored for every row whatever SegmentCount says, so the count must not be
      // used to shorten this read.
      ReadF64s(in, row.SegmentPitches);
    }
  }
  // The text settings from here on are outside the gate and exist in every layout. In files
  // without the extended tables they follow the option block directly.
  for (jww::TTextKindRow& row : h.TextKinds) {
    row.Width = in.F64();
    row.Height = in.F64();
    row.Spacing = in.F64();
    row.Color = in.I32();
  }
  h.CurTextWidth = in.F64();
  h.CurTextHeight = in.F64();
  h.CurTextSpacing = in.F64();
  h.CurTextColor = in.I32();
  h.CurTextKind = in.I32();
  h.TextLineGap = in.F64();
  h.TextLineChars = in.F64();
  h.TextOffsetOn = in.I32();
  ReadF64s(in, h.TextOffsetX);
  ReadF64s(in, h.TextOffsetY);
}

void ReadSignatureAndVersion(ByteReader& in, TJwwDocument& doc) {
  // The bytes are stored as they come and are not compared with the signature here; only the
  // version decides how ReadJwwHeader goes on.
  doc.Header.Magic = ByteString(in.ReadBytes(8));
  doc.Header.Version = in.I32();
  // The entity stream takes its version from the drawing, not from the header, so both copies have
  // to be set before ReadTopLevelList runs.
  doc.Drawing.Version = doc.Header.Version;
}

// Version 600 stores the eleventh option word with its tens; a word without tens gets
// ten added, which the drawing program reads as "tens not set".
int32_t Option11ForWrite(const THeader& h, int32_t version) {
  // Older layouts get the units alone, so tens are lost on the way down: 37 is written as 7.
  if (version < kOption11TensVersion) return h.Option11Units;
  // With units 7, tens of 3 give 37 and tens of 0 give 17. Reading 17 back yields tens 1 and units
  // 7, which is written as 17 again, so the ten is added only once.
  int64_t word = h.Option11Tens > 0 ? int64_t{h.Option11Tens} * 10 + h.Option11Units
                                    : int64_t{h.Option11Units} + 10;
  // The sum is formed in 64 bits because tens set in memory can be too large for the 32-bit word;
  // such a value is refused instead of wrapping.
  if (word < std::numeric_limits<int32_t>::min() || word > std::numeric_limits<int32_t>::max())
    throw OutputError("option word out of range");
  return static_cast<int32_t>(word);
}

// ---- writing: the mirror of the reading above, group by group ----

void WriteSignatureAndVersion(ByteWriter& out, const THeader& h, int32_t v) {
  // A document built in memory has no signature yet; it gets the real one.
  out.Bytes(h.Magic.size() == 8 ? ByteView(h.Magic) : jww::JwwSignature());
  // The output version goes into the file, not h.Version, because a reader picks its gates from
  // this number and they must match those used for writing.
  out.I32(v);
}

// v is the output version, whose gates apply; the document's own version plays no part.
void WriteMemoThroughLineTypes(ByteWriter& out, const TJwwDocument& doc, int32_t v) {
  const THeader& h = doc.Header;
  const TDrawing& d = doc.Drawing;
  // The memo is passed on without the control character filter that WriteName applies to layer and
  // group names.
  WriteArchiveString(out, h.Memo);
  out.I32(h.PaperSize);
  out.I32(h.WriteLayerGroup);
  for (int g = 0; g < 16; ++g) {
    const TLayerGroup& group = d.LayerGroups[g];
    out.I32(group.State);
    out.I32(group.WriteLayer);
    out.F64(group.Scale);
    out.I32(group.Protect);
    for (int l = 0; l < 16; ++l) {
      const TLayer& layer = d.Layers[g * 16 + l];
      out.I32(layer.State);
      out.I32(layer.Protect);
    }
  }
  out.Fill(0, 14 * 4);  // reserved words are never passed on
  WriteI32s(out, h.DimSettings);
  // Fills the place of Reserved1. Without it MaxLineWidth would sit four bytes early and be read
  // back as the reserved word.
  out.I32(0);
  // Wider lines have more negative limits, so up to and including kExtendedPensVersion a value of
  // -150 is raised to -101, while -100 passes unchanged. Later versions get the stored value as it
  // is.
  out.I32(v <= kExtendedPensVersion && h.MaxLineWidth < kOldMaxLineWidthLimit
              ? kOldMaxLineWidthLimit
              : h.MaxLineWidth);

  out.F64(h.PrintOriginX);
  out.F64(h.PrintOriginY);
  out.F64(h.PrintScale);
  out.I32(h.PrintSettings);
  out.I32(h.GridMode);
  out.F64(h.GridMinSpacing);
  out.F64(h.GridSpacingX);
  out.F64(h.GridSpacingY);
  out.F64(h.GridBaseX);
  out.F64(h.GridBaseY);

  for (const TLayer& layer : d.Layers) WriteName(out, layer.Name);
  for (const TLayerGroup& group : d.LayerGroups) WriteName(out, group.Name);

  out.F64(h.ShadowLevel);
  out.F64(h.ShadowLatitude);
  out.I32(h.ShadowHours);
  out.F64(h.WallShadowLevel);
  if (v >= kSkyVersion) {
    out.F64(h.SkyLevel);
    out.F64(h.SkyRadius);
  }

  out.I32(h.Unit25D);
  out.F64(h.ViewZoom);
  out.F64(h.ViewOriginX);
  out.F64(h.ViewOriginY);
  out.F64(h.RangeZoom);
  out.F64(h.RangeOriginX);
  out.F64(h.RangeOriginY);

  // Writing an older layout drops jumps 4 to 7, all layer groups and the extra values. A document
  // read from an old file and written to a newer version supplies its defaults here.
  if (v > kSolidColorVersion) {
    for (const jww::TMarkJump& jump : h.MarkJumps) {
      out.F64(jump.Zoom);
      out.F64(jump.OriginX);
      out.F64(jump.OriginY);
      out.I32(jump.LayerGroup);
    }
    const jww::TExtraValues& x = h.ExtraValues;
    out.F64(x.Real1);
    out.F64(x.Real2);
    out.F64(x.Real3);
    out.I32(x.Int1);
    out.F64(x.Real4);
    out.F64(x.Real5);
    out.F64(x.Real6);
    out.I32(x.Int2);
  } else {
    for (int i = 0; i < 4; ++i) {
      out.F64(h.MarkJumps[i].Zoom);
      out.F64(h.MarkJumps[i].OriginX);
      out.F64(h.MarkJumps[i].OriginY);
    }
  }

  WriteF64s(out, h.ParallelOffsets);
  out.F64(h.BothSidesOffset);
  for (const jww::TPenRow& pen : h.Pens) {
    out.I32(pen.ScreenColor);
    out.I32(pen.ScreenWidth);
  }
  // A second pass over the same rows, matching the column order in which the reader expects them.
  for (const jww::TPenRow& pen : h.Pens) {
    out.I32(pen.PrintColor);
    out.I32(pen.PrintWidth);
    out.F64(pen.PointRadius);
  }
  for (const jww::TLineTypeRow& row : h.LineTypes) WriteLineType(out, row);
  for (const jww::TRandomLineRow& row : h.RandomLines) {
    out.I32(row.Pattern);
    out.I32(row.Amplitude);
    out.I32(row.Pitch);
    out.I32(row.PrintAmplitude);
    out.I32(row.PrintPitch);
  }
  for (const jww::TLineTypeRow& row : h.DoubleLineTypes) WriteLineType(out, row);
}

// Can throw OutputError through Option11ForWrite, at a point where the signature and the whole
// first group are already in out. The output of a failed write is therefore incomplete.
void WriteOptionBlock(ByteWriter& out, const THeader& h, int32_t v) {
  WriteI32s(out, h.OptionWords);
  out.I32(Option11ForWrite(h, v));
  if (v >= kEyePointVersion) {
    out.I32(h.DrawingTime);
    out.I32(h.EyeInit);
    WriteI32s(out, h.EyeAngles);
    WriteF64s(out, h.EyeValues);
  }
  if (v >= kLastSizesVersion) {
    out.F64(h.LastLength);
    out.F64(h.LastBoxX);
    out.F64(h.LastBoxY);
    out.F64(h.LastRadius);
  }
  if (v >= kSolidColorVersion) {
    out.I32(h.SolidAnyColor);
    out.I32(h.SolidColor);
  }
}

void WriteExtendedTablesAndText(ByteWriter& out, const THeader& h, int32_t v) {
  // This gate includes kExtendedPensVersion itself, as does the line width limit above, so a file
  // of exactly that version has both the tables and the limited width.
  if (v >= kExtendedPensVersion) {
    for (const jww::TColorExNo& row : h.ColorExTable) {
      out.I32(row.ScreenColor);
      out.I32(row.ScreenWidth);
    }
    for (const jww::TColorExNo& row : h.ColorExTable) {
      WriteName(out, row.Name);
      out.I32(row.PrintColor);
      out.I32(row.PrintWidth);
      out.F64(row.PointRadius);
    }
    for (const jww::TLineTypeExNo& row : h.LineTypeExTable) {
      out.I32(row.Pattern);
      out.I32(row.UnitDots);
      out.I32(row.Pitch);
      out.I32(row.PrintPitch);
    }
    for (const jww::TLineTypeExNo& row : h.LineTypeExTable) {
      WriteName(out, row.Name);
      // The count is written as held and does not affect how many pitches follow; all ten are
      // stored.
      out.I32(row.SegmentCount);
      WriteF64s(out, row.SegmentPitches);
    }
  }
  for (const jww::TTextKindRow& row : h.TextKinds) {
    out.F64(row.Width);
    out.F64(row.Height);
    out.F64(row.Spacing);
    out.I32(row.Color);
  }
  out.F64(h.CurTextWidth);
  out.F64(h.CurTextHeight);
  out.F64(h.CurTextSpacing);
  out.I32(h.CurTextColor);
  out.I32(h.CurTextKind);
  out.F64(h.TextLineGap);
  out.F64(h.TextLineChars);
  out.I32(h.TextOffsetOn);
  WriteF64s(out, h.TextOffsetX);
  WriteF64s(out, h.TextOffsetY);
}

}  // namespace

bool ReadJwwHeader(ByteReader& in, TJwwDocument& doc) {
  ReadSignatureAndVersion(in, doc);
  int32_t version = doc.Header.Version;
  // Returning here leaves Magic and both versions set in doc, so the caller can still tell which
  // version was turned away.
  if (version < jww::kOldestJwwVersion) return false;
  ReadMemoThroughLineTypes(in, doc, version);
  ReadOptionBlock(in, doc.Header, version);
  ReadExtendedTablesAndText(in, doc.Header, version);
  return true;
}

void ReadJwwHeaderStart(ByteReader& in, TJwwDocument& doc) {
  ReadSignatureAndVersion(in, doc);
  int32_t version = doc.Header.Version;
  if (version >= jww::kOldestJwwVersion) {
    ReadMemoThroughLineTypes(in, doc, version);
    ReadOptionBlock(in, doc.Header, version);
  } else {
    // The layout number is passed separately from the stored version, which keeps its real value.
    // With 220 the sky values are skipped and the four short mark jumps are read.
    ReadMemoThroughLineTypes(in, doc, jww::kOldestJwwVersion);
  }
}

// The groups must be written in this order, which is the order ReadJwwHeader consumes them. With v
// below 220 the result would be a file that ReadJwwHeader turns away.
void WriteJwwHeader(ByteWriter& out, const TJwwDocument& doc, int32_t v) {
  WriteSignatureAndVersion(out, doc.Header, v);
  WriteMemoThroughLineTypes(out, doc, v);
  WriteOptionBlock(out, doc.Header, v);
  WriteExtendedTablesAndText(out, doc.Header, v);
}

}  // namespace kelvoran
