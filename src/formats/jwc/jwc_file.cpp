/*
 * Reads and writes a whole DOS drawing file, as a TJwcDocument or record by record. Reading clears
 * the target and parses the header lines first, since their counts and text addresses tell how to
 * walk the body; ParseJwcFile is that same walk with a store as the visitor. Writing goes through
 * JwcFileWriter, whose constructor puts out the header and tables from sizes given beforehand, so
 * the calls for records, texts and names must follow in file order and match those sizes.
 * SerializeJwcFile shows the order.
 */
#include "formats/jwc/jwc_file.h"

#include <climits>
#include <cmath>
#include <utility>

#include "util/byte_reader.h"
#include "util/byte_writer.h"
#include "util/file_operation.h"

namespace kelvoran {

namespace {

constexpr size_t kHeaderLines = 4;

std::array<ByteView, 4> HeaderLines(ByteView head) {
  std::array<ByteView, 4> lines;
  for (size_t i = 0; i < kHeaderLines; ++i) lines[i] = head.substr(i * kHeaderLineSize, kHeaderLineSize);
  return lines;
}

// Two-byte scales hold whole numbers; the low 16 bits of the nearest one are stored.
uint16_t ScaleWord(float scale, size_t group) {
  double r = RoundHalfEven(scale);
  if (!std::isfinite(r))
    throw OutputError("the scale of group " + std::to_string(group) + " is not a finite number");
  // Beyond 2^63 a single-precision value is a multiple of 2^40: its low 16 bits are 0.
  if (std::fabs(r) >= 9223372036854775808.0) return 0;
  // Goes through int64_t because converting a negative double straight to an unsigned type is
  // undefined. -1 is stored as FFFFh and 65537 as 1.
  return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(r)));
}

// Readers take the width of the group scales from byte 22 of the signature field, so a
// file whose flag and signature disagree would not read back as it was written.
void RequireScaleWidthMatchesSignature(const jwc::THeader& h) {
  bool announced = h.Signature.size() > kFloatScalesByte && h.Signature[kFloatScalesByte] == 'f';
  if (announced && !h.FloatScales)
    throw OutputError("the signature announces four-byte group scales (an \"f\" at byte 22), "
                      "but the drawing holds two-byte ones");
  if (!announced && h.FloatScales)
    throw OutputError("the drawing holds four-byte group scales, but the signature does not "
                      "announce them (an \"f\" at byte 22)");
}

void ReadTables(ByteReader& in, TJwcDocument& doc) {
  // Each table is stored column by column, so these loops cannot be merged, and WriteTables must
  // keep the same order and widths.
  for (TTenSlot2& row : doc.TenSlots) row.Raw1 = in.U32();
  for (TTenSlot2& row : doc.TenSlots) row.Raw2 = in.U32();
  for (TTenSlot2& row : doc.TenSlots) row.LayerByte = in.U8();
  for (TWordRow2& row : doc.WordTable) row.W1 = in.U16();
  for (TWordRow2& row : doc.WordTable) row.W2 = in.U16();
  for (TWordRow2& row : doc.WordTable) row.W3 = in.U16();
  for (TWordRow2& row : doc.WordTable) row.W4 = in.U16();
  // Sixteen scales take 64 or 32 bytes, so a wrong FloatScales would shift everything read after
  // them. The header must therefore be parsed first.
  for (TLayerGroup2& g : doc.Groups) g.Scale = doc.Header.FloatScales ? in.F32() : static_cast<float>(in.U16());
  for (TLayerGroup2& g : doc.Groups) g.Status1 = in.U8();
  for (TLayer2& l : doc.Layers) l.Status1 = in.U8();
  for (TLayerGroup2& g : doc.Groups) g.Status2 = in.U8();
  for (TLayer2& l : doc.Layers) l.Status2 = in.U8();
  for (TLayerGroup2& g : doc.Groups) g.WriteLayer = in.U8();
}

