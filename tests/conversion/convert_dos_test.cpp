#include <gtest/gtest.h>

#include "conversion/convert.h"
#include "tools/drawing_files/jwc_files.h"
#include "tools/drawing_files/jwk_files.h"
#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "packing/pack_documents.h"
#include "scratch_folder.h"

namespace kelvoran {
namespace {

using testing::FileContent;
using testing::FolderEntries;
using testing::ScratchFolder;

TJwcDocument JwcWithLineOn(uint8_t layer_byte) {
  TJwcDocument doc;
  ClearJwcDocument(doc);
  doc.Header.Signature = ByteString(reinterpret_cast<const char*>(JwcSignature.data()), 20);
  doc.Header.FloatScales = false;  // byte 22 of this signature is not "f"
  for (int g = 0; g < 16; ++g)
    doc.Groups[g] = {static_cast<float>(g + 1), static_cast<uint8_t>(g), 7, static_cast<uint8_t>(g * 16 + 5),
                     "group" + std::to_string(g)};
  for (int i = 0; i < 256; ++i) doc.Layers[i] = {static_cast<uint8_t>(i), 3, "L" + std::to_string(i)};
  TSen2 line;
  line.LayerByte = layer_byte;
  doc.SenList.push_back(line);
  doc.Header.SetSenCount(1);
  return doc;
}

TEST(PackJwcDocument, MovesGroupsLayersAndTheCurrentLayer) {
  TJwcDocument doc = JwcWithLineOn(0x42);
  doc.Header.SetCurrentLayer(0x42);
  TLayer2 layer42 = doc.Layers[0x42];
  LayerPacker packer;
  PackJwcDocument(doc, packer);
  EXPECT_EQ(doc.SenList[0].LayerByte, 0x00);
  EXPECT_EQ(doc.Header.CurrentLayer(), 0x00);
  EXPECT_EQ(doc.Groups[0], (TLayerGroup2{5.0f, 4, 7, 0x05, "group4"}));  // layer part 5 kept
  EXPECT_EQ(doc.Groups[4], (TLayerGroup2{1.0f, 1, 1, 0x40, ""}));
  EXPECT_EQ(doc.Groups[5].Name, "group5");
  EXPECT_EQ(doc.Layers[0], layer42);
  EXPECT_EQ(doc.Layers[0x42], (TLayer2{1, 1, ""}));

  // A current layer without entities keeps its value.
  TJwcDocument other = JwcWithLineOn(0x42);
  other.Header.SetCurrentLayer(0x77);
  PackJwcDocument(other, packer);
  EXPECT_EQ(other.Header.CurrentLayer(), 0x77);
}

TEST(PackJwcDocument, OnlyUsedPointSlotsAreLayerReferences) {
  for (int32_t slots : {0, 1, 500}) {
    TJwcDocument doc = JwcWithLineOn(0x10);
    doc.TenSlots[0].LayerByte = 0x99;
    doc.TenSlots[100].LayerByte = 0x98;
    doc.Header.SetTenSlotCount(slots);
    LayerPacker packer;
    PackJwcDocument(doc, packer);
    // Group 1 (the line) becomes 0 and group 9 becomes 1, its used layers numbered from 0.
    // With every slot counted, the empty rows put group 0 in use as well.
    EXPECT_EQ(doc.TenSlots[0].LayerByte, slots == 0 ? 0x99 : slots == 1 ? 0x10 : 0x21) << slots;
    EXPECT_EQ(doc.TenSlots[100].LayerByte, slots >= 101 ? 0x20 : 0x98) << slots;
  }
}

TEST(ConvertJwcFile, WritesThePackedDrawingOrNothing) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  TJwcDocument doc = JwcWithLineOn(0xA3);
  ASSERT_TRUE(WriteJwcFile(in + "a.jwc", doc));
  ByteString source = FileContent(in + "a.jwc");
  ASSERT_EQ(ConvertItem(in + "a.jwc", out + "a.jwc", SystemFileSystem()).Result, ItemResult::Converted);
  EXPECT_EQ(FileContent(in + "a.jwc"), source);
  TJwcDocument result;
  ASSERT_TRUE(ReadJwcFile(out + "a.jwc", result));
  EXPECT_EQ(result.SenList[0].LayerByte, 0x00);
  EXPECT_EQ(result.Groups[0].Name, "group10");

