// Writes the sample drawings of the four formats into a folder:
//   make-samples OUTPUT_FOLDER
// Layers are scattered over several groups so that packing has work to do; the JWW
// samples carry block definitions and dimensions, and the version 700 one a bound image.
// The output is deterministic: the committed samples/ folder is exactly what this writes.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/drawing_files/jwc_files.h"
#include "tools/drawing_files/jwk_files.h"
#include "tools/drawing_files/jws_files.h"
#include "tools/drawing_files/jww_files.h"
#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "formats/jws/jws_file.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

// Shift-JIS text: "サンプル図面" (sample drawing) and "記号" (symbol).
const ByteString kSampleMemo = "\x83\x54\x83\x93\x83\x76\x83\x8B\x90\x7D\x96\xCA";
const ByteString kSymbolMemo = "\x8B\x4C\x8D\x86";

// Gives every entity in these samples its group, layer and pen. Group and layer stay two separate
// numbers here, unlike the single packed byte that the Dos helpers below take.
TEntBase On(int group, int layer, uint8_t style = 1, uint16_t color = 2) {
  TEntBase b;
  b.PenStyle = style;
  b.PenColor = color;
  b.LayerGroup = static_cast<uint16_t>(group);
  b.Layer = static_cast<uint16_t>(layer);
  return b;
}

TEntSen Line(int group, int layer, double x0, double y0, double x1, double y1) {
  TEntSen r;
  r.Base = On(group, layer);
  r.StartX = x0, r.StartY = y0, r.EndX = x1, r.EndY = y1;
  return r;
}

// The end point is worked out from the byte count, at 2.5 a byte, so a two-byte Shift-JIS
// character advances 5. kSampleMemo has 12 bytes and ends 30 to the right of x. The size has to be
// read before text is moved into the record.
TEntMoji Text(int group, int layer, ByteString text, double x, double y) {
  TEntMoji r;
  r.Base = On(group, layer);
  r.StartX = x, r.StartY = y, r.EndX = x + 2.5 * static_cast<double>(text.size()), r.EndY = y;
  r.TextKind = 1, r.SizeX = 2.5, r.SizeY = 2.5, r.Spacing = 0;
  r.FontName = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // a Gothic face name
  r.Text = std::move(text);
  return r;
}

// Fills the entity lists of a drawing with every kind, on layers spread over groups 2, 5
// and 9, with one block definition whose entities lie on group 12.
void FillDrawing(TDrawing& d) {
  // Four vertical lines at x = 0, 10, 20 and 30, on layers 3, 6, 9 and 12 of group 2, so that no
  // two share a layer.
  for (int i = 0; i < 4; ++i) AppendEntity(d.Entities, Line(2, 3 + i * 3, i * 10.0, 0, i * 10.0, 50));
  TEntEnko arc;
  arc.Base = On(5, 8);
  arc.CenterX = 25, arc.CenterY = 25, arc.Radius = 10, arc.ArcAngle = 6.283185307179586;
  arc.Flatness = 1, arc.FullCircle = 1;
  AppendEntity(d.Entities, arc);
  TEntTen point;
  point.Base = On(5, 8, 100);
  point.X = 12.5, point.Y = 7.5, point.ExtCode = 3, point.ExtAngle = 0.5, point.ExtScale = 2;
  AppendEntity(d.Entities, point);
  AppendEntity(d.Entities, Text(9, 1, kSampleMemo, 0, -10));
  // A dimension nests whole records, each with its own base: the line and its label lie on layer
  // 4, the extra lines and points on layer 5. The label "30" is the length of the line from x = 0
  // to x = 30. The four points get only a base; their other fields keep the defaults.
  TEntSunpo dim;
  dim.Base = On(9, 4);
  dim.Line = Line(9, 4, 0, -5, 30, -5);
  dim.Label = Text(9, 4, "30", 15, -4);
  dim.SubRecordFlag = 1;
  dim.SubLine1 = Line(9, 5, 0, 0, 0, -6);
  dim.SubLine2 = Line(9, 5, 30, 0, 30, -6);
  dim.SubPoint1.Base = dim.SubPoint2.Base = dim.SubPoint3.Base = dim.SubPoint4.Base = On(9, 5);
  AppendEntity(d.Entities, dim);
  TEntSolid solid;
  solid.Base = On(5, 14, 1, 10);
  solid.X2 = 5, solid.X3 = 5, solid.Y3 = 5, solid.Y4 = 5, solid.Color = 0x00336699;
  AppendEntity(d.Entities, solid);
  TEntBlock insert;
  insert.Base = On(2, 3);
  // The number ties this insert to the definition below, which must carry the same BlockNumber.
  insert.X = 40, insert.Y = 40, insert.ScaleX = insert.ScaleY = 1, insert.BlockNumber = 1;
  AppendEntity(d.Entities, insert);

  // The lines go into the definition's own list, not into d.Entities, and before push_back, which
  // stores a copy: a later change to def would not reach the drawing.
  TEntBlockDef def;
  def.Base = On(12, 0);
  def.BlockNumber = 1;
  def.Name = "door";
  AppendEntity(def.Entities, Line(12, 6, 0, 0, 9, 0));
  AppendEntity(def.Entities, Line(12, 6, 0, 0, 0, 9));
  d.BlockDefs.push_back(def);
}

