/*
 * Tests the JWS symbol format: documents built from shared sample entities are serialized at a
 * chosen version, parsed back and compared part by part. Many cases stay in memory and cut or
 * patch the bytes; the others use files in a temporary folder that the fixture makes for each test
 * and removes afterwards. A file is a 452-byte header followed by the entity list and the block
 * definition list, each led by its count. The header also carries the scales of the layer groups,
 * so parsing it fills part of the drawing as well.
 */
#include "formats/jws/jws_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/drawing_files/jws_files.h"
#include "formats/archive/archive.h"
#include "formats/archive/sample_entities.h"
#include "util/byte_reader.h"
#include "util/file_io.h"
#include "util/temporary_folder.h"

namespace kelvoran {
namespace {

using namespace testing_samples;

// GoogleTest builds a new fixture object for each test, so the folder and the list of paths start
// fresh. A test has to take the path of each file it creates from PathOf or Put, because TearDown
// removes only recorded files before it removes the folder.
class JwsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = TemporaryFolder() + "/jws_file_test_XXXXXX";
    ASSERT_TRUE(SystemFileSystem().MakeTemporaryFolder(name));
    // Built from name only after the call, which is given the variable holding the XXXXXX pattern.
    dir_ = name + "/";
  }
  void TearDown() override {
    // Files go first, so that the folder is empty when its turn comes.
    for (const std::string& f : created_) RemoveFile(f, SystemFileSystem());
    SystemFileSystem().RemoveFolder(dir_);
  }
  // Records the path without creating anything. A file that a test expects not to appear, such as
  // bad.jws, is thus still removed if it does.
  std::string PathOf(const std::string& name) {
    created_.push_back(dir_ + name);
    return dir_ + name;
  }
  std::string Put(const std::string& name, ByteView data) {
    std::string path = PathOf(name);
    EXPECT_TRUE(WriteWholeFile(path, data, SystemFileSystem()));
    return path;
  }

  std::string dir_;
  std::vector<std::string> created_;
};

// The version goes into the header, the drawing and the entities, since the comparisons cover all
// of them. For an exact round trip it must be one the writer keeps: 300, for example, comes back
// as 351.
TJwsDocument SampleSymbol(int32_t version) {
  TJwsDocument doc;
  TJwsHeader& h = doc.Header;
  h.Magic = ByteString(JwsSignature());
  h.Version = version;
  h.Real1 = 1.5;
  h.Real2 = -2.5;
  h.Int1 = 1;
  h.Int2 = -2;
  h.Int3 = 3;
  h.Int4 = 0x7FFFFFFF;
  h.Int5 = 5;
  h.Int6 = 6;
  double* reals[] = {&h.Real3, &h.Real4, &h.Real5, &h.Real6, &h.Real7,
                     &h.Real8, &h.Real9, &h.Real10, &h.Real11, &h.Real12};
  // Gives 3, 3.25 and so on up to 5.25. The values differ, so swapped fields show, and quarters
  // are exact in binary, so EXPECT_EQ is enough.
  for (int i = 0; i < 10; ++i) *reals[i] = 3 + i * 0.25;
  doc.Drawing.Version = version;
  for (int g = 0; g < 16; ++g) doc.Drawing.LayerGroups[g].Scale = 1 + g;
  doc.Drawing.Entities = SampleLists(version);
  TEntBlockDef def;
  def.Base = SampleBase(version, 1, 1, 2);
  def.BlockNumber = 1;
  def.Stamp = 1;
  def.Name = "def";
  // The same lists inside a block definition send nested entities through the reader and writer
  // too.
  def.Entities = SampleLists(version);
  doc.Drawing.BlockDefs.push_back(def);
  return doc;
}

ByteString Serialize(const TJwsDocument& doc, int32_t version) {
  ByteString out;
  EXPECT_TRUE(SerializeJwsFile(doc, version, out));
  return out;
}

