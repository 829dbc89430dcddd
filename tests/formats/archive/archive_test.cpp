/*
 * Pins the archive's smallest pieces byte for byte: strings, object counts, class tags and the
 * attribute block of a record. Most tests write a value, compare the result with literal bytes and
 * read it back, often checking that the reader stopped exactly at the end. The tag tests pass a
 * ClassTagState from call to call, because classes and objects draw their numbers from one
 * sequence and a later reference depends on what came before. Cut input must raise InputError, and
 * a string too long for its length field must raise OutputError. The attribute block tests also
 * cover the version gates and the values changed on the way out.
 */
#include "formats/archive/archive.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace kelvoran {
namespace {

// Takes ints so that bytes above 0x7F and character literals can share one list; each value is cut
// to its low byte.
ByteString Hex(std::initializer_list<int> bytes) {
  ByteString s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// As 7 is odd, the values run through all 256 bytes before they repeat, so a lost or shifted byte
// shows in a comparison.
ByteString Pattern(size_t n) {
  ByteString s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 1);
  return s;
}

// A length up to 254 fits in one byte. 0xFF announces a 16-bit length, low byte first, so 255
// itself already needs the long form: 300 is 0x012C and gives FF 2C 01.
TEST(ArchiveStringTest, LengthPrefixesAndRoundTrip) {
  struct Case {
    size_t length;
    ByteString prefix;
  } cases[] = {
      {0, Hex({0x00})},
      {254, Hex({0xFE})},
      {255, Hex({0xFF, 0xFF, 0x00})},
      {300, Hex({0xFF, 0x2C, 0x01})},
      {65535, Hex({0xFF, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ByteString text = Pattern(c.length);
    ByteWriter out;
    WriteArchiveString(out, text);
    EXPECT_EQ(out.Buffer(), c.prefix + text);

    ByteReader in(out.Buffer());
    EXPECT_EQ(ReadArchiveString(in), text);
    EXPECT_TRUE(in.AtEnd());
  }
}

TEST(ArchiveStringTest, ZeroByteBelongsToTheString) {
  // The explicit length 3 keeps the zero byte in the text; a plain C string would end after the A.
  ByteString text("A\0B", 3);
  ByteWriter out;
  WriteArchiveString(out, text);
  ByteReader in(out.Buffer());
  EXPECT_EQ(ReadArchiveString(in), text);
}

TEST(ArchiveStringTest, TooLongStringIsRefusedWithoutWritingAnything) {
  ByteWriter out;
  // 0x42 is the letter B. With a byte already in the buffer, the last check shows both that
  // nothing was added and that earlier output survived the exception. The length 65536 is one more
  // than 16 bits hold.
  out.U8(0x42);
  EXPECT_THROW(WriteArchiveString(out, ByteString(65536, 'x')), OutputError);
  EXPECT_EQ(out.Buffer(), "B");
}

TEST(ArchiveStringTest, ShortInputThrows) {
  // The cuts fall at each stage of reading: no prefix at all, two of three text bytes, half of the
  // 16-bit length, and 299 of 300 text bytes.
  for (const ByteString& data : {Hex({}), Hex({0x03, 'a', 'b'}), Hex({0xFF, 0x2C}),
                                 Hex({0xFF, 0x2C, 0x01}) + ByteString(299, 'x')}) {
    ByteReader in(data);
    EXPECT_THROW(ReadArchiveString(in), InputError);
  }
}

// Counts up to 0xFFFE take two bytes. 0xFFFF is the mark for a 32-bit count that follows, so the
// count 0xFFFF must be written in the long form too, and 65536 becomes FF FF 00 00 01 00.
TEST(ArchiveCountTest, ShortAndLongForms) {
  struct Case {
    uint32_t count;
    ByteString wire;
  } cases[] = {
      {0, Hex({0x00, 0x00})},
      {0xFFFE, Hex({0xFE, 0xFF})},
      {0xFFFF, Hex({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
      {65536, Hex({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})},
      {0xFFFFFFFF, Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ByteWriter out;
    WriteObjectCount(out, c.count);
    EXPECT_EQ(out.Buffer(), c.wire);
    ByteReader in(c.wire);
    EXPECT_EQ(ReadObjectCount(in), c.count);
    EXPECT_TRUE(in.AtEnd());
  }
  // The long mark is followed by three of its four count bytes.
  ByteString cut = Hex({0xFF, 0xFF, 0x00, 0x00, 0x01});
  ByteReader in(cut);
  EXPECT_THROW(ReadObjectCount(in), InputError);
}

// A class met for the first time is written as FF FF, the schema (600 is 0x0258, so 58 02), a
// 16-bit name length and the name without a terminator. It takes index 1 here; the object itself
// has no number until CountObject runs.
TEST(ArchiveTagTest, NewClassCarriesSchemaAndName) {
  ClassTagState state;
  ByteWriter out;
  WriteObjectTag(out, state, KindLine, 600);
  EXPECT_EQ(out.Buffer(), Hex({0xFF, 0xFF, 0x58, 0x02, 0x08, 0x00}) + "CDataSen");
  EXPECT_EQ(state.KindClassIndex[KindLine], 1);
  EXPECT_EQ(state.NextIndex, 2);

  // The reader starts from its own empty state, so the matching indices prove that it numbers the
  // class by itself as the writer did.
  ClassTagState read_state;
  ByteReader in(out.Buffer());
  EXPECT_EQ(ReadObjectTag(in, read_state), KindLine);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(read_state.KindClassIndex[KindLine], 1);
  EXPECT_EQ(read_state.NextIndex, 2);
}

TEST(ArchiveTagTest, EveryKindIntroducesItsClassName) {
  // Indexed by the kind's value, so the order must follow EntityKind; the empty first entry fills
  // the place of 0, which is no kind.
  const char* names[] = {"",          "CDataSen",   "CDataEnko",  "CDataTen",  "CDataMoji",
                         "CDataSunpou", "CDataSolid", "CDataBlock", "CDataList"};
  for (int32_t kind = KindLine; kind <= KindBlockDef; ++kind) {
    ClassTagState state;
    ByteWriter out;
    // The schema field has 16 bits, so 0x12345 is written as 0x2345, bytes 45 23.
    WriteObjectTag(out, state, static_cast<EntityKind>(kind), 0x12345);
    ByteString name = names[kind];
    EXPECT_EQ(out.Buffer(), Hex({0xFF, 0xFF, 0x45, 0x23, static_cast<int>(name.size()), 0}) + name);
    if (kind == KindBlockDef) continue;
    // Entity classes resolve on reading; the definition class is never an entity kind.
    ClassTagState read_state;
    ByteReader in(out.Buffer());
    EXPECT_EQ(ReadObjectTag(in, read_state), kind);
  }
  ClassTagState read_state;
  ByteString list_tag = Hex({0xFF, 0xFF, 0x58, 0x02, 0x09, 0x00}) + "CDataList";
  ByteReader in(list_tag);
  EXPECT_EQ(ReadObjectTag(in, read_state), 0);
}

TEST(ArchiveTagTest, ReferencesAroundTheLongForm) {
  // A short reference is the index with bit 15 set. Index 0x7FFF would then read as FFFF, the mark
  // of a new class, so from there on the mark 7FFF comes first and a 32-bit index with bit 31 set
  // follows: 0x12345 gives FF 7F 45 23 01 80.
  struct Case {
    int32_t index;
    ByteString wire;
  } cases[] = {
      {1, Hex({0x01, 0x80})},
      {0x7FFE, Hex({0xFE, 0xFF})},
      {0x7FFF, Hex({0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80})},
      {0x12345, Hex({0xFF, 0x7F, 0x45, 0x23, 0x01, 0x80})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ClassTagState state;
    // Setting the index directly reaches the long form without writing tens of thousands of
    // objects first.
    state.KindClassIndex[KindArc] = c.index;
    ByteWriter out;
    WriteObjectTag(out, state, KindArc, 600);
    EXPECT_EQ(out.Buffer(), c.wire);
    EXPECT_EQ(state.NextIndex, 1);  // a reference takes no index

    // Reading goes on with the same state, since a reference can be resolved only where the class
    // already has its index.
    ByteReader in(c.wire);
    EXPECT_EQ(ReadObjectTag(in, state), KindArc);
    EXPECT_TRUE(in.AtEnd());
  }
}

TEST(ArchiveTagTest, NumberingOfClassesAndObjects) {
  ClassTagState state;
  ByteWriter out;
  // Gives the first two bytes of the tag just written. The count must follow the tag: the other
  // way round, the object would take the number that belongs to its new class.
  auto object = [&](EntityKind kind) {
    size_t start = out.Size();
    WriteObjectTag(out, state, kind, 600);
    CountObject(state);
    return out.Buffer().substr(start, 2);
  };
  EXPECT_EQ(object(KindLine), Hex({0xFF, 0xFF}));  // class 1, object 2
  EXPECT_EQ(object(KindLine), Hex({0x01, 0x80}));  // object 3
  EXPECT_EQ(object(KindArc), Hex({0xFF, 0xFF}));   // class 4, object 5
  EXPECT_EQ(state.KindClassIndex[KindArc], 4);
  EXPECT_EQ(object(KindLine), Hex({0x01, 0x80}));
  EXPECT_EQ(object(KindArc), Hex({0x04, 0x80}));
  // The last two objects took 6 and 7.
  EXPECT_EQ(state.NextIndex, 8);
}

TEST(ArchiveTagTest, UnresolvedTagsConsumeOnlyTheirBytes) {
  ClassTagState state;
  // The state as it stands after one line: class 1, object 2, next number 3.
  state.KindClassIndex[KindLine] = 1;
  state.NextIndex = 3;
  ByteString unknown_class = Hex({0xFF, 0xFF, 0x58, 0x02, 0x05, 0x00}) + "CFoo!" + "rest";
  ByteReader in(unknown_class);
  EXPECT_EQ(ReadObjectTag(in, state), 0);
  EXPECT_EQ(in.Remaining(), 4u);
  EXPECT_EQ(state.NextIndex, 4);  // the unknown class still takes its index

  // None of these names a known class, so each gives 0. They take no number either, unlike the
  // unknown class above. The last is a long reference to index 2, which belongs to an object.
  for (const ByteString& tag : {Hex({0x09, 0x80}),                     // index 9 unused
                                Hex({0x01, 0x00}),                     // below 0x8000
                                Hex({0x00, 0x80}),                     // index 0 is "none"
                                Hex({0xFF, 0x7F, 0x02, 0x00, 0x00, 0x80})}) {
    ByteString data = tag + "xy";
    ByteReader ref(data);
    EXPECT_EQ(ReadObjectTag(ref, state), 0);
    EXPECT_EQ(ref.Remaining(), 2u);
    EXPECT_EQ(state.NextIndex, 4);
  }
  // Bit 31 of a long reference is ignored when reading.
  ByteString long_ref = Hex({0xFF, 0x7F, 0x01, 0x00, 0x00, 0x00});
  ByteReader ref(long_ref);
  EXPECT_EQ(ReadObjectTag(ref, state), KindLine);
}

// A name exactly as long as the buffer is still read and merely comes back as unknown, while one
// byte more is an error. The high length byte is written as zero, so the lengths tried here must
// stay below 256.
TEST(ArchiveTagTest, ClassNameLongerThanItsBufferFails) {
  for (size_t length : {200u, 201u}) {
    ClassTagState state;
    state.ClassNameBuffer = kJwsClassNameBuffer;
    ByteString tag = Hex({0xFF, 0xFF, 0x58, 0x02, static_cast<int>(length & 0xFF), 0x00}) +
                     ByteString(length, 'C');
    ByteReader in(tag);
    if (length <= kJwsClassNameBuffer) {
      EXPECT_EQ(ReadObjectTag(in, state), 0);
    } else {
      EXPECT_THROW(ReadObjectTag(in, state), InputError);
    }
  }
  ClassTagState state;  // the drawing buffer takes the longer name
  ByteString tag = Hex({0xFF, 0xFF, 0x58, 0x02, 201, 0x00}) + ByteString(201, 'C');
  ByteReader in(tag);
  EXPECT_EQ(ReadObjectTag(in, state), 0);
}

// Tries each proper prefix, the empty one included, with a fresh state so that no cut depends on
// the one before.
TEST(ArchiveTagTest, TruncatedTagThrows) {
  ByteString full = Hex({0xFF, 0xFF, 0x58, 0x02, 0x08, 0x00}) + "CDataSen";
  for (size_t n = 0; n < full.size(); ++n) {
    ClassTagState state;
    ByteReader in(ByteView(full).substr(0, n));
    EXPECT_THROW(ReadObjectTag(in, state), InputError) << n;
  }
}

TEST(ArchiveEntBaseTest, PenWidthOnlyFromVersion351) {
  // The values differ from field to field, so two swapped fields would show. A block is used
  // because it keeps its colour below version 420, where the extended colours of lines and arcs
  // are folded.
  TEntBase base{0x01020304, 5, 0x0102, 7, 3, 4, 0xBEEF};
  ByteWriter old_out;
  WriteEntBase(old_out, 350, KindBlock, base);
  EXPECT_EQ(old_out.Buffer(),
            Hex({0x04, 0x03, 0x02, 0x01, 5, 0x02, 0x01, 3, 0, 4, 0, 0xEF, 0xBE}));
  ByteWriter new_out;
  WriteEntBase(new_out, 351, KindBlock, base);
  EXPECT_EQ(new_out.Buffer(),
            Hex({0x04, 0x03, 0x02, 0x01, 5, 0x02, 0x01, 7, 0, 3, 0, 4, 0, 0xEF, 0xBE}));

  ByteReader old_in(old_out.Buffer());
  TEntBase old_read = ReadEntBase(old_in, 350);
  EXPECT_TRUE(old_in.AtEnd());
  // The old form has 13 bytes and no room for the width, which therefore reads back as 0; the new
  // form puts its two bytes between colour and layer.
  TEntBase expected = base;
  expected.PenWidth = 0;
  EXPECT_EQ(old_read, expected);

  ByteReader new_in(new_out.Buffer());
  EXPECT_EQ(ReadEntBase(new_in, 351), base);
  EXPECT_TRUE(new_in.AtEnd());

  // One byte short of the 15, so the last field is incomplete.
  ByteString cut = new_out.Buffer().substr(0, 14);
  ByteReader cut_in(cut);
  EXPECT_THROW(ReadEntBase(cut_in, 351), InputError);
}

// A refused style becomes 1, a refused colour 2, and a layer, group or width over its limit 0.
// Folding below version 420 is a separate step that applies to some kinds: an arc's colour 105
// becomes 4 at 419 but stays 105 at 420.
TEST(ArchiveEntBaseTest, NormalisationOnTheWayOut) {
  enum Field { Style, Color, Width, Layer, Group };
  struct Case {
    int32_t version;
    EntityKind kind;
    Field field;
    unsigned in, out;
  } cases[] = {
      // Older files: extended line types and colours fold onto the basic ones.
      {419, KindLine, Style, 44, 17},
      {419, KindLine, Style, 31, 1},
      {419, KindArc, Style, 38, 5},
      {419, KindArc, Style, 62, 1},
      {419, KindText, Style, 44, 1},  // not mapped for a text, then out of 1..9
      {419, KindArc, Color, 105, 4},
      {419, KindSolid, Color, 116, 2},
      {419, KindLine, Color, 356, 2},
      {419, KindBlock, Color, 105, 105},
      {420, KindLine, Style, 44, 44},
      {420, KindArc, Color, 105, 105},
      // Style checks by kind.
      {600, KindLine, Style, 10, 1},
      {600, KindLine, Style, 20, 1},
      {600, KindLine, Style, 63, 1},
      {600, KindLine, Style, 0, 1},
      {600, KindArc, Style, 19, 19},
      {600, KindPoint, Style, 5, 1},
      {600, KindPoint, Style, 100, 100},
      {600, KindText, Style, 10, 1},
      {600, KindDimension, Style, 200, 200},
      {600, KindSolid, Style, 0, 0},
      {600, KindBlockDef, Style, 77, 77},
      // Colour checks by kind.
      {600, KindSolid, Color, 10, 10},
      {600, KindLine, Color, 10, 2},
      {600, KindDimension, Color, 0, 2},
      {600, KindText, Color, 357, 2},
      {600, KindPoint, Color, 101, 101},
      {600, KindBlock, Color, 9999, 9999},
      {419, KindBlockDef, Color, 105, 105},
      // Limits for every kind.
      {600, KindBlockDef, Layer, 20, 0},
      {600, KindLine, Layer, 16, 0},
      {600, KindLine, Layer, 15, 15},
      {600, KindBlock, Group, 16, 0},
      {600, KindSolid, Width, 30001, 0},
      {600, KindSolid, Width, 30000, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " kind " << c.kind << " field " << c.field
                                    << " value " << c.in);
    // Ones pass the checks, so just the field set below can be the cause of a change.
    TEntBase base{1, 1, 1, 1, 1, 1, 1};
    switch (c.field) {
      case Style: base.PenStyle = static_cast<uint8_t>(c.in); break;
      case Color: base.PenColor = static_cast<uint16_t>(c.in); break;
      case Width: base.PenWidth = static_cast<uint16_t>(c.in); break;
      case Layer: base.Layer = static_cast<uint16_t>(c.in); break;
      case Group: base.LayerGroup = static_cast<uint16_t>(c.in); break;
    }
    const TEntBase original = base;
    ByteWriter out;
    WriteEntBase(out, c.version, c.kind, base);
    EXPECT_EQ(base, original);  // the record itself is never changed

    ByteReader in(out.Buffer());
    TEntBase written = ReadEntBase(in, c.version);
    unsigned got = 0;
    switch (c.field) {
      case Style: got = written.PenStyle; break;
      case Color: got = written.PenColor; break;
      case Width: got = written.PenWidth; break;
      case Layer: got = written.Layer; break;
      case Group: got = written.LayerGroup; break;
    }
    EXPECT_EQ(got, c.out);
  }
}

// Every style and colour (and colours past the last extended one) of every kind at each
// version band, then the layer, group and width limits: the answer is whether the
// normalised copy equals the block.
TEST(ArchiveEntBaseTest, IsNormalisedAnswersAsTheNormalisedCopy) {
  for (int32_t version : {300, 351, 419, 420, 600}) {
    for (int32_t kind = KindLine; kind <= KindBlockDef; ++kind) {
      const EntityKind k = static_cast<EntityKind>(kind);
      TEntBase b;
      // Zero is what reading gives for versions that store no width.
      b.PenWidth = version >= 351 ? 20 : 0;
      // 15 is the highest layer and group kept, so in the sweep below style and colour alone
      // decide the answer.
      b.Layer = 15;
      b.LayerGroup = 15;
      for (unsigned style = 0; style < 256; ++style) {
        for (unsigned color = 0; color < 400; ++color) {
          b.PenStyle = static_cast<uint8_t>(style);
          // The last step tries 65535 in place of 399, to reach the top of the 16-bit range
          // without a longer loop.
          b.PenColor = static_cast<uint16_t>(color == 399 ? 65535 : color);
          ASSERT_EQ(IsNormalisedEntBase(version, k, b), NormalisedEntBase(version, k, b) == b)
              << version << " " << kind << " " << style << " " << color;
        }
      }
      // Back to an ordinary style and colour, so that the limits decide from here on.
      b.PenStyle = 1;
      b.PenColor = 1;
      for (uint16_t layer : {0, 15, 16, 65535})
        for (uint16_t group : {0, 15, 16})
          for (uint16_t width : {0, 30000, 30001}) {
            b.Layer = layer;
            b.LayerGroup = group;
            b.PenWidth = width;
            ASSERT_EQ(IsNormalisedEntBase(version, k, b), NormalisedEntBase(version, k, b) == b)
                << version << " " << kind << " " << layer << " " << group << " " << width;
          }
    }
  }
}

TEST(ArchiveEntBaseTest, CopyTakesAllSevenFields) {
  // Seven different values, so a field left out or copied into its neighbour makes the comparison
  // fail.
  TEntBase source{9, 8, 7, 6, 5, 4, 3};
  TEntBase target;
  CopyEntBase(source, target);
  EXPECT_EQ(target, source);
}

}  // namespace
}  // namespace kelvoran