bool MakeJww(const std::string& path, int32_t version, bool with_image) {
  TJwwDocument doc;
  ClearJwwDocument(doc);
  doc.Header.Magic = "JwwData.";
  // The header, the drawing and the writer call at the end all get the same version number.
  doc.Header.Version = doc.Drawing.Version = version;
  doc.Header.Memo = kSampleMemo;
  doc.Header.WriteLayerGroup = 5;
  for (int g = 0; g < 16; ++g) {
    // Each group gets its own scale, 1 for group 0 up to 16 for group 15. Whole rows are assigned
    // here and in the layer loop, so names must be set after both.
    doc.Drawing.LayerGroups[g] = {2, g == 5 ? 8 : 0, 1.0 + g, 0, ""};
  }
  for (int i = 0; i < 256; ++i) doc.Drawing.Layers[i] = {2, 0, ""};
  doc.Drawing.LayerGroups[2].Name = "walls";
  doc.Drawing.LayerGroups[9].Name = "dimensions";
  // Layers is one flat table indexed by group * 16 + layer; this is entry 35, the layer that holds
  // the first line and the block insert.
  doc.Drawing.Layers[2 * 16 + 3].Name = "outer";
  FillDrawing(doc.Drawing);

  if (with_image) {
    ByteString png = "\x89PNG\r\n\x1A\n";  // an image body is copied, never looked into
    // Eight signature bytes and 300 filler bytes make a body of 308, the size stored with the
    // image.
    png += ByteString(300, '\x5A');
    doc.BindImages.push_back({"photo.png", static_cast<int32_t>(png.size()), false, png});
    doc.BindImageCount = 1;
    // The text names the same file as the bound image. Marking comes last, when both the image and
    // the text that refers to it are in the document.
    AppendEntity(doc.Drawing.Entities, Text(5, 14, "^@BM%temp%photo.png,100,75,0,0,1,0", 50, 50));
    MarkReferencedImages(doc);
  }
  return WriteJwwFile(path, doc, version);
}

bool MakeJws(const std::string& path) {
  TJwsDocument doc;
  ClearJwsDocument(doc);
  doc.Header.Magic = "JwsData";
  doc.Header.Version = doc.Drawing.Version = 600;
  doc.Header.Real1 = 1, doc.Header.Real2 = 1;
  // Group 7, which holds both lines, is the only one with a scale other than 1.
  for (int g = 0; g < 16; ++g) doc.Drawing.LayerGroups[g].Scale = g == 7 ? 50 : 1;
  AppendEntity(doc.Drawing.Entities, Line(7, 2, 0, 0, 10, 0));
  AppendEntity(doc.Drawing.Entities, Line(7, 9, 10, 0, 10, 10));
  AppendEntity(doc.Drawing.Entities, Text(11, 0, kSymbolMemo, 0, 12));
  return WriteJwsFile(path, doc, 600);
}

// The layer byte packs the group into its high four bits and the layer into the low four: 0xA1 is
// group 10, layer 1.
TMoji2 DosText(uint8_t layer, ByteString text) {
  TMoji2 r;
  r.Raw1 = 0x00010002, r.Raw2 = 0x00030004, r.Raw3 = 0x0020, r.Raw4 = 0x0020;
  r.LayerByte = layer;
  r.Text = std::move(text);
  return r;
}

TSen2 DosLine(uint8_t layer, uint8_t seed) {
  TSen2 r;
  // Consecutive bytes from seed, wrapping at 256, make lines with different seeds differ: seed 1
  // gives 1, 2, 3 and so on, seed 4 starts at 4.
  for (size_t i = 0; i < r.Head.size(); ++i) r.Head[i] = static_cast<uint8_t>(seed + i);
  r.LayerByte = layer;
  return r;
}