// Compares part by part, so that a failure names the part that differs.
void ExpectSameSymbol(const TJwsDocument& a, const TJwsDocument& b) {
  EXPECT_EQ(a.Header, b.Header);
  EXPECT_EQ(a.Drawing.Version, b.Drawing.Version);
  EXPECT_EQ(a.Drawing.Entities, b.Drawing.Entities);
  EXPECT_EQ(a.Drawing.BlockDefs, b.Drawing.BlockDefs);
  EXPECT_EQ(a.Drawing.LayerGroups, b.Drawing.LayerGroups);
  EXPECT_EQ(a.Drawing.Layers, b.Drawing.Layers);
}

// Reads one value at a fixed offset without ParseJwsFile, so a mistake made alike in the writer
// and the parser cannot hide from the layout test.
double F64At(ByteView data, size_t offset) {
  ByteReader in(data.substr(offset, 8));
  return in.F64();
}

int32_t I32At(ByteView data, size_t offset) {
  ByteReader in(data.substr(offset, 4));
  return in.I32();
}

// The offsets add up as 7 signature bytes and 193 filler bytes to 200, the version to 204, two
// reals to 220, 16 scales to 348, six integers to 372 and ten reals to 452.
TEST_F(JwsFileTest, HeaderLayout) {
  TJwsDocument doc = SampleSymbol(600);
  doc.Drawing.Entities = {};
  doc.Drawing.BlockDefs.clear();
  ByteString file = Serialize(doc, 600);
  // The four bytes after the header are the two list counts, two bytes each.
  ASSERT_EQ(file.size(), kJwsHeaderBytes + 4);
  EXPECT_EQ(file.substr(0, 7), JwsSignature());
  EXPECT_EQ(file.substr(7, 193), ByteString(193, '.'));
  EXPECT_EQ(I32At(file, 200), 600);
  EXPECT_EQ(F64At(file, 204), 1.5);
  EXPECT_EQ(F64At(file, 212), -2.5);
  for (int g = 0; g < 16; ++g) EXPECT_EQ(F64At(file, 220 + 8 * g), 1 + g);
  EXPECT_EQ(I32At(file, 348), 1);
  EXPECT_EQ(I32At(file, 352), -2);
  EXPECT_EQ(I32At(file, 360), 0x7FFFFFFF);
  EXPECT_EQ(I32At(file, 368), 6);
  EXPECT_EQ(F64At(file, 372), 3);
  EXPECT_EQ(F64At(file, 444), 3 + 9 * 0.25);
  // An empty symbol still has both list counts.
  EXPECT_EQ(file.substr(452), Hex({0, 0, 0, 0}));

  TJwsDocument read;
  ASSERT_TRUE(ParseJwsFile(file, read));
  ExpectSameSymbol(read, doc);
  EXPECT_TRUE(read.Drawing.Entities.Order.empty());
  EXPECT_TRUE(read.Drawing.BlockDefs.empty());
}

TEST_F(JwsFileTest, RoundTripKeepsEverythingButTheFiller) {
  for (int32_t version : {231, 351, 419, 420, 600}) {
    SCOPED_TRACE(version);
    TJwsDocument doc = SampleSymbol(version);
    ByteString file = Serialize(doc, version);
    // A source with other filler bytes and something behind the last list.
    ByteString source = file;
    // Replaces all the filler between the signature and the version at byte 200. The parser must
    // accept any values there.
    for (size_t i = 7; i < 200; ++i) source[i] = static_cast<char>(i);
    source += "trailing bytes";

    TJwsDocument read;
    ASSERT_TRUE(ParseJwsFile(source, read));
    ExpectSameSymbol(read, doc);
    // Of a layer group the file holds only the scale; the other fields come back at their
    // defaults.
    for (const TLayerGroup& g : read.Drawing.LayerGroups) {
      EXPECT_EQ(g.State, 0);
      EXPECT_EQ(g.WriteLayer, 0);
      EXPECT_EQ(g.Protect, 0);
      EXPECT_EQ(g.Name, "");
    }
    // Compared with file, not source: writing puts the dots back and drops the trailing bytes.
    EXPECT_EQ(Serialize(read, read.Header.Version), file);
  }
}

