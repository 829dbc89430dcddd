#include "formats/dos/dos_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "util/byte_writer.h"

namespace kelvoran {
namespace {

using namespace std::string_literals;

TEST(RoundHalfEven, RoundsTiesToTheEvenNeighbour) {
  struct Case {
    double in, out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
               {2.4999999, 2}, {2.5000001, 3}, {4503599627370497.0, 4503599627370497.0}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

TEST(Ratio, EverySixteenBitValueComesBackExactly) {
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    ASSERT_EQ(RatioToFile(RatioFromFile(static_cast<uint16_t>(v))), v);
  }
  EXPECT_EQ(RatioFromFile(5000), 0.5f);
}

TEST(Ratio, ValuesOutsideTheWordFailToWrite) {
  EXPECT_EQ(RatioToFile(6.5535f), 65535);
  EXPECT_EQ(RatioToFile(-0.00004f), 0);  // rounds to zero
  for (float outside : {6.5536f, -0.0001f, NAN, INFINITY}) EXPECT_EQ(RatioToFile(outside), std::nullopt) << outside;
}

TEST(Fixed, SmallValuesComeBackExactlyLargeOnesAtTwentyFourBits) {
  struct Case {
    int32_t file, back;
  } cases[] = {
      {0, 0},
      {1, 1},
      {-1, -1},
      {(1 << 24) - 1, (1 << 24) - 1},
      {1 << 24, 1 << 24},
      {(1 << 24) + 1, 1 << 24},            // tie: the even neighbour
      {(1 << 24) + 3, (1 << 24) + 4},      // tie: the even neighbour
      {-(1 << 24) - 1, -(1 << 24)},
      {(1 << 25) + 3, (1 << 25) + 4},
      {INT32_MIN, INT32_MIN},
      {0x7FFFFF40, 0x7FFFFF00},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedToFile(FixedFromFile(c.file)), c.back) << c.file;
  EXPECT_EQ(FixedFromFile(65536 * 3 + 32768), 3.5f);
}

TEST(Fixed, ValuesThatRoundOutsideTheI32RangeFailToWrite) {
  // The largest i32 values round up to 2^31 in single precision and cannot be written back.
  EXPECT_EQ(FixedToFile(FixedFromFile(INT32_MAX)), std::nullopt);
  EXPECT_EQ(FixedToFile(32768.0f), std::nullopt);
  EXPECT_EQ(FixedToFile(-32768.0f), INT32_MIN);
  EXPECT_EQ(FixedToFile(0.5f / 65536), 0);
  EXPECT_EQ(FixedToFile(1.5f / 65536), 2);
  EXPECT_EQ(FixedToFile(NAN), std::nullopt);
  EXPECT_EQ(FixedToFile(-INFINITY), std::nullopt);
}

TEST(EnkoRecord, KeepsItsBytesThroughReadAndWrite) {
  ByteString bytes;
  for (int i = 0; i < 32; ++i) bytes.push_back(static_cast<char>(i * 7 + 1));
  bytes[12] = '\x10';
  bytes[13] = '\x27';  // ratio 10000
  bytes[17] = bytes[21] = bytes[25] = '\0';  // fixed values below 2^24 come back exactly
  ByteReader in(bytes);
  TEnko2 rec;
  ReadEnko2(in, rec);
  EXPECT_EQ(rec.Ratio, 1.0f);
  EXPECT_EQ(rec.LayerByte, static_cast<uint8_t>(bytes[28]));
  ByteWriter out;
  WriteEnko2(out, rec, 0);
  EXPECT_EQ(out.Buffer(), bytes);
}

// An arc that Enko2WritesBack passes is copied, not written: reading and writing it must
// give back its bytes, and an arc it refuses must be one that they do not (a fixed-point
// value rounded, or one that no longer fits its field). Every ratio comes back (above).
TEST(EnkoRecord, WritesBackExactlyTheArcsThatReadAndWriteGiveBack) {
  const int32_t values[] = {
      0, 1, -1, (1 << 24) - 1, 1 << 24, (1 << 24) + 1, -(1 << 24) - 1, (1 << 25) + 2, (1 << 25) + 3,
      0x7FFFFF00, 0x7FFFFF40, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (size_t field = 0; field < 3; ++field) {
    for (int32_t value : values) {
      ByteString bytes(kEnko2Size, '\x5C');
      std::fill(bytes.begin() + 14, bytes.begin() + 26, '\0');
      for (size_t b = 0; b < 4; ++b)
        bytes[14 + 4 * field + b] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * b));
      ByteReader in(bytes);
      TEnko2 rec;
      ReadEnko2(in, rec);
      ByteWriter out;
      bool same = true;
      try {
        WriteEnko2(out, rec, 0);
        same = out.Buffer() == bytes;
      } catch (const OutputError&) {
        same = false;
      }
      EXPECT_EQ(Enko2WritesBack(bytes.data()), same) << "field " << field << ", value " << value;
    }
  }
}

// A record copied whole has its layer byte changed at kSen2LayerByte, kEnko2LayerByte or
// kTen2LayerByte: the byte the codec reads as the layer, and no other.
TEST(DosRecords, TheLayerByteLiesWhereACopyChangesIt) {
  struct Case {
    size_t size, at;
    uint8_t (*layer)(ByteReader&);
  } cases[] = {
      {kSen2Size, kSen2LayerByte, [](ByteReader& in) { TSen2 r; ReadSen2(in, r); return r.LayerByte; }},
      {kEnko2Size, kEnko2LayerByte, [](ByteReader& in) { TEnko2 r; ReadEnko2(in, r); return r.LayerByte; }},
      {kTen2Size, kTen2LayerByte, [](ByteReader& in) { TTen2 r; ReadTen2(in, r); return r.LayerByte; }},
  };
  for (const Case& c : cases) {
    for (size_t at = 0; at < c.size; ++at) {
      ByteString bytes(c.size, '\0');
      bytes[at] = '\xA7';
      ByteReader in(bytes);
      EXPECT_EQ(c.layer(in), at == c.at ? 0xA7 : 0) << c.size << " bytes, byte " << at;
    }
  }
}

TEST(EnkoRecord, AValueItsFieldCannotHoldNamesTheRecordAndTheField) {
  struct Case {
    float ratio, fixed2;
    size_t index;
    const char* reason;
  } cases[] = {
      {7.0f, 0, 2, "flattening ratio 7 of arc record 3 is outside 0 to 6.5535, the range of its 16-bit field"},
      {NAN, 0, 0, "flattening ratio NaN of arc record 1 is outside 0 to 6.5535, the range of its 16-bit field"},
      {1.0f, 40000.5f, 0,
       "fixed-point value 2 (40000.5) of arc record 1 is outside -32768 to just under 32768, the range of "
       "its 16.16 field"},
  };
  for (const Case& c : cases) {
    TEnko2 rec;
    rec.Ratio = c.ratio;
    rec.Fixed2 = c.fixed2;
    ByteWriter out;
    try {
      WriteEnko2(out, rec, c.index);
      ADD_FAILURE() << "no error for " << c.reason;
    } catch (const OutputError& e) {
      EXPECT_STREQ(e.what(), c.reason);
    }
  }
}

TEST(TextAt, NeverReadsOutsideTheArea) {
  ByteString area = "ab\0cd"s;
  struct Case {
    int64_t pos;
    ByteString text;
  } cases[] = {{0, "ab"}, {1, "b"}, {2, ""}, {3, "cd"}, {5, ""}, {99, ""}, {-1, ""}};
  for (const Case& c : cases) EXPECT_EQ(TextAt(area, c.pos, 0), c.text) << c.pos;
  EXPECT_EQ(TextAt("", 0, 0), "");
}

TEST(TextAt, RefusesStringsLongerThanTheWriterCouldStore) {
  ByteString marked = "^@BM%temp%" + ByteString(251, 'b');  // 255 bytes once the folder goes
  ByteString area = ByteString(255, 'a') + '\0' + marked + '\0' + marked + "b\0"s + ByteString(256, 'c');
  EXPECT_EQ(TextAt(area, 0, 0), ByteString(255, 'a'));
  EXPECT_EQ(TextAt(area, 256, 0), marked);
  EXPECT_EQ(TextAt(area, 1, 0), ByteString(254, 'a'));
  struct Case {
    ByteString area;
    int64_t pos;
    size_t index;
    const char* reason;
  } cases[] = {
      {area, 256 + 262, 0, "text of 262 bytes at text record 1 is longer than a DOS text (at most 255 bytes)"},
      {area, static_cast<int64_t>(area.size()) - 256, 11,  // unterminated at the end
       "text of 256 bytes at text record 12 is longer than a DOS text (at most 255 bytes)"},
      {ByteString(1 << 20, 'x'), 0, 2,  // no zero byte anywhere
       "text of 1048576 bytes at text record 3 is longer than a DOS text (at most 255 bytes)"},
  };
  for (const Case& c : cases) {
    try {
      TextAt(c.area, c.pos, c.index);
      ADD_FAILURE() << "no error for " << c.pos;
    } catch (const InputError& e) {
      EXPECT_STREQ(e.what(), c.reason);
    }
  }
}

TEST(TextsForOutput, DropsTheTempFolderMarkerAndLimitsLength) {
  std::vector<TMoji2> recs(3);
  recs[0].Text = "^@BM%temp%abc";
  recs[1].Text = "%temp%^@BM";  // the marker only counts at the start
  recs[2].Text = "^@BM%temp%" + ByteString(251, 'x');  // 255 bytes once the folder goes
  std::vector<ByteString> out = TextsForOutput(recs);
  EXPECT_EQ(out[0], "^@BMabc");
  EXPECT_EQ(out[1], "%temp%^@BM");
  EXPECT_EQ(out[2].size(), 255u);
  EXPECT_EQ(TextAreaSize(out), 8 + 11 + 256);

  recs[1].Text = ByteString(256, 'y');
  try {
    TextsForOutput(recs);
    ADD_FAILURE() << "no error";
  } catch (const OutputError& e) {
    EXPECT_STREQ(e.what(), "text of 256 bytes at text record 2 is longer than a DOS text (at most 255 bytes)");
  }
}

// Notes every call of a walk as one word: list starts with their counts, records with
// their layer byte, texts with their address and string.
class WalkLog final : public DosRecordVisitor {
 public:
  std::vector<std::string> Calls;
  void ListStart(DosList list, size_t count) override {
    static const char* const kNames[] = {"lines", "arcs", "points", "texts"};
    Calls.push_back(kNames[static_cast<int>(list)] + std::string(":") + std::to_string(count));
  }
  void Sen(TSen2& rec, size_t i) override { Note("line", rec.LayerByte, i); }
  void Enko(TEnko2& rec, size_t i) override { Note("arc", rec.LayerByte, i); }
  void Ten(TTen2& rec, size_t i) override { Note("point", rec.LayerByte, i); }
  void Moji(TMoji2& rec, size_t i) override { NoteText("text", rec, i); }
  void AreaText(TMoji2& rec, size_t i) override { NoteText("again", rec, i); }

