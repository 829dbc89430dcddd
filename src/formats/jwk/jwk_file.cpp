#include "formats/jwk/jwk_file.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

#include "util/byte_reader.h"
#include "util/byte_writer.h"
#include "util/file_io.h"
#include "util/file_operation.h"

namespace kelvoran {

namespace {

constexpr size_t kHeaderBytes = 2 * kHeaderLineSize;
// A text area this small is addressed by the low word alone; the high word of such files
// is not to be trusted.
constexpr int64_t kLowWordArea = 0xFFFF;

std::array<ByteView, 2> HeaderLines(ByteView head) {
  return {head.substr(0, kHeaderLineSize), head.substr(kHeaderLineSize, kHeaderLineSize)};
}

size_t ListSize(ByteReader& in, int32_t count, size_t record_size) {
  if (count < 0) throw InputError("negative record count");
  in.RequireRoomFor(static_cast<uint64_t>(count), record_size);
  return static_cast<size_t>(count);
}

int32_t CountField(size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) throw OutputError("too many records");
  return static_cast<int32_t>(size);
}

void ReadJwkBody(ByteReader& in, TJwkDocument& doc) {
  const jwk::THeader& h = doc.Header;
  doc.SenList.resize(ListSize(in, h.SenCount, kSen2Size));
  for (TSen2& rec : doc.SenList) ReadSen2(in, rec);
  doc.EnkoList.resize(ListSize(in, h.EnkoCount, kEnko2Size));
  for (TEnko2& rec : doc.EnkoList) ReadEnko2(in, rec);
  doc.TenList.resize(ListSize(in, h.TenCount, kTen2Size));
  for (TTen2& rec : doc.TenList) ReadTen2(in, rec);

  doc.MojiList.resize(ListSize(in, h.MojiCount, kMoji2Size));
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
      rec.Text = TextAt(area, pos);
    }
  }
}

}  // namespace

bool IsJwkFile(const std::string& path) { return FileStartsWith(path, SignatureView(JwkSignature)); }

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
          BuildCellLine("", cells, jwk::H2Types, false)};
}

bool ParseJwkMemo(ByteView head, TJwkDocument& doc) {
  try {
    ClearJwkDocument(doc);
    if (head.size() < kHeaderBytes) return false;
    ParseJwkHeader(HeaderLines(head), doc.Header);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadJwkMemo(const std::string& path, TJwkDocument& doc) {
  return ReadFileWith(path, kHeaderBytes, doc, ClearJwkDocument, ParseJwkMemo);
}

bool ParseJwkFile(ByteView data, TJwkDocument& doc) {
  try {
    ClearJwkDocument(doc);
    ByteReader in(data);
    ParseJwkHeader(HeaderLines(in.ReadBytes(kHeaderBytes)), doc.Header);
    ReadJwkBody(in, doc);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadJwkFile(const std::string& path, TJwkDocument& doc) {
  return ReadFileWith(path, kWholeFile, doc, ClearJwkDocument, ParseJwkFile);
}

bool SerializeJwkFile(TJwkDocument& doc, ByteString& out) {
  out.clear();
  try {
    std::vector<ByteString> texts = TextsForOutput(doc.MojiList);
    int64_t area_size = TextAreaSize(texts);
    if (area_size > INT32_MAX) throw OutputError("text area too large");

    jwk::THeader header = doc.Header;
    header.SenCount = CountField(doc.SenList.size());
    header.EnkoCount = CountField(doc.EnkoList.size());
    header.TenCount = CountField(doc.TenList.size());
    header.MojiCount = CountField(doc.MojiList.size());
    header.TextLength = static_cast<int32_t>(area_size);

    ByteWriter w(std::move(out));  // keeps the capacity the caller reserved
    for (const ByteString& line : BuildJwkHeader(header)) w.Bytes(line);
    for (const TSen2& rec : doc.SenList) WriteSen2(w, rec);
    for (const TEnko2& rec : doc.EnkoList) WriteEnko2(w, rec);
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

    doc.Header.TextLength = header.TextLength;
    AdoptOutputTexts(doc.MojiList, texts);
    out.swap(w.Buffer());
    return true;
  } catch (const std::exception&) {
    out.clear();
    return false;
  }
}

bool WriteJwkFile(const std::string& path, TJwkDocument& doc) {
  ByteString data;
  if (!SerializeJwkFile(doc, data)) return false;
  return WriteWholeFile(path, data);
}

void ClearJwkDocument(TJwkDocument& doc) { doc = TJwkDocument{}; }

}  // namespace kelvoran