void WriteTables(ByteWriter& out, const TJwcDocument& doc) {
  for (const TTenSlot2& row : doc.TenSlots) out.U32(row.Raw1);
  for (const TTenSlot2& row : doc.TenSlots) out.U32(row.Raw2);
  for (const TTenSlot2& row : doc.TenSlots) out.U8(row.LayerByte);
  for (const TWordRow2& row : doc.WordTable) out.U16(row.W1);
  for (const TWordRow2& row : doc.WordTable) out.U16(row.W2);
  for (const TWordRow2& row : doc.WordTable) out.U16(row.W3);
  for (const TWordRow2& row : doc.WordTable) out.U16(row.W4);
  for (size_t g = 0; g < doc.Groups.size(); ++g) {
    if (doc.Header.FloatScales) {
      out.F32(doc.Groups[g].Scale);
    } else {
      out.U16(ScaleWord(doc.Groups[g].Scale, g));
    }
  }
  for (const TLayerGroup2& g : doc.Groups) out.U8(g.Status1);
  for (const TLayer2& l : doc.Layers) out.U8(l.Status1);
  for (const TLayerGroup2& g : doc.Groups) out.U8(g.Status2);
  for (const TLayer2& l : doc.Layers) out.U8(l.Status2);
  for (const TLayerGroup2& g : doc.Groups) out.U8(g.WriteLayer);
}

// The body in file order: the tables, the lines, arcs and text records, the text area,
// the points and the names. A text record addresses its string as segment:offset in the
// DOS program's memory, where the area starts at the header's text start.
void VisitJwcBody(ByteReader& in, TJwcDocument& head, DosRecordVisitor& v) {
  const jwc::THeader& h = head.Header;
  ReadTables(in, head);
  DosBodyLists lists{DosListOrder::PointsAfterTexts, h.SenCount(), h.EnkoCount(), h.TenCount(),
                     h.MojiCount(), static_cast<int64_t>(h.TextEnd()) - h.TextStart()};
  VisitDosLists(
      in, lists,
      [&](TMoji2& rec, uint16_t offset, uint16_t segment) {
        // Keeps the linear address in the record and returns its distance from the text start:
        // 6000h:0010h becomes 60010h, which is 16 bytes into an area that starts at 60000h.
        rec.TextAddress = segment * 16 + offset;
        return static_cast<int64_t>(rec.TextAddress) - h.TextStart();
      },
      v);
  // The names come last in the file, so a visitor sees the records while head still has its
  // cleared names.
  for (TLayer2& l : head.Layers) l.Name = ReadNameField(in, kLayerNameField);
  for (TLayerGroup2& g : head.Groups) g.Name = ReadNameField(in, kGroupNameField);
}

void WriteNames(ByteWriter& out, const TJwcDocument& doc) {
  for (size_t i = 0; i < doc.Layers.size(); ++i) {
    // Index 37 is layer 5 of group 2.
    WriteNameField(out, doc.Layers[i].Name, kLayerNameField, [i] {
      return "the name of layer " + std::to_string(i % 16) + " of group " + std::to_string(i / 16);
    });
  }
  for (size_t g = 0; g < doc.Groups.size(); ++g) {
    WriteNameField(out, doc.Groups[g].Name, kGroupNameField,
                   [g] { return "the name of group " + std::to_string(g); });
  }
}

}  // namespace

bool HasJwcSignature(ByteView head) { return head.starts_with(SignatureView(JwcSignature)); }

bool ParseJwcMemo(ByteView head, TJwcDocument& doc) {
  return RunFileOperation([&] {
    ClearJwcDocument(doc);
    // Too little data leaves doc as a cleared drawing, not with its earlier content.
    if (head.size() < kJwcMemoBytes) return false;
    ParseJwcHeader(HeaderLines(head), doc.Header);
    return true;
  });
}

bool VisitJwcFile(ByteView data, TJwcDocument& head, DosRecordVisitor& visitor, std::string* reason) {
  return RunFileOperation(
      [&] {
        ClearJwcDocument(head);
        ByteReader in(data);
        ParseJwcHeader(HeaderLines(in.ReadBytes(kJwcMemoBytes)), head.Header);
        VisitJwcBody(in, head, visitor);
        return true;
      },
      reason);
}