// Versions below 230 are raised to 230 and 300 becomes 351, while its neighbours 299 and 301 stay
// as they are.
TEST_F(JwsFileTest, VersionAdjustment) {
  struct Case {
    int32_t given, written;
  } cases[] = {{-7, 230}, {0, 230}, {100, 230}, {230, 230}, {231, 231},
               {299, 299}, {300, 351}, {301, 301}, {351, 351}, {420, 420}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(AdjustJwsVersion(c.given), c.written);
    TJwsDocument doc = SampleSymbol(c.given);
    ByteString file = Serialize(doc, c.given);
    EXPECT_EQ(I32At(file, 200), c.written);
    // The whole stream follows the written version: it reads back at that version.
    TJwsDocument read;
    ASSERT_TRUE(ParseJwsFile(file, read));
    EXPECT_EQ(read.Drawing.Version, c.written);
    // The sample was built for the given version but read at the written one, so only the number
    // of entities and the texts are compared.
    EXPECT_EQ(read.Drawing.Entities.Order.size(), doc.Drawing.Entities.Order.size());
    EXPECT_EQ(read.Drawing.Entities.Texts, doc.Drawing.Entities.Texts);
  }
}

TEST_F(JwsFileTest, ShortMagicGetsTheSignature) {
  // The eight-byte value is replaced as well, so what counts is a length of exactly seven, not
  // just a minimum.
  for (ByteString magic : {ByteString(), ByteString("abc"), ByteString("12345678")}) {
    TJwsDocument doc = SampleSymbol(600);
    doc.Header.Magic = magic;
    EXPECT_EQ(Serialize(doc, 600).substr(0, 7), JwsSignature());
  }
  TJwsDocument doc = SampleSymbol(600);
  doc.Header.Magic = "ABCDEFG";  // a full seven bytes are carried as read
  EXPECT_EQ(Serialize(doc, 600).substr(0, 7), "ABCDEFG");
}

TEST_F(JwsFileTest, WriterRewritesImageReferencesButNotTheDocument) {
  TJwsDocument doc = SampleSymbol(600);
  doc.Drawing.Entities.Texts[0].Text = "^@BM%temp%a.bmp";
  doc.Drawing.BlockDefs[0].Entities.Texts[0].Text = "^@BM%temp%b.bmp";
  // The label of a dimension is not rewritten: it comes back with its folder part, unlike the
  // texts of the drawing and of the block definition.
  doc.Drawing.Entities.Dimensions[0].Label.Text = "^@BM%temp%c.bmp";
  // Layer 40 is written as 0. It is not wrapped into 0 to 15, which would give 8.
  doc.Drawing.Entities.Lines[0].Base.Layer = 40;
  const TJwsDocument before = doc;
  TJwsDocument read;
  ASSERT_TRUE(ParseJwsFile(Serialize(doc, 600), read));
  ExpectSameSymbol(doc, before);
  EXPECT_EQ(read.Drawing.Entities.Texts[0].Text, "^@BMa.bmp");
  EXPECT_EQ(read.Drawing.BlockDefs[0].Entities.Texts[0].Text, "^@BMb.bmp");
  EXPECT_EQ(read.Drawing.Entities.Dimensions[0].Label.Text, "^@BM%temp%c.bmp");
  EXPECT_EQ(read.Drawing.Entities.Lines[0].Base.Layer, 0);
}

