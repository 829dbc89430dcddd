/*
 * Checks how block definitions are written after the top-level object list and how they are read
 * back. The tests build a TDrawing, turn it into bytes with WriteLists, and compare those bytes at
 * offsets worked out by hand or hand them, sometimes altered, to ReadLists. On either side one
 * ClassTagState runs through both lists, so the top-level list has to come first: a tag inside a
 * definition may refer back to a class introduced there.
 */
#include "formats/archive/block_defs.h"

#include <gtest/gtest.h>

#include "formats/archive/sample_entities.h"

namespace kelvoran {
namespace {

using namespace testing_samples;

// Top-level list and definition list, with one numbering as in a whole file.
ByteString WriteLists(int32_t version, const TDrawing& drawing,
                      StreamFlavour flavour = StreamFlavour::Jww,
                      ClassTagState* state_out = nullptr) {
  ByteWriter out;
  ClassTagState state;
  WriteTopLevelList(out, version, drawing, state, flavour);
  WriteBlockDefs(out, version, drawing, state, flavour);
  if (state_out) *state_out = state;
  return out.Buffer();
}

// The version goes into the drawing first because neither reading call takes it as an argument.
// rest receives the bytes left after both lists, which shows whether reading stopped exactly at
// their end.
TDrawing ReadLists(int32_t version, ByteView data, size_t* rest = nullptr) {
  TDrawing drawing;
  drawing.Version = version;
  ByteReader in(data);
  ClassTagState state;
  ReadTopLevelList(in, drawing, state);
  ReadBlockDefs(in, drawing, state);
  if (rest) *rest = in.Remaining();
  return drawing;
}

TEntBlockDef Definition(int32_t version, const char* name, int32_t stamp) {
  TEntBlockDef def;
  def.Base = SampleBase(version, 1, 1, 9);
  def.BlockNumber = 0x0A0B0C0D;
  def.Referenced = 1;
  def.Stamp = stamp;
  def.Name = name;
  return def;
}

TEST(BlockDefsTest, EmptyListIsTwoZeroBytes) {
  TDrawing drawing;
  EXPECT_EQ(WriteLists(600, drawing), Hex({0x00, 0x00, 0x00, 0x00}));
  // Starts at 1 so that the 0 expected below can only come from the reader.
  size_t rest = 1;
  TDrawing read = ReadLists(600, Hex({0x00, 0x00, 0x00, 0x00}), &rest);
  EXPECT_TRUE(read.BlockDefs.empty());
  EXPECT_EQ(rest, 0u);
}

TEST(BlockDefsTest, NumberingContinuesFromTheTopLevel) {
  TDrawing drawing;
  drawing.Version = 600;
  AppendEntity(drawing.Entities, SampleLine(600, 1));
  TEntBlockDef def = Definition(600, "A", 1);
  AppendEntity(def.Entities, SampleLine(600, 2));
  AppendEntity(def.Entities, SampleLine(600, 3));
  drawing.BlockDefs.push_back(def);

  ClassTagState state;
  ByteString wire = WriteLists(600, drawing, StreamFlavour::Jww, &state);
  EXPECT_EQ(state.KindClassIndex[KindLine], 1);      // object 2
  EXPECT_EQ(state.KindClassIndex[KindBlockDef], 3);  // object 4; nested lines 5 and 6
  EXPECT_EQ(state.NextIndex, 7);

  // Offset of the definition count: 2 bytes of object count, 14 of class tag (6 fixed bytes and
  // the 8 of "CDataSen") and 47 of line (15-byte base and four doubles), 63 in all.
  const size_t top = 2 + 14 + 47;
  EXPECT_EQ(wire.substr(top, 2), Hex({0x01, 0x00}));
  EXPECT_EQ(wire.substr(top + 2, 15), Hex({0xFF, 0xFF, 0x58, 0x02, 0x09, 0x00}) + "CDataList");
  // 63 + 2 + 15 + 15 + 12 + 2 = 109: past the definition count, the class tag, the base, three
  // 32-bit fields, and the name as a length byte and one character.
  const size_t nested = top + 2 + 15 + 15 + 12 + 2;
  EXPECT_EQ(wire.substr(nested, 2), Hex({0x02, 0x00}));
  // 0x8001 refers to class 1, which the top-level line introduced. With a fresh state for the
  // definitions, the first nested line would need a full 14-byte class tag instead.
  EXPECT_EQ(wire.substr(nested + 2, 2), Hex({0x01, 0x80}));
  EXPECT_EQ(wire.substr(nested + 4 + 47, 2), Hex({0x01, 0x80}));
  EXPECT_EQ(wire.size(), nested + 2 + 2 * 49);

  TDrawing read = ReadLists(600, wire);
  ASSERT_EQ(read.BlockDefs.size(), 1u);
  EXPECT_EQ(read.BlockDefs[0], def);
  EXPECT_EQ(read.BlockDefs[0].Entities.Order.size(), 2u);
}

TEST(BlockDefsTest, RoundTripAtVersionBands) {
  // The versions lie on both sides of two layout changes: pen width is stored from 351 on,
  // dimension sub-records from 420 on.
  for (int32_t version : {230, 350, 419, 420, 600}) {
    SCOPED_TRACE(version);
    TDrawing drawing;
    drawing.Version = version;
    drawing.Entities = SampleLists(version);
    drawing.BlockDefs.push_back(Definition(version, "empty", 5));
    TEntBlockDef full = Definition(version, "\x83\x75\x83\x8D\x83\x62\x83\x4E", 0);
    full.Entities = SampleLists(version);
    drawing.BlockDefs.push_back(full);
    drawing.BlockDefs.push_back(Definition(version, "", 7));
    const TDrawing before = drawing;

    ByteString wire = WriteLists(version, drawing);
    EXPECT_EQ(drawing.BlockDefs, before.BlockDefs);
    size_t rest = 0;
    // The four extra bytes must be left over, so a reader that runs past the last definition is
    // noticed.
    TDrawing read = ReadLists(version, wire + "more", &rest);
    EXPECT_EQ(rest, 4u);
    EXPECT_EQ(read.Entities, drawing.Entities);
    EXPECT_EQ(read.BlockDefs, drawing.BlockDefs);
    EXPECT_EQ(WriteLists(version, read), wire);
  }
}

TEST(BlockDefsTest, LongStampBecomesThePosition) {
  TDrawing drawing;
  // The stamps differ from the positions 1 and 2, so a stamp replaced by its position can be
  // recognised.
  drawing.BlockDefs.push_back(Definition(600, "A", 0x11));
  drawing.BlockDefs.push_back(Definition(600, "B", 0x22));
  ByteString wire = WriteLists(600, drawing);
  // Top count, definition count, first definition (15-byte tag, base, 12 bytes, "A",
  // nested count), then the second definition's reference tag and base.
  const size_t second = 2 + 2 + (15 + 15 + 12 + 2 + 2);
  // 50 + 2 + 15 + 8 = 75; the last 8 bytes are BlockNumber and Referenced, which precede the
  // stamp.
  const size_t stamp = second + 2 + 15 + 8;
  ASSERT_EQ(wire.substr(stamp, 4), Hex({0x22, 0x00, 0x00, 0x00}));

  // As signed 32-bit values these are -1 and -2147483647. A negative stamp means that eight more
  // bytes follow before the name.
  for (ByteString long_stamp : {Hex({0xFF, 0xFF, 0xFF, 0xFF}), Hex({0x01, 0x00, 0x00, 0x80})}) {
    ByteString file = wire.substr(0, stamp) + long_stamp + "12345678" + wire.substr(stamp + 4);
    size_t rest = 1;
    TDrawing read = ReadLists(600, file, &rest);
    EXPECT_EQ(rest, 0u);
    ASSERT_EQ(read.BlockDefs.size(), 2u);
    EXPECT_EQ(read.BlockDefs[0].Stamp, 0x11);
    // The position counts from one, so the second definition gets 2, while the ordinary stamp of
    // the first stays 0x11.
    EXPECT_EQ(read.BlockDefs[1].Stamp, 2);
    EXPECT_EQ(read.BlockDefs[1].Name, "B");
    ByteString back = WriteLists(600, read);
    EXPECT_EQ(back.substr(stamp), Hex({0x02, 0x00, 0x00, 0x00}) + wire.substr(stamp + 4));
  }

  // A negative stamp in memory is written in the same four-byte form, as its position.
  drawing.BlockDefs[1].Stamp = -5;
  ByteString written = WriteLists(600, drawing);
  EXPECT_EQ(written.substr(stamp), Hex({0x02, 0x00, 0x00, 0x00}) + wire.substr(stamp + 4));
}

TEST(BlockDefsTest, DefinitionAttributesOnlyLimitLayers) {
  TDrawing drawing;
  TEntBlockDef def = Definition(419, "N\tame", 1);
  // Layer 20 and group 16 are out of range and come back as 0, while the pen style and colour set
  // below pass through unchanged.
  def.Base.Layer = 20;
  def.Base.LayerGroup = 16;
  def.Base.PenStyle = 44;
  def.Base.PenColor = 105;
  drawing.BlockDefs.push_back(def);
  TDrawing read = ReadLists(419, WriteLists(419, drawing));
  const TEntBlockDef& got = read.BlockDefs.at(0);
  EXPECT_EQ(got.Base.Layer, 0);
  EXPECT_EQ(got.Base.LayerGroup, 0);
  EXPECT_EQ(got.Base.PenStyle, 44);
  EXPECT_EQ(got.Base.PenColor, 105);
  EXPECT_EQ(got.Name, "Name");
  // The limits and the name filter affect only the bytes written; the caller's drawing keeps its
  // values.
  EXPECT_EQ(drawing.BlockDefs[0].Base.Layer, 20);
  EXPECT_EQ(drawing.BlockDefs[0].Name, "N\tame");
}

TEST(BlockDefsTest, DefinitionTagIsNotCheckedButNestedListTagsAre) {
  TDrawing drawing;
  drawing.Version = 600;
  TEntBlockDef def = Definition(600, "A", 1);
  AppendEntity(def.Entities, SampleLine(600, 2));
  drawing.BlockDefs.push_back(def);
  ByteString wire = WriteLists(600, drawing);
  const size_t tag = 4;
  const ByteString list_tag = Hex({0xFF, 0xFF, 0x58, 0x02, 0x09, 0x00}) + "CDataList";
  ASSERT_EQ(wire.substr(tag, list_tag.size()), list_tag);

  // Any class name in front of a definition still announces a definition.
  ByteString renamed = wire;
  // Skips the 6 bytes of marker, version and name length. The new name also has 9 characters, so
  // the stored length and all later offsets still hold.
  renamed.replace(tag + 6, 9, "CDataSen!");
  TDrawing read = ReadLists(600, renamed);
  EXPECT_EQ(read.BlockDefs.at(0), def);

  // Inside the nested list, a reference to the definition class (index 1) resolves to no
  // entity: its two bytes are skipped and the line after it is read.
  const size_t nested_count = tag + list_tag.size() + 15 + 12 + 2;
  ASSERT_EQ(wire.substr(nested_count, 2), Hex({0x01, 0x00}));
  ByteString with_foreign = wire;
  // The nested count stays 1, because a skipped tag does not count as an object.
  with_foreign.insert(nested_count + 2, Hex({0x01, 0x80}));
  TDrawing read2 = ReadLists(600, with_foreign);
  EXPECT_EQ(read2.BlockDefs.at(0), def);
}

TEST(BlockDefsTest, SymbolAndDrawingListsDifferOnlyInImageReferences) {
  TDrawing drawing;
  TEntBlockDef def = Definition(600, "img", 1);
  AppendEntity(def.Entities, SampleText(600, "^@BM%temp%a.bmp"));
  AppendEntity(def.Entities, SampleText(600, "plain"));
  drawing.BlockDefs.push_back(def);
  TDrawing jws = ReadLists(600, WriteLists(600, drawing, StreamFlavour::Jws));
  EXPECT_EQ(jws.BlockDefs.at(0).Entities.Texts.at(0).Text, "^@BMa.bmp");
  TDrawing jww = ReadLists(600, WriteLists(600, drawing, StreamFlavour::Jww));
  EXPECT_EQ(jww.BlockDefs.at(0), def);

  // Without the closing "p%" the marker is incomplete, so nothing is cut and both flavours give
  // the same bytes.
  def.Entities.Texts[0].Text = "^@BM%tem";
  drawing.BlockDefs[0] = def;
  EXPECT_EQ(WriteLists(600, drawing, StreamFlavour::Jws),
            WriteLists(600, drawing, StreamFlavour::Jww));
}

TEST(BlockDefsTest, ShortOrOversizedListsFail) {
  TDrawing drawing;
  TEntBlockDef def = Definition(600, "A", 1);
  AppendEntity(def.Entities, SamplePoint(600, true));
  drawing.BlockDefs.push_back(def);
  drawing.BlockDefs.push_back(Definition(600, "B", 2));
  ByteString wire = WriteLists(600, drawing);
  for (size_t n = 0; n < wire.size(); ++n) {
    EXPECT_THROW(ReadLists(600, ByteView(wire).substr(0, n)), InputError) << n;
  }
  ByteString three = wire;
  // Byte 2 is the low byte of the definition count, right after the two-byte top-level count; it
  // now promises a third definition that the data lacks.
  three[2] = 3;
  EXPECT_THROW(ReadLists(600, three), InputError);

  // After the empty top-level list, 0xFFFF announces a 32-bit count, here 0xFFFFFFFF. substr(4)
  // drops both original counts.
  ByteString huge = Hex({0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + wire.substr(4);
  EXPECT_THROW(ReadLists(600, huge), InputError);
}

}  // namespace
}  // namespace kelvoran
