#include "formats/jwc/jwc_file.h"

#include <climits>
#include <cmath>
#include <exception>
#include <utility>

#include "util/byte_reader.h"
#include "util/byte_writer.h"
#include "util/file_io.h"
#include "util/file_operation.h"

namespace kelvoran {

namespace {

constexpr size_t kHeaderLines = 4;
constexpr size_t kMemoBytes = kHeaderLines * kHeaderLineSize;

std::array<ByteView, 4> HeaderLines(ByteView head) {
  std::array<ByteView, 4> lines;
  for (size_t i = 0; i < kHeaderLines; ++i) lines[i] = head.substr(i * kHeaderLineSize, kHeaderLineSize);
  return lines;
}

size_t ListSize(ByteReader& in, int32_t count, size_t record_size) {
  if (count < 0) throw InputError("negative record count");
  in.RequireRoomFor(static_cast<uint64_t>(count), record_size);
  return static_cast<size_t>(count);
}

int32_t CountCell(size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) throw OutputError("too many records");
  return static_cast<int32_t>(size);
}

// Two-byte scales hold whole numbers; the low 16 bits of the nearest one are stored.
uint16_t ScaleWord(float scale) {
  double r = RoundHalfEven(scale);
  if (!std::isfinite(r)) throw OutputError("group scale is not a finite number");
  // Beyond 2^63 a single-precision value is a multiple of 2^40: its low 16 bits are 0.
  if (std::fabs(r) >= 9223372036854775808.0) return 0;
  return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(r)));
}

// Readers take the width of the group scales from byte 22 of the signature field, so a
// file whose flag and signature disagree would not read back as it was written.
void RequireScaleWidthMatchesSignature(const jwc::THeader& h) {
  bool announced = h.Signature.size() > kFloatScalesByte && h.Signature[kFloatScalesByte] == 'f';
  if (announced != h.FloatScales) throw OutputError("scale width disagrees with the signature");
}

void ReadTables(ByteReader& in, TJwcDocument& doc) {
  for (TTenSlot2& row : doc.TenSlots) row.Raw1 = in.U32();
  for (TTenSlot2& row : doc.TenSlots) row.Raw2 = in.U32();
  for (TTenSlot2& row : doc.TenSlots) row.LayerByte = in.U8();
  for (TWordRow2& row : doc.WordTable) row.W1 = in.U16();
  for (TWordRow2& row : doc.WordTable) row.W2 = in.U16();
  for (TWordRow2& row : doc.WordTable) row.W3 = in.U16();
  for (TWordRow2& row : doc.WordTable) row.W4 = in.U16();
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
  for (const TLayerGroup2& g : doc.Groups) {
    if (doc.Header.FloatScales) {
      out.F32(g.Scale);
    } else {
      out.U16(ScaleWord(g.Scale));
    }
  }
  for (const TLayerGroup2& g : doc.Groups) out.U8(g.Status1);
  for (const TLayer2& l : doc.Layers) out.U8(l.Status1);
  for (const TLayerGroup2& g : doc.Groups) out.U8(g.Status2);
  for (const TLayer2& l : doc.Layers) out.U8(l.Status2);
  for (const TLayerGroup2& g : doc.Groups) out.U8(g.WriteLayer);
}

void ReadJwcBody(ByteReader& in, TJwcDocument& doc) {
  const jwc::THeader& h = doc.Header;
  ReadTables(in, doc);

  doc.SenList.resize(ListSize(in, h.SenCount(), kSen2Size));
  for (TSen2& rec : doc.SenList) ReadSen2(in, rec);
  doc.EnkoList.resize(ListSize(in, h.EnkoCount(), kEnko2Size));
  for (TEnko2& rec : doc.EnkoList) ReadEnko2(in, rec);
  doc.MojiList.resize(ListSize(in, h.MojiCount(), kMoji2Size));
  for (TMoji2& rec : doc.MojiList) {
    uint16_t offset, segment;
    ReadMoji2(in, rec, offset, segment);
    rec.TextAddress = segment * 16 + offset;
  }

  int64_t area_size = static_cast<int64_t>(h.TextEnd()) - h.TextStart();
  if (area_size > 0) {
    ByteView area = in.ReadBytes(static_cast<size_t>(area_size));
    for (TMoji2& rec : doc.MojiList)
      rec.Text = TextAt(area, static_cast<int64_t>(rec.TextAddress) - h.TextStart());
  }

  doc.TenList.resize(ListSize(in, h.TenCount(), kTen2Size));
  for (TTen2& rec : doc.TenList) ReadTen2(in, rec);
  for (TLayer2& l : doc.Layers) l.Name = ReadNameField(in, kLayerNameField);
  for (TLayerGroup2& g : doc.Groups) g.Name = ReadNameField(in, kGroupNameField);
}

}  // namespace

