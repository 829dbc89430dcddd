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

void ReadJwcBody(ByteReader& in, TJwcDocument& doc) {
  const jwc::THeader& h = doc.Header;
  ReadTables(in, doc);

  doc.SenList.resize(ListSize(in, h.SenCount(), kSen2Size, "line"));
  for (TSen2& rec : doc.SenList) ReadSen2(in, rec);
  doc.EnkoList.resize(ListSize(in, h.EnkoCount(), kEnko2Size, "arc"));
  for (TEnko2& rec : doc.EnkoList) ReadEnko2(in, rec);
  doc.MojiList.resize(ListSize(in, h.MojiCount(), kMoji2Size, "text"));
  for (TMoji2& rec : doc.MojiList) {
    uint16_t offset, segment;
    ReadMoji2(in, rec, offset, segment);
    rec.TextAddress = segment * 16 + offset;
  }

  int64_t area_size = static_cast<int64_t>(h.TextEnd()) - h.TextStart();
  if (area_size > 0) {
    ByteView area = in.ReadBytes(static_cast<size_t>(area_size));
    for (size_t i = 0; i < doc.MojiList.size(); ++i) {
      TMoji2& rec = doc.MojiList[i];
      rec.Text = TextAt(area, static_cast<int64_t>(rec.TextAddress) - h.TextStart(), i);
    }
  }

  doc.TenList.resize(ListSize(in, h.TenCount(), kTen2Size, "point"));
  for (TTen2& rec : doc.TenList) ReadTen2(in, rec);
  for (TLayer2& l : doc.Layers) l.Name = ReadNameField(in, kLayerNameField);
  for (TLayerGroup2& g : doc.Groups) g.Name = ReadNameField(in, kGroupNameField);
}

void WriteNames(ByteWriter& out, const TJwcDocument& doc) {
  for (size_t i = 0; i < doc.Layers.size(); ++i) {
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
    if (head.size() < kJwcMemoBytes) return false;
    ParseJwcHeader(HeaderLines(head), doc.Header);
    return true;
  });
}

bool ParseJwcFile(ByteView data, TJwcDocument& doc, std::string* reason) {
  return RunFileOperation(
      [&] {
        ClearJwcDocument(doc);
        ByteReader in(data);
        ParseJwcHeader(HeaderLines(in.ReadBytes(kJwcMemoBytes)), doc.Header);
        ReadJwcBody(in, doc);
        return true;
      },
      reason);
}

bool SerializeJwcFile(const TJwcDocument& doc, ByteString& out, std::string* reason) {
  out.clear();
  bool ok = RunFileOperation(
      [&] {
        std::vector<ByteString> texts = TextsForOutput(doc.MojiList);
        int64_t area_size = TextAreaSize(texts);

        RequireScaleWidthMatchesSignature(doc.Header);
        jwc::THeader header = doc.Header;
        header.SetSenCount(CountCell(doc.SenList.size(), "line"));
        header.SetEnkoCount(CountCell(doc.EnkoList.size(), "arc"));
        header.SetMojiCount(CountCell(doc.MojiList.size(), "text"));
        header.SetTenCount(CountCell(doc.TenList.size(), "point"));
        int64_t start = header.TextStart();
        int64_t end = start + area_size;
        if (end > INT32_MAX)
          throw OutputError("the texts need " + std::to_string(area_size) +
                            " bytes, more than the text area can address");
        header.SetTextEnd(static_cast<int32_t>(end));

        ByteWriter w(std::move(out));  // keeps the capacity the caller reserved
        for (const ByteString& line : BuildJwcHeader(header)) w.Bytes(line);
        WriteTables(w, doc);
        for (const TSen2& rec : doc.SenList) WriteSen2(w, rec);
        for (size_t i = 0; i < doc.EnkoList.size(); ++i) WriteEnko2(w, doc.EnkoList[i], i);

        // Every record is addressed on the segment of the text start; the header check has
        // made sure the last offset still fits in its word.
        int64_t segment = start / 16;
        int64_t position = start % 16;
        for (size_t i = 0; i < doc.MojiList.size(); ++i) {
          if (position > 0xFFFF)
            throw OutputError("text record " + std::to_string(i + 1) +
                              " would start beyond offset FFFF of the text segment");
          WriteMoji2(w, doc.MojiList[i], static_cast<uint16_t>(position),
                     static_cast<uint16_t>(segment));
          position += static_cast<int64_t>(texts[i].size()) + 1;
        }
        if (area_size > 0) {
          for (const ByteString& text : texts) {
            w.Bytes(text);
            w.U8(0);
          }
        }

        for (const TTen2& rec : doc.TenList) WriteTen2(w, rec);
        WriteNames(w, doc);
        out.swap(w.Buffer());
        return true;
      },
      reason);
  if (!ok) out.clear();
  return ok;
}

void ClearJwcDocument(TJwcDocument& doc) { doc = TJwcDocument{}; }

}  // namespace kelvoran
