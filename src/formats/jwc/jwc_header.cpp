#include "formats/jwc/jwc_header.h"

#include <span>

#include "util/byte_writer.h"
#include "util/text.h"

namespace kelvoran {

namespace {

constexpr size_t kZeroMeansDefaultCell = 30;
constexpr int32_t kZeroCellDefault = 518;
constexpr int64_t kMaxHexWord = 0xFFFF;

// The text area is addressed as segment:offset, each four hexadecimal digits at fixed
// character positions of the piece ("6000:0000").
int32_t ParseHexAddress(ByteView piece) {
  ByteView text = piece.substr(0, piece.find('\0'));
  auto digits = [&](size_t pos) {
    ByteString hex("$");
    if (pos < text.size()) hex.append(text.substr(pos, 4));
    return StrToIntOrZero(hex);
  };
  return digits(0) * 16 + digits(5);
}

ByteString Hex4(int64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  ByteString out(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 0xF];
  return out;
}

int64_t AddressCell(const TCell& cell) {
  const int32_t* v = std::get_if<int32_t>(&cell);
  if (!v) throw OutputError("text-area address cell holds a floating-point value");
  return *v;
}

}  // namespace

void ParseJwcHeader(const std::array<ByteView, 4>& lines, jwc::THeader& header) {
  ParseHeaderLine1(lines[0], header.Signature, header.Memo1, header.Memo2);
  header.FloatScales = lines[0].size() > kFloatScalesByte && lines[0][kFloatScalesByte] == 'f';

  std::vector<ByteString> pieces = SplitHeaderLine(lines[1], jwc::H2Cells);
  for (size_t i = 0; i < jwc::H2Cells; ++i) header.H2[i] = ParseCell(pieces[i], jwc::H2Types[i]);
  if (CellI32(header.H2[kZeroMeansDefaultCell]) == 0) header.H2[kZeroMeansDefaultCell] = kZeroCellDefault;

  pieces = SplitHeaderLine(lines[2], jwc::H3Cells);
  for (size_t i = 0; i < jwc::H3Cells; ++i) header.H3[i] = ParseCell(pieces[i], jwc::H3Types[i]);

  pieces = SplitHeaderLine(lines[3], jwc::H4Cells);
  header.SetTextStart(ParseHexAddress(pieces[0]));
  header.SetTextEnd(ParseHexAddress(pieces[1]));
  for (size_t i = 2; i < jwc::H4Cells; ++i) header.H4[i] = ParseCell(pieces[i], jwc::H4Types[i]);
}

TJwcHeaderLines BuildJwcHeader(const jwc::THeader& header) {
  TJwcHeaderLines lines;
  lines[0] = BuildHeaderLine1(header.Signature, header.Memo1, header.Memo2);
  lines[1] = BuildCellLine("", header.H2, jwc::H2Types, false);
  lines[2] = BuildCellLine("", header.H3, jwc::H3Types, true);

  // Both addresses are given on the segment of the text start, as the DOS program's
  // pointers into one text buffer were.
  int64_t start = AddressCell(header.H4[jwc::THeader::TextStartCell]);
  int64_t end = AddressCell(header.H4[jwc::THeader::TextEndCell]);
  if (start < 0) throw OutputError("negative text-area address");
  int64_t segment = start / 16;
  int64_t end_offset = end - segment * 16;
  if (segment > kMaxHexWord || end_offset < 0 || end_offset > kMaxHexWord)
    throw OutputError("text-area address beyond four hexadecimal digits");
  ByteString prefix = Hex4(segment) + ":" + Hex4(start % 16) + "," + Hex4(segment) + ":" +
                      Hex4(end_offset) + ",";
  lines[3] = BuildCellLine(prefix, std::span(header.H4).subspan(2),
                           std::span(jwc::H4Types).subspan(2), true);
  return lines;
}

}  // namespace kelvoran
