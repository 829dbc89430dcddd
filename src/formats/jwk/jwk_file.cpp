#include "formats/jwk/jwk_file.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "util/byte_reader.h"
#include "util/byte_writer.h"
#include "util/file_operation.h"

namespace kelvoran {

namespace {

// A text area this small is addressed by the low word alone; the high word of such files
// is not to be trusted.
constexpr int64_t kLowWordArea = 0xFFFF;

std::array<ByteView, 2> HeaderLines(ByteView head) {
  return {head.substr(0, kHeaderLineSize), head.substr(kHeaderLineSize, kHeaderLineSize)};
}

void ReadJwkBody(ByteReader& in, TJwkDocument& doc) {
  const jwk::THeader& h = doc.Header;
  doc.SenList.resize(ListSize(in, h.SenCount, kSen2Size, "line"));
  for (TSen2& rec : doc.SenList) ReadSen2(in, rec);
  doc.EnkoList.resize(ListSize(in, h.EnkoCount, kEnko2Size, "arc"));
  for (TEnko2& rec : doc.EnkoList) ReadEnko2(in, rec);
  doc.TenList.resize(ListSize(in, h.TenCount, kTen2Size, "point"));
  for (TTen2& rec : doc.TenList) ReadTen2(in, rec);

  doc.MojiList.resize(ListSize(in, h.MojiCount, kMoji2Size, "text"));
  std::vector<uint16_t> high_words(doc.MojiList.size());
  for (size_t i = 0; i < doc.MojiList.size(); ++i) {
    uint16_t low;
    ReadMoji2(in, doc.MojiList[i], low, high_words[i]);
    doc.MojiList[i].TextAddress = low;
  }

  if (h.TextLength > 0) {
    ByteView area = in.ReadBytes(static_cast<size_t>(h.TextLength));
    // An area beyond one word's reach can only have been written with the high word of
    // each position in bytes 18 to 19; smaller areas take the low word alone.
    bool wide = h.TextLength > kLowWordArea;
    for (size_t i = 0; i < doc.MojiList.size(); ++i) {
      TMoji2& rec = doc.MojiList[i];
      int64_t pos = rec.TextAddress;
      if (wide) pos += static_cast<int64_t>(high_words[i]) << 16;
      rec.TextAddress = static_cast<int32_t>(std::min<int64_t>(pos, INT32_MAX));
      rec.Text = TextAt(area, pos, i);
    }
  }
}

}  // namespace

bool HasJwkSignature(ByteView head) { return head.starts_with(SignatureView(JwkSignature)); }

void ParseJwkHeader(const std::array<ByteView, 2>& lines, jwk::THeader& header) {
  ParseHeaderLine1(lines[0], header.Signature, header.Memo1, header.Memo2);
  std::vector<ByteString> pieces = SplitHeaderLine(lines[1], jwk::H2Cells);
  std::array<TCell, jwk::H2Cells> c;
  for (size_t i = 0; i < jwk::H2Cells; ++i) c[i] = ParseCell(pieces[i], jwk::H2Types[i]);
  header.SenCount = CellI32(c[0]);
  header.EnkoCount = CellI32(c[1]);
  header.TenCount = CellI32(c[2]);
  header.MojiCount = CellI32(c[3]);
  header.H2_4 = CellF32(c[4]);
  header.H2_5 = CellF32(c[5]);
  header.H2_6 = CellF32(c[6]);
  header.TextLength = CellI32(c[7]);
  header.H2_8 = CellF32(c[8]);
}

TJwkHeaderLines BuildJwkHeader(const jwk::THeader& h) {
  const std::array<TCell, jwk::H2Cells> cells = {
      h.SenCount, h.EnkoCount, h.TenCount, h.MojiCount, h.H2_4,
      h.H2_5,     h.H2_6,      h.TextLength, h.H2_8,
  };
  return {BuildHeaderLine1(h.Signature, h.Memo1, h.Memo2),
          BuildCellLine(2, "", cells, jwk::H2Types, false)};
}

bool ParseJwkMemo(ByteView head, TJwkDocument& doc) {
  return RunFileOperation([&] {
    ClearJwkDocument(doc);
    if (head.size() < kJwkMemoBytes) return false;
    ParseJwkHeader(HeaderLines(head), doc.Header);
    return true;
  });
}

bool ParseJwkFile(ByteView data, TJwkDocument& doc, std::string* reason) {
  return RunFileOperation(
      [&] {
        ClearJwkDocument(doc);
        ByteReader in(data);
        ParseJwkHeader(HeaderLines(in.ReadBytes(kJwkMemoBytes)), doc.Header);
        ReadJwkBody(in, doc);
        return true;
      },
      reason);
}

bool SerializeJwkFile(const TJwkDocument& doc, ByteString& out, std::string* reason) {
  out.clear();
  bool ok = RunFileOperation(
      [&] {
        std::vector<ByteString> texts = TextsForOutput(doc.MojiList);
        int64_t area_size = TextAreaSize(texts);
        if (area_size > INT32_MAX)
          throw OutputError("the texts need " + std::to_string(area_size) +
                            " bytes, more than the header's text length can hold");

        jwk::THeader header = doc.Header;
        header.SenCount = CountCell(doc.SenList.size(), "line");
        header.EnkoCount = CountCell(doc.EnkoList.size(), "arc");
        header.TenCount = CountCell(doc.TenList.size(), "point");
        header.MojiCount = CountCell(doc.MojiList.size(), "text");
        header.TextLength = static_cast<int32_t>(area_size);

        ByteWriter w(std::move(out));  // keeps the capacity the caller reserved
        for (const ByteString& line : BuildJwkHeader(header)) w.Bytes(line);
        for (const TSen2& rec : doc.SenList) WriteSen2(w, rec);
        for (size_t i = 0; i < doc.EnkoList.size(); ++i) WriteEnko2(w, doc.EnkoList[i], i);
        for (const TTen2& rec : doc.TenList) WriteTen2(w, rec);
        int64_t position = 0;
        for (size_t i = 0; i < doc.MojiList.size(); ++i) {
          WriteMoji2(w, doc.MojiList[i], static_cast<uint16_t>(position & 0xFFFF),
                     static_cast<uint16_t>(position >> 16));
          position += static_cast<int64_t>(texts[i].size()) + 1;
        }
        if (area_size > 0) {
          for (const ByteString& text : texts) {
            w.Bytes(text);
            w.U8(0);
          }
        }
        out.swap(w.Buffer());
        return true;
      },
      reason);
  if (!ok) out.clear();
  return ok;
}

void ClearJwkDocument(TJwkDocument& doc) { doc = TJwkDocument{}; }

}  // namespace kelvoran
