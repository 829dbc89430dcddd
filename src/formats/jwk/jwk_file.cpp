/*
 * Reads and writes a DOS symbol held in memory: two header lines, then lines, arcs, points, text
 * records and the text area. Reading hands records to a visitor as they come, and the storing read
 * is that same pass with a visitor that fills the document. Writing goes through JwkFileWriter,
 * which puts the header out first and so needs the counts and the text size in advance. Text
 * records precede their strings, so the writer keeps a running position to address strings not yet
 * written.
 */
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

// The views point into head and copy nothing, so they last only as long as its bytes. Both callers
// pass a head that holds the two lines in full.
std::array<ByteView, 2> HeaderLines(ByteView head) {
  return {head.substr(0, kHeaderLineSize), head.substr(kHeaderLineSize, kHeaderLineSize)};
}

// The body in file order: lines, arcs, points, text records and the text area. A text
// record addresses its string by its position in the area.
void VisitJwkBody(ByteReader& in, const jwk::THeader& h, DosRecordVisitor& v) {
  DosBodyLists lists{DosListOrder::PointsBeforeTexts, h.SenCount, h.EnkoCount, h.TenCount,
                     h.MojiCount, h.TextLength};
  // An area beyond one word's reach can only have been written with the high word of
  // each position in bytes 18 to 19; smaller areas take the low word alone.
  const bool wide = h.TextLength > kLowWordArea;
  VisitDosLists(
      in, lists,
      [&](TMoji2& rec, uint16_t low, uint16_t high) {
        int64_t pos = low;
        // With low 0x0010 and high 0x0001 a wide area gives 0x10010, that is 65552; a smaller one
        // gives 16.
        if (wide) pos += static_cast<int64_t>(high) << 16;
        // Two full words reach 4294967295, past what an int32_t holds, so the stored address is
        // capped while the returned position stays whole.
        rec.TextAddress = static_cast<int32_t>(std::min<int64_t>(pos, INT32_MAX));
        return pos;
      },
      v);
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
  // Points sit in cell 2 and texts in cell 3; swapping them would read the body with the wrong
  // list lengths.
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

bool VisitJwkFile(ByteView data, jwk::THeader& header, DosRecordVisitor& visitor, std::string* reason) {
  return RunFileOperation(
      [&] {
        header = jwk::THeader{};
        ByteReader in(data);
        ParseJwkHeader(HeaderLines(in.ReadBytes(kJwkMemoBytes)), header);
        VisitJwkBody(in, header, visitor);
        return true;
      },
      reason);
}

bool ParseJwkFile(ByteView data, TJwkDocument& doc, std::string* reason) {
  // VisitJwkFile resets only the header, so the lists have to be emptied here.
  ClearJwkDocument(doc);
  DosRecordStore<TJwkDocument> store(doc);
  return VisitJwkFile(data, doc.Header, store, reason);
}

JwkFileWriter::JwkFileWriter(ByteWriter& out, const jwk::THeader& head, const DosListSizes& sizes)
    : out_(out) {
  if (sizes.TextArea > INT32_MAX)
    throw OutputError("the texts need " + std::to_string(sizes.TextArea) +
                      " bytes, more than the header's text length can hold");
  // A copy, so that the caller's header keeps its own counts; the fields not replaced below go out
  // as head has them.
  jwk::THeader header = head;
  header.SenCount = CountCell(sizes.Sen, "line");
  header.EnkoCount = CountCell(sizes.Enko, "arc");
  header.TenCount = CountCell(sizes.Ten, "point");
  header.MojiCount = CountCell(sizes.Moji, "text");
  header.TextLength = static_cast<int32_t>(sizes.TextArea);
  for (const ByteString& line : BuildJwkHeader(header)) out_.Bytes(line);
}

void JwkFileWriter::Moji(const TMoji2& rec, size_t text_size) {
  WriteMoji2(out_, rec, static_cast<uint16_t>(position_ & 0xFFFF), static_cast<uint16_t>(position_ >> 16));
  // The extra byte is the zero that Text puts after each string: strings of 3 and 5 bytes start at
  // 0 and 4. The strings must therefore follow in the order of their records and with the same
  // lengths.
  position_ += static_cast<int64_t>(text_size) + 1;
}

bool SerializeJwkFile(const TJwkDocument& doc, ByteString& out, std::string* reason) {
  out.clear();
  bool ok = RunFileOperation(
      [&] {
        // Prepared once, so that the area size, the record addresses and the bytes written all
        // come from the same strings.
        std::vector<ByteString> texts = TextsForOutput(doc.MojiList);
        ByteWriter w(std::move(out));  // keeps the capacity the caller reserved
        JwkFileWriter file(w, doc.Header, DosListSizesOf(doc, TextAreaSize(texts)));
        for (const TSen2& rec : doc.SenList) file.Sen(rec);
        for (size_t i = 0; i < doc.EnkoList.size(); ++i) file.Enko(doc.EnkoList[i], i);
        for (const TTen2& rec : doc.TenList) file.Ten(rec);
        for (size_t i = 0; i < doc.MojiList.size(); ++i) file.Moji(doc.MojiList[i], texts[i].size());
        for (const ByteString& text : texts) file.Text(text);
        out.swap(w.Buffer());
        return true;
      },
      reason);
  if (!ok) out.clear();
  return ok;
}

void ClearJwkDocument(TJwkDocument& doc) { doc = TJwkDocument{}; }

}  // namespace kelvoran