bool IsJwcFile(const std::string& path) { return FileStartsWith(path, SignatureView(JwcSignature)); }

bool ParseJwcMemo(ByteView head, TJwcDocument& doc) {
  try {
    ClearJwcDocument(doc);
    if (head.size() < kMemoBytes) return false;
    ParseJwcHeader(HeaderLines(head), doc.Header);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadJwcMemo(const std::string& path, TJwcDocument& doc) {
  return ReadFileWith(path, kMemoBytes, doc, ClearJwcDocument, ParseJwcMemo);
}

bool ParseJwcFile(ByteView data, TJwcDocument& doc) {
  try {
    ClearJwcDocument(doc);
    ByteReader in(data);
    ParseJwcHeader(HeaderLines(in.ReadBytes(kMemoBytes)), doc.Header);
    ReadJwcBody(in, doc);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadJwcFile(const std::string& path, TJwcDocument& doc) {
  return ReadFileWith(path, kWholeFile, doc, ClearJwcDocument, ParseJwcFile);
}

bool SerializeJwcFile(TJwcDocument& doc, ByteString& out) {
  out.clear();
  try {
    std::vector<ByteString> texts = TextsForOutput(doc.MojiList);
    int64_t area_size = TextAreaSize(texts);

    RequireScaleWidthMatchesSignature(doc.Header);
    jwc::THeader header = doc.Header;
    header.SetSenCount(CountCell(doc.SenList.size()));
    header.SetEnkoCount(CountCell(doc.EnkoList.size()));
    header.SetMojiCount(CountCell(doc.MojiList.size()));
    header.SetTenCount(CountCell(doc.TenList.size()));
    int64_t start = header.TextStart();
    int64_t end = start + area_size;
    if (end > INT32_MAX) throw OutputError("text area too large");
    header.SetTextEnd(static_cast<int32_t>(end));

    ByteWriter w(std::move(out));  // keeps the capacity the caller reserved
    for (const ByteString& line : BuildJwcHeader(header)) w.Bytes(line);
    WriteTables(w, doc);
    for (const TSen2& rec : doc.SenList) WriteSen2(w, rec);
    for (const TEnko2& rec : doc.EnkoList) WriteEnko2(w, rec);

    // Every record is addressed on the segment of the text start; the header check has
    // made sure the last offset still fits in its word.
    int64_t segment = start / 16;
    int64_t position = start % 16;
    for (size_t i = 0; i < doc.MojiList.size(); ++i) {
      if (position > 0xFFFF) throw OutputError("text position beyond its 16-bit word");
      WriteMoji2(w, doc.MojiList[i], static_cast<uint16_t>(position), static_cast<uint16_t>(segment));
      position += static_cast<int64_t>(texts[i].size()) + 1;
    }
    if (area_size > 0) {
      for (const ByteString& text : texts) {
        w.Bytes(text);
        w.U8(0);
      }
    }

    for (const TTen2& rec : doc.TenList) WriteTen2(w, rec);
    for (const TLayer2& l : doc.Layers) WriteNameField(w, l.Name, kLayerNameField);
    for (const TLayerGroup2& g : doc.Groups) WriteNameField(w, g.Name, kGroupNameField);

    doc.Header.SetTextEnd(static_cast<int32_t>(end));
    AdoptOutputTexts(doc.MojiList, texts);
    out.swap(w.Buffer());
    return true;
  } catch (const std::exception&) {
    out.clear();
    return false;
  }
}

bool WriteJwcFile(const std::string& path, TJwcDocument& doc) {
  ByteString data;
  if (!SerializeJwcFile(doc, data)) return false;
  return WriteWholeFile(path, data);
}

void ClearJwcDocument(TJwcDocument& doc) { doc = TJwcDocument{}; }

}  // namespace kelvoran