// The document is small because the loop parses every prefix of the file, yet it has top-level
// entities and a block definition with a line of its own.
TEST_F(JwsFileTest, EveryTruncationFails) {
  TJwsDocument doc;
  doc.Header.Version = 600;
  doc.Drawing.Version = 600;
  AppendEntity(doc.Drawing.Entities, SampleText(600, "t"));
  AppendEntity(doc.Drawing.Entities, SamplePoint(600, true));
  TEntBlockDef def;
  def.Name = "d";
  AppendEntity(def.Entities, SampleLine(600, 1));
  doc.Drawing.BlockDefs.push_back(def);
  ByteString file = Serialize(doc, 600);
  for (size_t n = 0; n < file.size(); ++n) {
    TJwsDocument read;
    EXPECT_FALSE(ParseJwsFile(ByteView(file).substr(0, n), read)) << n;
  }
  TJwsDocument read;
  EXPECT_TRUE(ParseJwsFile(file, read));
  std::string reason;
  // The last real of the header covers bytes 444 to 451, so a file of 451 bytes lacks just its
  // final byte.
  EXPECT_FALSE(ParseJwsFile(ByteView(file).substr(0, 451), read, &reason));
  EXPECT_EQ(reason, "the file ends at byte 451, 1 bytes short of a field at byte 444");
}

TEST_F(JwsFileTest, HugeCountsFailWithoutAllocating) {
  TJwsDocument doc;
  ByteString header = Serialize(doc, 600).substr(0, kJwsHeaderBytes);
  // A first word of 0xFFFF announces a 32-bit count, here 0xFFFFFFFF, which is the 4294967295 in
  // the reason.
  const ByteString huge = Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  TJwsDocument read;
  std::string reason;
  EXPECT_FALSE(ParseJwsFile(header + huge + Hex({0x01, 0x80}), read, &reason));
  EXPECT_NE(reason.find("4294967295"), std::string::npos) << reason;  // the count it refused
  // The two zero bytes are an empty entity list, so this time the huge count belongs to the block
  // definitions.
  EXPECT_FALSE(ParseJwsFile(header + Hex({0, 0}) + huge + Hex({0x01, 0x80}), read));
}

TEST_F(JwsFileTest, ClassNamesLongerThanTheSymbolBufferFail) {
  TJwsDocument doc;
  ByteString header = Serialize(doc, 600).substr(0, kJwsHeaderBytes);
  TEntityLists one;
  AppendEntity(one, SamplePoint(600, false));
  TJwsDocument with_point;
  with_point.Drawing.Entities = one;
  // The point object as written: new-class tag, then its body.
  ByteString point = Serialize(with_point, 600).substr(kJwsHeaderBytes + 2);
  point.resize(point.size() - 2);  // without the empty definition list

  // Lengths on either side of the limit. Only the low byte of the name length is filled in below,
  // so values here must stay under 256.
  for (size_t length : {200u, 201u}) {
    SCOPED_TRACE(length);
    // An unknown class with a long name, then the point; the unknown tag is skipped.
    ByteString unknown = Hex({0xFF, 0xFF, 0x58, 0x02, static_cast<int>(length), 0x00}) +
                         ByteString(length, 'Z');
    // The count says one object although two class tags follow, because the skipped unknown class
    // does not use up an entry.
    ByteString file = header + Hex({0x01, 0x00}) + unknown + point + Hex({0, 0});
    TJwsDocument read;
    EXPECT_EQ(ParseJwsFile(file, read), length <= kJwsClassNameBuffer);
    if (length <= kJwsClassNameBuffer) {
      EXPECT_EQ(read.Drawing.Entities, one);
    }
  }
}