  // Two texts of 200 bytes whose separating zero byte is lost would read as one text of
  // 401 bytes, longer than any DOS text: the read fails and nothing is touched.
  TJwcDocument with_arc = doc;
  for (char c : {'a', 'b'}) {
    TMoji2 text;
    text.LayerByte = 0xA3;
    text.Text = ByteString(200, c);
    doc.MojiList.push_back(text);
  }
  doc.Header.SetMojiCount(2);
  ASSERT_TRUE(WriteJwcFile(in + "long.jwc", doc));
  ByteString bytes = FileContent(in + "long.jwc");
  size_t at = bytes.find(ByteString(200, 'a') + '\0' + 'b');
  ASSERT_NE(at, ByteString::npos);
  bytes[at + 200] = 'x';
  ASSERT_TRUE(WriteWholeFile(in + "long.jwc", bytes, SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(out + "long.jwc", "previous output", SystemFileSystem()));
  EXPECT_EQ(ConvertItem(in + "long.jwc", out + "long.jwc", SystemFileSystem()).Result, ItemResult::Failed);
  EXPECT_EQ(FileContent(out + "long.jwc"), "previous output");

  // An arc whose fixed-point value lies next to the 32-bit limit reads as 32768.0 in
  // single precision, one past its field when written back: readable, but the write
  // fails, and the previous output stays under its name, never moved aside for nothing.
  TEnko2 arc;
  arc.LayerByte = 0xA3;
  arc.Fixed1 = 32767.998046875f;  // stored as 7FFFFF80
  with_arc.EnkoList.push_back(arc);
  ASSERT_TRUE(WriteJwcFile(in + "arc.jwc", with_arc));
  bytes = FileContent(in + "arc.jwc");
  at = bytes.find("\x80\xFF\xFF\x7F");
  ASSERT_NE(at, ByteString::npos);
  bytes[at] = '\xFF';
  ASSERT_TRUE(WriteWholeFile(in + "arc.jwc", bytes, SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(out + "arc.jwc", "previous output", SystemFileSystem()));
  EXPECT_EQ(ConvertItem(in + "arc.jwc", out + "arc.jwc", SystemFileSystem()).Result, ItemResult::Failed);
  EXPECT_EQ(FolderEntries(out), (std::vector<std::string>{"a.jwc", "arc.jwc", "long.jwc"}));
  EXPECT_EQ(FileContent(out + "arc.jwc"), "previous output");

  ASSERT_TRUE(WriteWholeFile(in + "short.jwc", source.substr(0, 900), SystemFileSystem()));
  EXPECT_EQ(ConvertItem(in + "short.jwc", out + "short.jwc", SystemFileSystem()).Result, ItemResult::Failed);
  EXPECT_EQ(FolderEntries(out).size(), 3u);
}

TEST(ConvertJwkFile, TextsOnTheOnlyUsedLayerMoveToLayerZero) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  TJwkDocument doc;
  ClearJwkDocument(doc);
  doc.Header.Signature = ByteString(reinterpret_cast<const char*>(JwkSignature.data()), 20);
  for (const char* s : {"AB", "CDEF"}) {
    TMoji2 text;
    text.LayerByte = 0x37;
    text.Text = s;
    doc.MojiList.push_back(text);
  }
  doc.Header.MojiCount = 2;
  ASSERT_TRUE(WriteJwkFile(in + "s.jwk", doc));
  ASSERT_EQ(ConvertItem(in + "s.jwk", out + "s.jwk", SystemFileSystem()).Result, ItemResult::Converted);
  TJwkDocument result;
  ASSERT_TRUE(ReadJwkFile(out + "s.jwk", result));
  ASSERT_EQ(result.MojiList.size(), 2u);
  EXPECT_EQ(result.MojiList[0].LayerByte, 0x00);
  EXPECT_EQ(result.MojiList[1].LayerByte, 0x00);
  EXPECT_EQ(result.MojiList[1].Text, "CDEF");

  ASSERT_TRUE(WriteWholeFile(in + "bad.jwk", FileContent(in + "s.jwk").substr(0, 300), SystemFileSystem()));
  EXPECT_EQ(ConvertItem(in + "bad.jwk", out + "bad.jwk", SystemFileSystem()).Result, ItemResult::Failed);
  EXPECT_EQ(FolderEntries(out), std::vector<std::string>{"s.jwk"});
}

}  // namespace
}  // namespace kelvoran
