/*
 * Checks how converting a JWW or JWS drawing renumbers the used layer groups and layers from 0,
 * and what a conversion leaves on disk when it succeeds, fails or is refused. Most tests build a
 * document in memory, write it to a scratch "in" folder, run ConvertItem towards another path,
 * then read the output back or list the folder. The block and dimension tests skip the disk and
 * hand the document straight to PackJwwDocument with a LayerPacker, since only the numbering
 * matters there. The last test checks backup names as plain strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "conversion/convert.h"
#include "tools/drawing_files/jws_files.h"
#include "tools/drawing_files/jww_files.h"
#include "formats/jws/jws_file.h"
#include "formats/jww/jww_file.h"
#include "conversion/output_file.h"
#include "packing/pack_documents.h"
#include "scratch_folder.h"

namespace kelvoran {
namespace {

using testing::FileContent;
using testing::FolderEntries;
using testing::ScratchFolder;

// Pen style and colour are set to fixed values so that a whole base can be compared with On(0, 0):
// a match then shows that packing changed the group and layer and left the pen alone.
TEntBase On(int group, int layer) {
  TEntBase b;
  b.PenStyle = 1;
  b.PenColor = 1;
  b.LayerGroup = static_cast<uint16_t>(group);
  b.Layer = static_cast<uint16_t>(layer);
  return b;
}

// Each group and layer row gets its own values and name, so a row that has moved can be recognised
// at its new index. Only the row of the single line's group and layer counts as used. The version
// goes into both the header and the drawing, which each hold a copy.
std::unique_ptr<TJwwDocument> JwwWithLineOn(int group, int layer, int32_t version = 600) {
  auto doc = std::make_unique<TJwwDocument>();
  ClearJwwDocument(*doc);
  doc->Header.Magic = "JwwData.";
  doc->Header.Version = doc->Drawing.Version = version;
  for (int g = 0; g < 16; ++g) {
    doc->Drawing.LayerGroups[g] = {g + 100, g % 16, 1.0 + g, g % 2, "group" + std::to_string(g)};
  }
  for (int i = 0; i < 256; ++i) doc->Drawing.Layers[i] = {i + 1000, i % 2, "layer" + std::to_string(i)};
  TEntSen line;
  line.Base = On(group, layer);
  AppendEntity(doc->Drawing.Entities, line);
  return doc;
}

TEST(ConvertJwwFile, MovesEntitiesTablesAndCurrentGroup) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  // Group 4 holds the line, so as the current group it follows the move to 0. Group 7 has no
  // entities and must keep its number. The second round also converts over the output of the
  // first.
  for (int current : {4, 7}) {
    auto doc = JwwWithLineOn(4, 2);
    doc->Header.WriteLayerGroup = current;
    TLayerGroup group4 = doc->Drawing.LayerGroups[4];
    // The layer table is flat, sixteen rows per group: group 4, layer 2 is row 4 * 16 + 2 = 0x42.
    TLayer layer42 = doc->Drawing.Layers[0x42];
    ASSERT_TRUE(WriteJwwFile(in + "a.jww", *doc, 600));
    ByteString source = FileContent(in + "a.jww");

    EXPECT_EQ(ConvertItem(in + "a.jww", out + "a.jww", SystemFileSystem()).Result, ItemResult::Converted);
    EXPECT_EQ(FileContent(in + "a.jww"), source);  // the source is only read

    TJwwDocument result;
    ASSERT_TRUE(ReadJwwFile(out + "a.jww", result));
    EXPECT_EQ(result.Drawing.Entities.Lines[0].Base.LayerGroup, 0);
    EXPECT_EQ(result.Drawing.Entities.Lines[0].Base.Layer, 0);
    EXPECT_EQ(result.Drawing.LayerGroups[0], group4);  // WriteLayer 4 is not renumbered
    // The move is not a swap: old row 0 is overwritten by group 4, and the vacated row 4 gets
    // default values instead of the old contents of row 0.
    EXPECT_EQ(result.Drawing.LayerGroups[4], (TLayerGroup{2, 0, 1.0, 0, {}}));
    EXPECT_EQ(result.Drawing.LayerGroups[5].Name, "group5");  // untouched rows stay
    EXPECT_EQ(result.Drawing.Layers[0], layer42);
    EXPECT_EQ(result.Drawing.Layers[0x42], (TLayer{2, 0, {}}));
    EXPECT_EQ(result.Header.WriteLayerGroup, current == 4 ? 0 : 7);
  }
}

TEST(ConvertJwwFile, BackupReplacesAnOlderBackup) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  ASSERT_TRUE(WriteJwwFile(in + "A.jww", *JwwWithLineOn(1, 1), 600));
  ASSERT_TRUE(WriteWholeFile(out + "A.jww", "previous output", SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(out + "A.BAK", "older backup", SystemFileSystem()));
  EXPECT_EQ(ConvertItem(in + "A.jww", out + "A.jww", SystemFileSystem()).Result, ItemResult::Converted);
  EXPECT_EQ(FileContent(out + "A.BAK"), "previous output");
  EXPECT_TRUE(IsJwwFile(out + "A.jww"));
}

TEST(ConvertJwwFile, FailedReadLeavesNoOutputAndNoBackup) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  ASSERT_TRUE(WriteWholeFile(in + "bad.jww", "JwwData.\x01", SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(out + "bad.jww", "previous output", SystemFileSystem()));
  EXPECT_EQ(ConvertItem(in + "bad.jww", out + "bad.jww", SystemFileSystem()).Result,
            ItemResult::Failed);
  EXPECT_EQ(ConvertItem(in + "missing.jww", out + "missing.jww", SystemFileSystem()).Result,
            ItemResult::Failed);
  // The exact listing proves several things at once: no bad.BAK, no temporary file, and nothing
  // created for the missing source.
  EXPECT_EQ(FolderEntries(out), std::vector<std::string>{"bad.jww"});
  EXPECT_EQ(FileContent(out + "bad.jww"), "previous output");
}

TEST(ConvertJwwFile, FailedWriteLeavesNoPartialOutput) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  ASSERT_TRUE(WriteJwwFile(in + "a.jww", *JwwWithLineOn(3, 3), 600));
  // A folder squats the output name: nothing can be renamed over it.
  f.MakeFolder("out/a.jww");
  EXPECT_EQ(ConvertItem(in + "a.jww", out + "a.jww", SystemFileSystem()).Result, ItemResult::Failed);
  EXPECT_EQ(FolderEntries(out), std::vector<std::string>{"a.jww"});  // no temporary file left
  EXPECT_TRUE(std::filesystem::is_directory(out + "a.jww"));
}

// Each entry in outputs spells the path of the source differently, so comparing the path strings
// alone would miss all but the first.
TEST(ConvertJwwFile, RefusesAnOutputThatIsTheSourceItself) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in");
  ASSERT_TRUE(WriteJwwFile(in + "a.jww", *JwwWithLineOn(2, 2), 600));
  ByteString source = FileContent(in + "a.jww");
  std::vector<std::string> outputs = {in + "a.jww", f.Path() + "in/../in/a.jww"};
  // A link where the system lets the test make one (Wine, and Windows without the
  // privilege, do not); on Windows the same file spelt in other case and with '\\'.
  std::error_code no_link;
  std::filesystem::create_directory_symlink(in, f / "link", no_link);
  if (!no_link) outputs.push_back(f / "link/a.jww");
#ifdef _WIN32
  outputs.push_back(f.Path() + "IN\\A.JWW");
#endif
  for (const std::string& output : outputs) {
    EXPECT_EQ(ConvertItem(in + "a.jww", output, SystemFileSystem()).Result, ItemResult::Refused)
        << output;
  }
  EXPECT_EQ(FileContent(in + "a.jww"), source);
  // A backup step run before the refusal would have renamed the source to a.BAK, which this
  // listing would show.
  EXPECT_EQ(FolderEntries(in), std::vector<std::string>{"a.jww"});
}

// The dimension, its line and its label use group 2; the sub-records use group 5. At version 420
// both groups count, so 2 becomes 0 and 5 becomes 1, with layer 5 becoming 0. At 419 the
// sub-records are ignored and keep 5.
TEST(PackJwwDocument, DimensionSubRecordsCountFromVersion420) {
  for (int32_t version : {419, 420}) {
    TJwwDocument doc;
    doc.Header.Version = doc.Drawing.Version = version;
    TEntSunpo dim;
    dim.Base = dim.Line.Base = dim.Label.Base = On(2, 0);
    dim.SubLine1.Base = dim.SubLine2.Base = On(5, 5);
    dim.SubPoint1.Base = dim.SubPoint2.Base = dim.SubPoint3.Base = dim.SubPoint4.Base = On(5, 5);
    AppendEntity(doc.Drawing.Entities, dim);
    LayerPacker packer;
    PackJwwDocument(doc, packer);
    const TEntSunpo& d = doc.Drawing.Entities.Dimensions[0];
    EXPECT_EQ(d.Base.LayerGroup, 0);
    EXPECT_EQ(d.SubLine1.Base.LayerGroup, version == 420 ? 1 : 5) << version;
    EXPECT_EQ(d.SubPoint4.Base.Layer, version == 420 ? 0 : 5) << version;
    // A NewIndex of -1 marks a group in which no counted entity was found.
    EXPECT_EQ(packer.GroupUsage[5].NewIndex, version == 420 ? 1 : -1);
  }
}

// The drawing has no top-level entities. The definition's own base uses group 9 and the line
// inside it group 12, so they become 0 and 1, and the one used layer in each becomes 0.
TEST(PackJwwDocument, BlockDefinitionEntitiesDecideThePacking) {
  TJwwDocument doc;
  doc.Header.Version = doc.Drawing.Version = 600;
  TEntBlockDef def;
  def.Base = On(9, 1);
  TEntSen line;
  line.Base = On(12, 3);
  AppendEntity(def.Entities, line);
  doc.Drawing.BlockDefs.push_back(def);
  LayerPacker packer;
  PackJwwDocument(doc, packer);
  EXPECT_EQ(doc.Drawing.BlockDefs[0].Base, On(0, 0));
  EXPECT_EQ(doc.Drawing.BlockDefs[0].Entities.Lines[0].Base, On(1, 0));
}

TEST(ConvertJwsFile, GroupScalesMoveWithTheirGroups) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  TJwsDocument doc;
  ClearJwsDocument(doc);
  doc.Header.Magic = "JwsData";
  doc.Header.Version = doc.Drawing.Version = 600;
  for (int g = 0; g < 16; ++g) doc.Drawing.LayerGroups[g].Scale = 10.0 + g;
  TEntSen line;
  line.Base = On(5, 7);
  AppendEntity(doc.Drawing.Entities, line);
  ASSERT_TRUE(WriteJwsFile(in + "s.jws", doc, 600));
  EXPECT_EQ(ConvertItem(in + "s.jws", out + "s.jws", SystemFileSystem()).Result, ItemResult::Converted);
  TJwsDocument result;
  ASSERT_TRUE(ReadJwsFile(out + "s.jws", result));
  EXPECT_EQ(result.Drawing.Entities.Lines[0].Base, On(0, 0));
  // Group 5 had scale 10.0 + 5, which now stands in row 0. Row 5 falls back to 1.0, and row 6,
  // neither source nor target of a move, keeps 16.0.
  EXPECT_EQ(result.Drawing.LayerGroups[0].Scale, 15.0);
  EXPECT_EQ(result.Drawing.LayerGroups[5].Scale, 1.0);
  EXPECT_EQ(result.Drawing.LayerGroups[6].Scale, 16.0);

  // Used groups already 0, 1, 2: nothing moves.
  TJwsDocument packed = result;
  LayerPacker packer;
  // The only line is already on group 0, layer 0, so packing a packed drawing again must leave the
  // table as it is, including the reset row 5.
  PackJwsDocument(packed, packer);
  EXPECT_EQ(packed.Drawing.LayerGroups, result.Drawing.LayerGroups);

  ASSERT_TRUE(WriteWholeFile(in + "bad.jws", "JwsData", SystemFileSystem()));
  EXPECT_EQ(ConvertItem(in + "bad.jws", out + "bad.jws", SystemFileSystem()).Result, ItemResult::Failed);
  EXPECT_FALSE(FileExists(out + "bad.jws", SystemFileSystem()));
}

TEST(BackupOutputFile, ReplacesTheExtension) {
  EXPECT_EQ(BackupPathOf("/o/A.jww"), "/o/A.BAK");
  // The dot belongs to the folder name, so the extension is appended here; cutting at the last dot
  // of the whole path would give "/o.BAK".
  EXPECT_EQ(BackupPathOf("/o.d/A"), "/o.d/A.BAK");
  EXPECT_EQ(BackupPathOf("/o/a.b.jwc"), "/o/a.b.BAK");
}

}  // namespace
}  // namespace kelvoran