TEST_F(JwsFileTest, SignatureCheck) {
  ByteString sig(JwsSignature());
  struct Case {
    ByteString head;
    bool is_jws;
  } cases[] = {{sig, true}, {sig + "anything", true}, {sig.substr(0, 6), false}, {"jwsData", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(HasJwsSignature(c.head), c.is_jws) << c.head;
  EXPECT_TRUE(IsJwsFile(Put("a.jws", sig)));
  EXPECT_TRUE(IsJwsFile(Put("b.jws", sig + "anything")));
  // A zero byte inside the signature must not end the comparison early.
  ByteString with_zero = sig;
  with_zero[3] = '\0';
  EXPECT_FALSE(IsJwsFile(Put("c.jws", with_zero + "x")));
  EXPECT_FALSE(IsJwsFile(Put("d.jws", sig.substr(0, 6))));
  EXPECT_FALSE(IsJwsFile(dir_ + "missing.jws"));
  // A folder can exist under the given path, and the check must answer false for it too.
  EXPECT_FALSE(IsJwsFile(dir_));
}

TEST_F(JwsFileTest, ReadFromDisk) {
  TJwsDocument doc = SampleSymbol(420);
  std::string path = Put("sym.jws", Serialize(doc, 420));
  TJwsDocument read = SampleSymbol(600);  // whatever was loaded before is cleared
  ASSERT_TRUE(ReadJwsFile(path, read));
  ExpectSameSymbol(read, doc);

  // A valid signature but a header cut short.
  std::string short_path = Put("short.jws", Serialize(doc, 420).substr(0, 451));
  EXPECT_TRUE(IsJwsFile(short_path));
  std::string reason;
  EXPECT_FALSE(ReadJwsFile(short_path, read, &reason));
  EXPECT_EQ(reason, "the file ends at byte 451, 1 bytes short of a field at byte 444");
  EXPECT_FALSE(ReadJwsFile(dir_ + "missing.jws", read, &reason));
  EXPECT_EQ(reason, "cannot read the file: No such file or directory");
  // A failed read leaves an empty document, not the symbol that was loaded before.
  EXPECT_TRUE(read.Drawing.Entities.Order.empty());
  EXPECT_EQ(read.Header, TJwsHeader{});
}

TEST_F(JwsFileTest, WriteToDisk) {
  // Version 300 is written as 351, so the file on disk has to show the same adjustment as the
  // bytes made in memory.
  TJwsDocument doc = SampleSymbol(300);
  std::string path = PathOf("out.jws");
  ASSERT_TRUE(WriteJwsFile(path, doc, 300));
  ByteString written;
  ASSERT_TRUE(ReadWholeFile(path, written, SystemFileSystem()));
  EXPECT_EQ(written, Serialize(doc, 300));

  // A string its field cannot hold: the write fails before anything is created.
  TJwsDocument bad = SampleSymbol(600);
  bad.Drawing.BlockDefs[0].Entities.Texts[0].Text = ByteString(70000, 'x');
  std::string bad_path = PathOf("bad.jws");
  ByteString ignored = "stale";
  std::string reason;
  EXPECT_FALSE(SerializeJwsFile(bad, 600, ignored, &reason));
  EXPECT_TRUE(ignored.empty());
  EXPECT_FALSE(reason.empty());
  // Writing to disk must report the very reason that serializing gives, so the first one is kept
  // for comparison.
  const std::string serialize_reason = reason;
  reason.clear();
  EXPECT_FALSE(WriteJwsFile(bad_path, bad, 600, &reason));
  EXPECT_EQ(reason, serialize_reason);
  EXPECT_FALSE(FileExists(bad_path, SystemFileSystem()));

  // Missing folders on the way to the file are not created; the system's error text ends up in the
  // reason.
  EXPECT_FALSE(WriteJwsFile(dir_ + "no/such/folder.jws", doc, 600, &reason));
  EXPECT_EQ(reason, "cannot write the file: No such file or directory");
}

// The version of the drawing goes back to 0 and the signature to an empty string; the writer
// supplies the signature again when such a document is saved.
TEST_F(JwsFileTest, ClearEmptiesEverything) {
  TJwsDocument doc = SampleSymbol(600);
  ClearJwsDocument(doc);
  EXPECT_EQ(doc.Header, TJwsHeader{});
  EXPECT_EQ(doc.Header.Magic, "");
  EXPECT_EQ(doc.Drawing.Version, 0);
  EXPECT_TRUE(doc.Drawing.BlockDefs.empty());
  EXPECT_EQ(doc.Drawing.Entities, TEntityLists{});
  for (const TLayerGroup& g : doc.Drawing.LayerGroups) EXPECT_EQ(g, TLayerGroup{});
}

}  // namespace
}  // namespace kelvoran