bool ParseJwcFile(ByteView data, TJwcDocument& doc, std::string* reason) {
  // doc is both the head and the store's target: header, tables and names are read straight into
  // it, the records pass through the store. A failure midway does not clear it again.
  DosRecordStore<TJwcDocument> store(doc);
  return VisitJwcFile(data, doc, store, reason);
}

JwcFileWriter::JwcFileWriter(ByteWriter& out, const TJwcDocument& head, const DosListSizes& sizes)
    : out_(out), head_(head) {
  RequireScaleWidthMatchesSignature(head.Header);
  // A copy, because head is the caller's: the counts and the text end come from sizes, whatever
  // the cells of head hold.
  jwc::THeader header = head.Header;
  header.SetSenCount(CountCell(sizes.Sen, "line"));
  header.SetEnkoCount(CountCell(sizes.Enko, "arc"));
  header.SetMojiCount(CountCell(sizes.Moji, "text"));
  header.SetTenCount(CountCell(sizes.Ten, "point"));
  int64_t start = header.TextStart();
  int64_t end = start + sizes.TextArea;
  if (end > INT32_MAX)
    throw OutputError("the texts need " + std::to_string(sizes.TextArea) +
                      " bytes, more than the text area can address");
  header.SetTextEnd(static_cast<int32_t>(end));
  // Every record is addressed on the segment of the text start; the header check has
  // made sure the last offset still fits in its word.
  segment_ = start / 16;
  position_ = start % 16;
  for (const ByteString& line : BuildJwcHeader(header)) out_.Bytes(line);
  WriteTables(out_, head);
}

void JwcFileWriter::Moji(const TMoji2& rec, size_t text_size, size_t index) {
  // Checked before the cast below, which would turn offset 10000h into 0, the start of the
  // segment.
  if (position_ > jwc::kMaxAddressWord)
    throw OutputError("text record " + std::to_string(index + 1) +
                      " would start beyond offset FFFF of the text segment");
  WriteMoji2(out_, rec, static_cast<uint16_t>(position_), static_cast<uint16_t>(segment_));
  // Each text takes one byte more than its size, so sizes 3 and 5 from offset 0 put the third text
  // at 10. The Text calls must come in the order of the Moji calls.
  position_ += static_cast<int64_t>(text_size) + 1;
}

void JwcFileWriter::Names() { WriteNames(out_, head_); }

bool SerializeJwcFile(const TJwcDocument& doc, ByteString& out, std::string* reason) {
  out.clear();
  bool ok = RunFileOperation(
      [&] {
        // Converted before the writer exists, because its constructor needs the size of the text
        // area; the same strings then supply each record's text size and the text bytes.
        std::vector<ByteString> texts = TextsForOutput(doc.MojiList);
        ByteWriter w(std::move(out));  // keeps the capacity the caller reserved
        JwcFileWriter file(w, doc, DosListSizesOf(doc, TextAreaSize(texts)));
        for (const TSen2& rec : doc.SenList) file.Sen(rec);
        for (size_t i = 0; i < doc.EnkoList.size(); ++i) file.Enko(doc.EnkoList[i], i);
        for (size_t i = 0; i < doc.MojiList.size(); ++i) file.Moji(doc.MojiList[i], texts[i].size(), i);
        for (const ByteString& text : texts) file.Text(text);
        for (const TTen2& rec : doc.TenList) file.Ten(rec);
        file.Names();
        out.swap(w.Buffer());
        return true;
      },
      reason);
  // After a failure out may be in a moved-from state; clearing gives the caller an empty string,
  // never a partial file.
  if (!ok) out.clear();
  return ok;
}

// The fresh value has FloatScales true and an empty Signature, so either a signature that
// announces four-byte scales or a false flag must be set before the drawing can be written.
void ClearJwcDocument(TJwcDocument& doc) { doc = TJwcDocument{}; }

}  // namespace kelvoran
