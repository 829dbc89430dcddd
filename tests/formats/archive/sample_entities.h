#pragma once

// Entity records of every kind with values that survive a write and a read at the given
// version unchanged: attributes in range, strings free of control bytes, no pen width
// before 351, and below 420 the dimension sub-records the reader would make up itself.

#include <initializer_list>

#include "formats/archive/archive.h"
#include "formats/archive/records.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"

namespace kelvoran::testing_samples {

inline ByteString Hex(std::initializer_list<int> bytes) {
  ByteString s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

inline TEntBase SampleBase(int32_t version, uint8_t style, uint16_t color, uint16_t layer) {
  TEntBase b;
  b.Group = 0x11223344;
  b.PenStyle = style;
  b.PenColor = color;
  b.PenWidth = version >= 351 ? 25 : 0;
  b.Layer = layer;
  b.LayerGroup = 15 - layer;
  b.Flags = 0x0102;
  return b;
}

inline TEntSen SampleLine(int32_t version, double x) {
  TEntSen r;
  r.Base = SampleBase(version, 2, 3, 1);
  r.StartX = x;
  r.StartY = -1.5;
  r.EndX = 100.25;
  r.EndY = 1e-9;
  return r;
}

inline TEntEnko SampleArc(int32_t version) {
  TEntEnko r;
  r.Base = SampleBase(version, 11, 9, 2);
  r.CenterX = 1;
  r.CenterY = 2;
  r.Radius = 3;
  r.StartAngle = 0.5;
  r.ArcAngle = 1.25;
  r.TiltAngle = -0.75;
  r.Flatness = 1;
  r.FullCircle = 1;
  return r;
}

inline TEntTen SamplePoint(int32_t version, bool extended) {
  TEntTen r;
  r.Base = SampleBase(version, extended ? 100 : 1, 5, 3);
  r.X = 7;
  r.Y = 8;
  r.PointFlag = 0xA5A5A5A5;
  if (extended) {
    r.ExtCode = 42;
    r.ExtAngle = 0.125;
    r.ExtScale = 2.5;
  }
  return r;
}

inline TEntMoji SampleText(int32_t version, ByteString text) {
  TEntMoji r;
  r.Base = SampleBase(version, 3, 4, 4);
  r.StartX = 10;
  r.StartY = 20;
  r.EndX = 30;
  r.EndY = 40;
  r.TextKind = 5;
  r.SizeX = 2.5;
  r.SizeY = 3.5;
  r.Spacing = 0.5;
  r.Angle = 90;
  r.FontName = "\x82\x6c\x82\x72 Gothic";  // a double-byte name as stored
  r.Text = std::move(text);
  return r;
}

inline TEntSunpo SampleDimension(int32_t version) {
  TEntSunpo r;
  r.Base = SampleBase(version, 1, 6, 5);
  r.Line = SampleLine(version, 3);
  r.Label = SampleText(version, "1200");
  if (version >= 420) {
    r.SubRecordFlag = 1;
    r.SubLine1 = SampleLine(version, 4);
    r.SubLine2 = SampleLine(version, 5);
    r.SubPoint1 = SamplePoint(version, true);
    r.SubPoint2 = SamplePoint(version, false);
    r.SubPoint3 = SamplePoint(version, false);
    r.SubPoint4 = SamplePoint(version, true);
  } else {
    r.SubLine1.Base = r.Base;
    r.SubLine2.Base = r.Base;
    for (TEntTen* p : {&r.SubPoint1, &r.SubPoint2, &r.SubPoint3, &r.SubPoint4}) {
      p->Base = r.Base;
      p->Base.PenStyle = 0;
    }
  }
  return r;
}

inline TEntSolid SampleSolid(int32_t version, bool colored) {
  TEntSolid r;
  r.Base = SampleBase(version, 0, colored ? 10 : 7, 6);
  r.X1 = 1;
  r.Y1 = 2;
  r.X2 = 3;
  r.Y2 = 4;
  r.X3 = 5;
  r.Y3 = 6;
  r.X4 = 7;
  r.Y4 = 8;
  if (colored) r.Color = 0x00FF8000;
  return r;
}

inline TEntBlock SampleBlock(int32_t version) {
  TEntBlock r;
  r.Base = SampleBase(version, 1, 1, 7);
  r.X = 1;
  r.Y = 2;
  r.ScaleX = 0.5;
  r.ScaleY = 2;
  r.Angle = 45;
  r.BlockNumber = 3;
  return r;
}

// One or more objects of every kind, interleaved, so that Order differs from the
// grouping by kind.
inline TEntityLists SampleLists(int32_t version) {
  TEntityLists l;
  AppendEntity(l, SampleText(version, "plain text"));
  AppendEntity(l, SampleLine(version, 1));
  AppendEntity(l, SamplePoint(version, true));
  AppendEntity(l, SampleArc(version));
  AppendEntity(l, SampleLine(version, 2));
  AppendEntity(l, SampleDimension(version));
  AppendEntity(l, SampleSolid(version, true));
  AppendEntity(l, SamplePoint(version, false));
  AppendEntity(l, SampleSolid(version, false));
  AppendEntity(l, SampleBlock(version));
  return l;
}

// Writes objects as another program may have stored them: the tags of the file's own
// numbering, but the attribute blocks and strings exactly as they are in memory, with no
// normalisation or filter, and a string's length in the long form when asked.
class RawObjectWriter {
 public:
  RawObjectWriter(ByteWriter& out, int32_t version, ClassTagState& state)
      : out_(out), version_(version), state_(state) {}

  bool LongStrings = false;

  void Object(const TEntSen& r) { Tagged(KindLine, [&] { Line(r); }); }
  void Object(const TEntTen& r) { Tagged(KindPoint, [&] { Point(r); }); }
  void Object(const TEntMoji& r) { Tagged(KindText, [&] { Text(r); }); }
  void Object(const TEntSolid& r) {
    Tagged(KindSolid, [&] {
      Base(r.Base);
      for (double v : {r.X1, r.Y1, r.X2, r.Y2, r.X3, r.Y3, r.X4, r.Y4}) out_.F64(v);
      if (r.Base.PenColor == 10) out_.U32(r.Color);
    });
  }
  void Object(const TEntSunpo& r) {
    Tagged(KindDimension, [&] {
      Base(r.Base);
      Line(r.Line);
      Text(r.Label);
      if (version_ < kDimensionSubRecordsVersion) return;
      out_.U16(r.SubRecordFlag);
      Line(r.SubLine1);
      Line(r.SubLine2);
      for (const TEntTen* p : {&r.SubPoint1, &r.SubPoint2, &r.SubPoint3, &r.SubPoint4}) Point(*p);
    });
  }
  // A class the reader does not know, introduced with no body: it takes an index.
  void UnknownClass() {
    out_.U16(kNewClassTag);
    out_.U16(static_cast<uint16_t>(version_));
    out_.U16(8);
    out_.Bytes("CDataXyz");
    CountObject(state_);
  }
  // A definition up to its object count; a negative stamp is the long form, whose eight
  // more bytes follow it.
  void BlockDef(const TEntBlockDef& def, uint32_t count) {
    WriteObjectTag(out_, state_, KindBlockDef, version_);
    Base(def.Base);
    out_.U32(def.BlockNumber);
    out_.U32(def.Referenced);
    out_.I32(def.Stamp);
    if (def.Stamp < 0) out_.Bytes("extended");
    String(def.Name);
    WriteObjectCount(out_, count);
    CountObject(state_);
  }

 private:
  template <typename F>
  void Tagged(EntityKind kind, F&& body) {
    WriteObjectTag(out_, state_, kind, version_);
    body();
    CountObject(state_);
  }
  void Base(const TEntBase& b) {
    out_.U32(b.Group);
    out_.U8(b.PenStyle);
    out_.U16(b.PenColor);
    if (version_ >= kPenWidthVersion) out_.U16(b.PenWidth);
    out_.U16(b.Layer);
    out_.U16(b.LayerGroup);
    out_.U16(b.Flags);
  }
  void String(ByteView s) {
    if (LongStrings || s.size() >= 0xFF) {
      out_.U8(0xFF);
      out_.U16(static_cast<uint16_t>(s.size()));
    } else {
      out_.U8(static_cast<uint8_t>(s.size()));
    }
    out_.Bytes(s);
  }
  void Line(const TEntSen& r) {
    Base(r.Base);
    for (double v : {r.StartX, r.StartY, r.EndX, r.EndY}) out_.F64(v);
  }
  void Point(const TEntTen& r) {
    Base(r.Base);
    out_.F64(r.X);
    out_.F64(r.Y);
    out_.U32(r.PointFlag);
    if (r.Base.PenStyle == 100) {
      out_.U32(r.ExtCode);
      out_.F64(r.ExtAngle);
      out_.F64(r.ExtScale);
    }
  }
  void Text(const TEntMoji& r) {
    Base(r.Base);
    for (double v : {r.StartX, r.StartY, r.EndX, r.EndY}) out_.F64(v);
    out_.U32(r.TextKind);
    for (double v : {r.SizeX, r.SizeY, r.Spacing, r.Angle}) out_.F64(v);
    String(r.FontName);
    String(r.Text);
  }

  ByteWriter& out_;
  int32_t version_;
  ClassTagState& state_;
};

}  // namespace kelvoran::testing_samples
