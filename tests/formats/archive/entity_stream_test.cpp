#include "formats/archive/entity_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/archive/sample_entities.h"
#include "formats/image_reference.h"

namespace kelvoran {
namespace {

using namespace testing_samples;

ByteString WriteList(int32_t version, const TDrawing& drawing,
                     StreamFlavour flavour = StreamFlavour::Jww) {
  ByteWriter out;
  ClassTagState state;
  WriteTopLevelList(out, version, drawing, state, flavour);
  return out.Buffer();
}

TDrawing ReadList(int32_t version, ByteView data, size_t* rest = nullptr) {
  TDrawing drawing;
  drawing.Version = version;
  ByteReader in(data);
  ClassTagState state;
  ReadTopLevelList(in, drawing, state);
  if (rest) *rest = in.Remaining();
  return drawing;
}

TDrawing DrawingOf(TEntityLists lists, int32_t version = 600) {
  TDrawing d;
  d.Version = version;
  d.Entities = std::move(lists);
  return d;
}

// The bytes of one object written alone, tag included.
ByteString ObjectBytes(int32_t version, const TEntityLists& lists) {
  ByteString all = WriteList(version, DrawingOf(lists, version));
  return all.substr(2);
}

TEST(EntityStreamTest, EmptyList) {
  TDrawing empty;
  EXPECT_EQ(WriteList(600, empty), Hex({0x00, 0x00}));
  TDrawing read = ReadList(600, Hex({0x00, 0x00}));
  EXPECT_TRUE(read.Entities.Order.empty());
  EXPECT_TRUE(read.Entities.Order.empty());
  EXPECT_EQ(read.Entities, TEntityLists{});
}

TEST(EntityStreamTest, LineLineArcLineTagsAndOrder) {
  TEntityLists l;
  AppendEntity(l, SampleLine(600, 1));
  AppendEntity(l, SampleLine(600, 2));
  AppendEntity(l, SampleArc(600));
  AppendEntity(l, SampleLine(600, 3));
  ByteString wire = WriteList(600, DrawingOf(l));

  const size_t kLine = 15 + 32, kArc = 15 + 60;
  const ByteString kNewLine = Hex({0xFF, 0xFF, 0x58, 0x02, 0x08, 0x00}) + "CDataSen";
  const ByteString kNewArc = Hex({0xFF, 0xFF, 0x58, 0x02, 0x09, 0x00}) + "CDataEnko";
  const ByteString kRefLine = Hex({0x01, 0x80});
  size_t p = 0;
  EXPECT_EQ(wire.substr(p, 2), Hex({0x04, 0x00}));
  p += 2;
  EXPECT_EQ(wire.substr(p, kNewLine.size()), kNewLine);
  p += kNewLine.size();
  // The first line's body: its base, then StartX = 1.0.
  EXPECT_EQ(wire.substr(p, 4), Hex({0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(wire.substr(p + 15, 8), Hex({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  p += kLine;
  EXPECT_EQ(wire.substr(p, 2), kRefLine);
  p += 2 + kLine;
  EXPECT_EQ(wire.substr(p, kNewArc.size()), kNewArc);
  p += kNewArc.size() + kArc;
  EXPECT_EQ(wire.substr(p, 2), kRefLine);
  p += 2 + kLine;
  EXPECT_EQ(wire.size(), p);

  TDrawing read = ReadList(600, wire);
  std::vector<TOrderEntry> order{{1, 0}, {1, 1}, {2, 0}, {1, 2}};
  EXPECT_EQ(read.Entities.Order, order);
  EXPECT_EQ(read.Entities, l);
}

TEST(EntityStreamTest, RoundTripAtVersionBands) {
  for (int32_t version : {230, 350, 351, 419, 420, 600, 700}) {
    SCOPED_TRACE(version);
    TDrawing drawing = DrawingOf(SampleLists(version), version);
    const TDrawing before = drawing;
    ByteString wire = WriteList(version, drawing);
    EXPECT_EQ(drawing.Entities, before.Entities);  // writing leaves the document alone

    size_t rest = 1;
    TDrawing read = ReadList(version, wire + "tail", &rest);
    EXPECT_EQ(rest, 4u);  // the list reader stops exactly at the end of its list
    EXPECT_EQ(read.Entities.Order.size(), drawing.Entities.Order.size());
    EXPECT_EQ(read.Entities, drawing.Entities);
    EXPECT_EQ(WriteList(version, read), wire);
  }
}

TEST(EntityStreamTest, OptionalPointAndSolidFields) {
  struct Case {
    TEntityLists lists;
    size_t body;  // bytes after the 15-byte base
  };
  Case cases[4];
  AppendEntity(cases[0].lists, SamplePoint(600, true));
  cases[0].body = 40;
  AppendEntity(cases[1].lists, SamplePoint(600, false));
  cases[1].body = 20;
  AppendEntity(cases[2].lists, SampleSolid(600, true));
  cases[2].body = 68;
  AppendEntity(cases[3].lists, SampleSolid(600, false));
  cases[3].body = 64;
  for (const Case& c : cases) {
    ByteString object = ObjectBytes(600, c.lists);
    size_t tag = 6 + (c.body <= 40 ? 8 : 10);  // "CDataTen" or "CDataSolid"
    EXPECT_EQ(object.size(), tag + 15 + c.body);
  }

  // Absent fields read as 0 even when the record in memory held something.
  TEntityLists l;
  TEntTen point = SamplePoint(600, false);
  point.ExtCode = 9;
  point.ExtScale = 9;
  AppendEntity(l, point);
  TEntSolid solid = SampleSolid(600, false);
  solid.Color = 9;
  AppendEntity(l, solid);
  TDrawing read = ReadList(600, WriteList(600, DrawingOf(l)));
  EXPECT_EQ(read.Entities.Points.at(0).ExtCode, 0u);
  EXPECT_EQ(read.Entities.Points.at(0).ExtScale, 0.0);
  EXPECT_EQ(read.Entities.Solids.at(0).Color, 0u);
}

TEST(EntityStreamTest, DimensionBelow420EndsAfterItsLabel) {
  TEntityLists l;
  AppendEntity(l, SampleDimension(419));
  ByteString object = ObjectBytes(419, l);
  const size_t label_strings = 1 + 11 + 1 + 4;  // FontName and "1200"
  EXPECT_EQ(object.size(), 6 + 11 + 15 + (15 + 32) + (15 + 68 + label_strings));

  // A newer dimension written for an old file loses its sub-records; reading makes them up
  // from the dimension's own attributes.
  TEntityLists modern;
  AppendEntity(modern, SampleDimension(600));
  TDrawing read = ReadList(410, WriteList(410, DrawingOf(modern, 410)));
  const TEntSunpo& d = read.Entities.Dimensions.at(0);
  EXPECT_EQ(d.SubRecordFlag, 0);
  TEntBase base = d.Base;
  EXPECT_EQ(d.SubLine1, TEntSen{base});
  EXPECT_EQ(d.SubLine2, TEntSen{base});
  base.PenStyle = 0;
  for (const TEntTen* p : {&d.SubPoint1, &d.SubPoint2, &d.SubPoint3, &d.SubPoint4})
    EXPECT_EQ(*p, TEntTen{base});
}

TEST(EntityStreamTest, DimensionFrom420CarriesSubRecords) {
  TEntityLists l;
  AppendEntity(l, SampleDimension(420));
  ByteString object = ObjectBytes(420, l);
  const size_t label_strings = 1 + 11 + 1 + 4;
  const size_t sub = 2 + 2 * (15 + 32) + 2 * (15 + 40) + 2 * (15 + 20);
  EXPECT_EQ(object.size(), 6 + 11 + 15 + (15 + 32) + (15 + 68 + label_strings) + sub);
}

TEST(EntityStreamTest, StringsAreFilteredOnTheWayOut) {
  TEntityLists l;
  TEntMoji text = SampleText(600, ByteString("A\rB"));
  text.FontName.clear();
  AppendEntity(l, text);
  TEntSunpo dim = SampleDimension(600);
  dim.Label.Text = "1\t2";
  AppendEntity(l, dim);
  TDrawing drawing = DrawingOf(l);
  TDrawing read = ReadList(600, WriteList(600, drawing));
  EXPECT_EQ(read.Entities.Texts.at(0).Text, "AB");
  EXPECT_EQ(read.Entities.Texts.at(0).FontName, "");
  EXPECT_EQ(read.Entities.Dimensions.at(0).Label.Text, "12");
  EXPECT_EQ(drawing.Entities.Texts.at(0).Text, "A\rB");

  // An empty font name is the single byte 00 right after the 68 fixed bytes.
  ByteString object = ObjectBytes(600, [&] {
    TEntityLists one;
    AppendEntity(one, text);
    return one;
  }());
  EXPECT_EQ(object.substr(6 + 9 + 15 + 68), Hex({0x00, 0x02, 'A', 'B'}));
}

TEST(EntityStreamTest, SymbolWriterCutsTemporaryImageReferences) {
  const ByteString temp_ref = "^@BM%temp%pic 1.bmp,100,50";
  TEntityLists l;
  AppendEntity(l, SampleText(600, temp_ref));
  AppendEntity(l, SampleText(600, "^@BM%TEMP%other.bmp"));  // the match is exact
  TEntSunpo dim = SampleDimension(600);
  dim.Label.Text = temp_ref;
  AppendEntity(l, dim);
  TDrawing drawing = DrawingOf(l);

  TDrawing jws = ReadList(600, WriteList(600, drawing, StreamFlavour::Jws));
  EXPECT_EQ(jws.Entities.Texts.at(0).Text, "^@BMpic 1.bmp,100,50");
  EXPECT_EQ(jws.Entities.Texts.at(1).Text, "^@BM%TEMP%other.bmp");
  EXPECT_EQ(jws.Entities.Dimensions.at(0).Label.Text, temp_ref);
  EXPECT_EQ(drawing.Entities.Texts.at(0).Text, temp_ref);

  TDrawing jww = ReadList(600, WriteList(600, drawing, StreamFlavour::Jww));
  EXPECT_EQ(jww.Entities.Texts.at(0).Text, temp_ref);

  // The filter runs first: a control byte inside the prefix does not hide it.
  TEntityLists hidden;
  AppendEntity(hidden, SampleText(600, "^@BM%te\rmp%x.jpg"));
  TDrawing cut = ReadList(600, WriteList(600, DrawingOf(hidden), StreamFlavour::Jws));
  EXPECT_EQ(cut.Entities.Texts.at(0).Text, "^@BMx.jpg");
}

TEST(EntityStreamTest, UnknownClassesAreSkippedTagOnly) {
  TEntityLists l;
  AppendEntity(l, SampleLine(600, 1));
  AppendEntity(l, SampleLine(600, 2));
  ByteString wire = WriteList(600, DrawingOf(l));
  const size_t first_end = 2 + 14 + 47;
  // An unknown new class (it takes index 3) and a reference to an index no class holds
  // sit between the two lines; each consumes only its tag bytes and counts no object.
  ByteString foreign = Hex({0xFF, 0xFF, 0x58, 0x02, 0x04, 0x00}) + "CFoo" + Hex({0x33, 0x80});
  ByteString spliced = wire.substr(0, first_end) + foreign + wire.substr(first_end);
  TDrawing read = ReadList(600, spliced);
  EXPECT_EQ(read.Entities, l);

  // Numbering stays in step: the foreign class pushes every later index up by one.
  TEntityLists more = l;
  AppendEntity(more, SampleArc(600));
  AppendEntity(more, SampleArc(600));
  ByteString with_arcs = WriteList(600, DrawingOf(more));
  // Written: line class 1, objects 2 and 3, arc class 4, object 5, reference 0x8004.
  // Spliced: the foreign class is 3, the second line object 4, the arc class 5.
  ByteString spliced2 = with_arcs.substr(0, first_end) + foreign + with_arcs.substr(first_end);
  size_t second_ref = spliced2.size() - (2 + 75);
  ASSERT_EQ(spliced2.substr(second_ref, 2), Hex({0x04, 0x80}));
  spliced2[second_ref] = 0x05;
  TDrawing read2 = ReadList(600, spliced2);
  EXPECT_EQ(read2.Entities, more);
}

TEST(EntityStreamTest, ShortOrOversizedListsFail) {
  TEntityLists l;
  AppendEntity(l, SampleLine(600, 1));
  AppendEntity(l, SampleText(600, "x"));
  ByteString wire = WriteList(600, DrawingOf(l));

  ByteString three = wire;
  three[0] = 3;
  EXPECT_THROW(ReadList(600, three), InputError);

  for (size_t n = 0; n < wire.size(); ++n) {
    EXPECT_THROW(ReadList(600, ByteView(wire).substr(0, n)), InputError) << n;
  }

  // A count no file could hold fails before a single object is looked at.
  ByteString huge = Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + wire.substr(2);
  EXPECT_THROW(ReadList(600, huge), InputError);
}

// Writes what a walk over object bytes hands over: the objects marked AsWritten copied,
// the others decoded and written field by field, as the streaming conversion does.
class CopyingWriter final : public ObjectBytesVisitor {
 public:
  CopyingWriter(ArchiveWriter& writer, int32_t version) : writer_(writer), version_(version), decoded_(writer) {}
  void ObjectList(uint32_t count) override { writer_.ObjectList(count); }
  void Object(const TObjectBytes& object) override {
    AsWritten.push_back(object.AsWritten);
    if (object.AsWritten) {
      writer_.ObjectAsRead(object);
    } else {
      VisitDecoded(object, version_, decoded_);
    }
  }
  void BlockDefList(uint32_t) override {}
  void BlockDef(TEntBlockDef&, uint32_t) override {}

  std::vector<bool> AsWritten;

 private:
  struct Decoded final : ArchiveVisitor {
    explicit Decoded(ArchiveWriter& w) : writer(w) {}
    void ObjectList(uint32_t) override {}
    void Object(TEntSen& r) override { writer.Object(r); }
    void Object(TEntEnko& r) override { writer.Object(r); }
    void Object(TEntTen& r) override { writer.Object(r); }
    void Object(TEntMoji& r) override { writer.Object(r); }
    void Object(TEntSunpo& r) override { writer.Object(r); }
    void Object(TEntSolid& r) override { writer.Object(r); }
    void Object(TEntBlock& r) override { writer.Object(r); }
    void BlockDefList(uint32_t) override {}
    void BlockDef(TEntBlockDef&, uint32_t) override {}
    ArchiveWriter& writer;
  };
  ArchiveWriter& writer_;
  int32_t version_;
  Decoded decoded_;
};

// Between two lines as written and after a class the reader does not know, one object
// stored as another program may have stored it: the walk over bytes marks it AsWritten
// exactly when the writer gives back its bytes, and copying the marked ones writes what
// the document writer writes from the decoded list.
TEST(EntityStreamTest, ObjectBytesAreCopiedOnlyWhereTheWriterWouldGiveThemBack) {
  constexpr StreamFlavour kJww = StreamFlavour::Jww, kJws = StreamFlavour::Jws;
  struct Case {
    const char* What;
    int32_t Version;
    StreamFlavour Flavour;
    bool AsWritten;
    std::function<void(RawObjectWriter&)> Write;
  };
  auto line = [](int32_t v, auto change) {
    TEntSen r = SampleLine(v, 7);
    change(r.Base);
    return r;
  };
  auto text = [](ByteString font, ByteString body) {
    TEntMoji r = SampleText(600, std::move(body));
    r.FontName = std::move(font);
    return r;
  };
  const ByteString temp_ref = ByteString(kTempImageMarker) + "pic.bmp";
  const std::vector<Case> cases = {
      {"a line as written", 600, kJww, true, [&](RawObjectWriter& w) { w.Object(SampleLine(600, 7)); }},
      {"a line of style 10", 600, kJww, false,
       [&](RawObjectWriter& w) { w.Object(line(600, [](TEntBase& b) { b.PenStyle = 10; })); }},
      {"a line on layer 16", 600, kJww, false,
       [&](RawObjectWriter& w) { w.Object(line(600, [](TEntBase& b) { b.Layer = 16; })); }},
      {"a line in group 16", 600, kJww, false,
       [&](RawObjectWriter& w) { w.Object(line(600, [](TEntBase& b) { b.LayerGroup = 16; })); }},
      {"a pen width past 30000", 600, kJww, false,
       [&](RawObjectWriter& w) { w.Object(line(600, [](TEntBase& b) { b.PenWidth = 30001; })); }},
      {"a line without a pen width", 300, kJww, true, [&](RawObjectWriter& w) { w.Object(SampleLine(300, 7)); }},
      {"an old line of an extended style", 351, kJww, false,
       [&](RawObjectWriter& w) { w.Object(line(351, [](TEntBase& b) { b.PenStyle = 31; })); }},
      {"an old line of an extended colour", 351, kJww, false,
       [&](RawObjectWriter& w) { w.Object(line(351, [](TEntBase& b) { b.PenColor = 101; })); }},
      {"the extended style from 420 on", 420, kJww, true,
       [&](RawObjectWriter& w) { w.Object(line(420, [](TEntBase& b) { b.PenStyle = 31; })); }},
      {"a point with its extension", 600, kJww, true,
       [&](RawObjectWriter& w) { w.Object(SamplePoint(600, true)); }},
      {"a point of style 5", 600, kJww, false,
       [&](RawObjectWriter& w) {
         TEntTen p = SamplePoint(600, false);
         p.Base.PenStyle = 5;
         w.Object(p);
       }},
      {"a solid with its colour", 600, kJww, true,
       [&](RawObjectWriter& w) { w.Object(SampleSolid(600, true)); }},
      {"a solid of colour 11", 600, kJww, false,
       [&](RawObjectWriter& w) {
         TEntSolid s = SampleSolid(600, false);
         s.Base.PenColor = 11;
         w.Object(s);
       }},
      {"a text as written", 600, kJww, true,
       [&](RawObjectWriter& w) { w.Object(SampleText(600, "plain")); }},
      {"a control character in a font name", 600, kJww, false,
       [&](RawObjectWriter& w) { w.Object(text("Gothic", "plain")); }},
      {"a soft break in a text", 600, kJww, false,
       [&](RawObjectWriter& w) { w.Object(text("Gothic", "one^mtwo")); }},
      {"a text that filters to nothing", 600, kJww, false,
       [&](RawObjectWriter& w) { w.Object(text("Gothic", "	")); }},
      {"a short string in the long form", 600, kJww, false,
       [&](RawObjectWriter& w) {
         w.LongStrings = true;
         w.Object(SampleText(600, "plain"));
       }},
      {"a long string in the long form", 600, kJww, true,
       [&](RawObjectWriter& w) { w.Object(text("Gothic", ByteString(300, 'x'))); }},
      {"a temporary image in a drawing", 600, kJww, true,
       [&](RawObjectWriter& w) { w.Object(text("", temp_ref)); }},
      {"a temporary image in a symbol", 600, kJws, false,
       [&](RawObjectWriter& w) { w.Object(text("", temp_ref)); }},
      {"a dimension labelled with a temporary image, in a symbol", 600, kJws, true,
       [&](RawObjectWriter& w) {
         TEntSunpo d = SampleDimension(600);
         d.Label.Text = temp_ref;
         w.Object(d);
       }},
      {"a dimension as written", 600, kJww, true,
       [&](RawObjectWriter& w) { w.Object(SampleDimension(600)); }},
      {"an old dimension as written", 351, kJww, true,
       [&](RawObjectWriter& w) { w.Object(SampleDimension(351)); }},
      {"a dimension with a sub-point of style 0", 600, kJww, false,
       [&](RawObjectWriter& w) {
         TEntSunpo d = SampleDimension(600);
         d.SubPoint3.Base.PenStyle = 0;
         w.Object(d);
       }},
      {"a dimension label in group 16", 600, kJww, false,
       [&](RawObjectWriter& w) {
         TEntSunpo d = SampleDimension(600);
         d.Label.Base.LayerGroup = 16;
         w.Object(d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ByteWriter out;
    ClassTagState written;
    out.U16(3);
    RawObjectWriter raw(out, c.Version, written);
    raw.Object(SampleLine(c.Version, 1));
    raw.UnknownClass();
    c.Write(raw);
    raw.LongStrings = false;
    raw.Object(SampleLine(c.Version, 2));
    const ByteString wire = out.Buffer();

    TDrawing decoded = ReadList(c.Version, wire);
    ByteWriter expected;
    ClassTagState expected_state;
    WriteTopLevelList(expected, c.Version, decoded, expected_state, c.Flavour);

    ByteWriter copied;
    ClassTagState read_state, copied_state;
    ArchiveWriter writer(copied, c.Version, copied_state, c.Flavour);
    CopyingWriter copier(writer, c.Version);
    ByteReader in(wire);
    VisitTopLevelList(in, c.Version, read_state, c.Flavour, copier);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(copier.AsWritten, (std::vector<bool>{true, c.AsWritten, true}));
    EXPECT_TRUE(copied.Buffer() == expected.Buffer());
  }
}

// Cut anywhere, the walk over bytes fails as the reading walk fails, with its reason.
TEST(EntityStreamTest, ObjectBytesFailWhereTheReaderFails) {
  for (int32_t version : {300, 600}) {
    const ByteString wire = WriteList(version, DrawingOf(SampleLists(version), version));
    for (size_t n = 0; n < wire.size(); ++n) {
      std::string read_reason, walk_reason;
      try {
        ReadList(version, ByteView(wire).substr(0, n));
      } catch (const InputError& e) {
        read_reason = e.what();
      }
      try {
        ByteWriter out;
        ClassTagState read_state, out_state;
        ArchiveWriter writer(out, version, out_state, StreamFlavour::Jww);
        CopyingWriter copier(writer, version);
        ByteReader in(ByteView(wire).substr(0, n));
        VisitTopLevelList(in, version, read_state, StreamFlavour::Jww, copier);
      } catch (const InputError& e) {
        walk_reason = e.what();
      }
      EXPECT_FALSE(read_reason.empty()) << n;
      EXPECT_EQ(walk_reason, read_reason) << n;
    }
  }
}

TEST(EntityStreamTest, BrokenOrderEntryFailsTheWrite) {
  for (TOrderEntry bad : {TOrderEntry{KindLine, 1}, TOrderEntry{KindLine, -1},
                          TOrderEntry{KindBlockDef, 0}, TOrderEntry{0, 0}}) {
    TEntityLists l;
    AppendEntity(l, SampleLine(600, 1));
    l.Order.push_back(bad);
    EXPECT_THROW(WriteList(600, DrawingOf(l)), OutputError);
  }
}

}  // namespace
}  // namespace kelvoran