 private:
  void Note(const char* what, uint8_t layer, size_t i) {
    Calls.push_back(std::string(what) + std::to_string(i) + "@" + std::to_string(layer));
  }
  void NoteText(const char* what, const TMoji2& rec, size_t i) {
    Calls.push_back(std::string(what) + std::to_string(i) + "@" + std::to_string(rec.LayerByte) +
                    "=" + std::to_string(rec.TextAddress) + ":" + std::string(rec.Text));
  }
};

// One line, one arc, two texts whose area follows them and two points, placed where each
// order keeps the points; the walk must hand every record to its own list, find each
// string through the format's locate, and leave the reader after the last list.
TEST(VisitDosLists, EachListOrderReadsItsOwnLayout) {
  for (DosListOrder order : {DosListOrder::PointsAfterTexts, DosListOrder::PointsBeforeTexts}) {
    for (bool again : {false, true}) {
      ByteWriter out;
      TSen2 sen;
      sen.LayerByte = 0x11;
      WriteSen2(out, sen);
      TEnko2 enko;
      enko.LayerByte = 0x22;
      WriteEnko2(out, enko, 0);
      auto points = [&] {
        for (uint8_t layer : {0x31, 0x32}) {
          TTen2 ten;
          ten.LayerByte = layer;
          WriteTen2(out, ten);
        }
      };
      if (order == DosListOrder::PointsBeforeTexts) points();
      TMoji2 moji;
      moji.LayerByte = 0x41;
      WriteMoji2(out, moji, 7, 0);  // word16 carries the position the locate below reads
      moji.LayerByte = 0x42;
      WriteMoji2(out, moji, 10, 0);
      out.Bytes("xxab\0cd\0"s);  // the area; locate counts from its third byte
      if (order == DosListOrder::PointsAfterTexts) points();
      out.Bytes("rest"s);
      ByteString body = out.Buffer();

      ByteReader in(body);
      DosBodyLists lists{order, 1, 1, 2, 2, 8};
      WalkLog log;
      log.TextsAgain = again;
      VisitDosLists(
          in, lists,
          [](TMoji2& rec, uint16_t word16, uint16_t) {
            rec.TextAddress = word16;
            return int64_t{word16} - 5;
          },
          log);

      std::vector<std::string> texts = {"texts:2", "text0@65=7:ab", "text1@66=10:cd"};
      if (again) texts.insert(texts.end(), {"again0@65=7:ab", "again1@66=10:cd"});
      std::vector<std::string> pts = {"points:2", "point0@49", "point1@50"};
      std::vector<std::string> want = {"lines:1", "line0@17", "arcs:1", "arc0@34"};
      auto& first = order == DosListOrder::PointsBeforeTexts ? pts : texts;
      auto& second = order == DosListOrder::PointsBeforeTexts ? texts : pts;
      want.insert(want.end(), first.begin(), first.end());
      want.insert(want.end(), second.begin(), second.end());
      EXPECT_EQ(log.Calls, want) << static_cast<int>(order) << again;
      EXPECT_EQ(in.ReadBytes(in.Remaining()), ByteView("rest")) << static_cast<int>(order);
    }
  }
}

}  // namespace
}  // namespace kelvoran