TEnko2 DosArc(uint8_t layer) {
  TEnko2 r;
  r.Raw1 = 100, r.Raw2 = 200, r.Raw3 = 300;
  // All four values are exact in binary floating point, so no rounding enters the sample.
  r.Ratio = 1.0f, r.Fixed1 = 0.0f, r.Fixed2 = 6.25f, r.Fixed3 = 12.5f;
  r.LayerByte = layer;
  return r;
}

TTen2 DosPoint(uint8_t layer) {
  TTen2 r;
  r.Head = {1, 2, 3, 4, 5, 6, 7, 8};
  r.LayerByte = layer;
  return r;
}

bool MakeJwc(const std::string& path) {
  TJwcDocument doc;
  ClearJwcDocument(doc);
  jwc::THeader& h = doc.Header;
  // The length is passed explicitly, so a zero byte in the signature would not cut it short.
  h.Signature = ByteString(reinterpret_cast<const char*>(JwcSignature.data()), JwcSignature.size());
  h.Memo1 = kSampleMemo;
  h.Memo2 = "JWC sample";
  h.FloatScales = false;  // byte 22 of the signature line is not "f": two-byte group scales
  for (int g = 0; g < 16; ++g) {
    // g * 16 is layer 0 of group g in packed form; group 3 is moved on to 0x36 below.
    doc.Groups[g] = {static_cast<float>(g + 1), 1, 1, static_cast<uint8_t>(g * 16), ""};
  }
  for (auto& layer : doc.Layers) layer = {1, 1, ""};
  doc.Groups[3].Name = "plan";
  doc.Groups[3].WriteLayer = 0x36;
  doc.Layers[0x36].Name = "walls";
  doc.Layers[0xA1].Name = "notes";
  doc.SenList = {DosLine(0x36, 1), DosLine(0x36, 2), DosLine(0x3C, 3)};
  doc.EnkoList = {DosArc(0x3C)};
  doc.TenList = {DosPoint(0x70)};
  doc.TenSlots[0] = {7, 9, 0x70};
  doc.MojiList = {DosText(0xA1, kSampleMemo), DosText(0xA1, "^@BM%temp%logo.bmp,10,10")};
  // The counts are set by hand and must follow the lists above: change both together. The slot
  // count is separate from the point count, since TenSlots is filled on its own.
  h.SetSenCount(3), h.SetEnkoCount(1), h.SetTenCount(1), h.SetMojiCount(2), h.SetTenSlotCount(1);
  h.SetCurrentLayer(0x36);
  return WriteJwcFile(path, doc);
}

// The line and the point lie on group 5, the texts on group 3. There is no arc, hence the zero
// count.
bool MakeJwk(const std::string& path) {
  TJwkDocument doc;
  ClearJwkDocument(doc);
  jwk::THeader& h = doc.Header;
  h.Signature = ByteString(reinterpret_cast<const char*>(JwkSignature.data()), JwkSignature.size());
  h.Memo1 = kSymbolMemo;
  doc.SenList = {DosLine(0x52, 4)};
  doc.TenList = {DosPoint(0x58)};
  doc.MojiList = {DosText(0x37, "N"), DosText(0x37, kSymbolMemo)};
  h.SenCount = 1, h.EnkoCount = 0, h.TenCount = 1, h.MojiCount = 2;
  return WriteJwkFile(path, doc);
}

}  // namespace
}  // namespace kelvoran

int main(int argc, char** argv) {
  using namespace kelvoran;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-samples OUTPUT_FOLDER\n");
    return 2;
  }
  std::string out = argv[1];
  if (out.back() != '/') out += '/';
  // Missing parent folders are created too, and existing ones are left as they are. A failure here
  // throws instead of clearing ok.
  for (const char* sub : {"jww", "jws", "jwc", "jwk", "other"}) std::filesystem::create_directories(out + sub);
  // The chain stops at the first sample that fails; those written before it stay in the folder.
  bool ok = MakeJww(out + "jww/plan-v600.jww", 600, false) &&
            MakeJww(out + "jww/site-v700.jww", 700, true) &&
            MakeJww(out + "jww/old-v300.jww", 300, false) && MakeJws(out + "jws/door.jws") &&
            MakeJwc(out + "jwc/floor.jwc") && MakeJwk(out + "jwk/north.jwk");
  // Files a batch must pass over: no drawing extension, and a symbol named as a drawing.
  ok = ok && WriteWholeFile(out + "other/notes.txt", "not a drawing\n", SystemFileSystem()) &&
       MakeJwk(out + "other/renamed.jwc");
  if (!ok) {
    std::fprintf(stderr, "make-samples: could not write the samples into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
