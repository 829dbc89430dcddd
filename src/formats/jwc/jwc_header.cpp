#include "formats/jwc/jwc_header.h"

#include <cctype>
#include <charconv>
#include <span>
#include <string>

#include "util/byte_writer.h"
#include "util/text.h"

namespace kelvoran {

namespace {

// The text area is addressed as segment:offset, each four hexadecimal digits at fixed
// character positions of the piece ("6000:0000").
int32_t ParseHexAddress(ByteView piece) {
  ByteView text = piece.substr(0, piece.find('\0'));
  auto digits = [&](size_t pos) {
    // The $ marks the digits as hexadecimal for StrToIntOrZero. A piece that ends before pos
    // leaves the $ alone, which reads 0.
    ByteString hex("$");
    if (pos < text.size()) hex.append(text.substr(pos, 4));
    return StrToIntOrZero(hex);
  };
  // The second group starts at 5 because position 4 holds the colon. 6000:0010 gives 0x60000 +
  // 0x10 = 0x60010.
  return digits(0) * 16 + digits(5);
}

// Keeps only the low 16 bits, filling from the last digit, so the range must be checked before the
// call; 0x1A becomes 001A.
ByteString Hex4(int64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  ByteString out(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 0xF];
  return out;
}

int64_t AddressCell(const TCell& cell, const char* what) {
  const int32_t* v = std::get_if<int32_t>(&cell);
  if (!v) throw OutputError(std::string(what) + " of the text area holds a floating-point number");
  return *v;
}

// A linear address as a failure reason gives it, in hexadecimal like the header itself.
std::string AddressText(int64_t address) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, address < 0 ? -address : address, 16);
  std::string text(digits, end);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return (address < 0 ? "-0x" : "0x") + text;
}

}  // namespace

void ParseJwcHeader(const std::array<ByteView, 4>& lines, jwc::THeader& header) {
  ParseHeaderLine1(lines[0], header.Signature, header.Memo1, header.Memo2);
  header.FloatScales = lines[0].size() > kFloatScalesByte && lines[0][kFloatScalesByte] == 'f';

  std::vector<ByteString> pieces = SplitHeaderLine(lines[1], jwc::H2Cells);
  for (size_t i = 0; i < jwc::H2Cells; ++i) header.H2[i] = ParseCell(pieces[i], jwc::H2Types[i]);
  // A missing or malformed cell reads 0 as well, so it too ends up with the default.
  if (CellI32(header.H2[jwc::THeader::DefaultedCell]) == 0)
    header.H2[jwc::THeader::DefaultedCell] = jwc::THeader::DefaultedCellValue;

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
  lines[1] = BuildCellLine(2, "", header.H2, jwc::H2Types, false);
  lines[2] = BuildCellLine(3, "", header.H3, jwc::H3Types, true);

  // Both addresses are given on the segment of the text start, as the DOS program's
  // pointers into one text buffer were.
  int64_t start = AddressCell(header.H4[jwc::THeader::TextStartCell], "start");
  int64_t end = AddressCell(header.H4[jwc::THeader::TextEndCell], "end");
  if (start < 0 || start / 16 > jwc::kMaxAddressWord)
    throw OutputError("the text area starts at " + AddressText(start) +
                      ", outside segments 0000 to FFFF");
  int64_t segment = start / 16;
  // Counted from the segment, not from the start: a start of 0x60008 and an end of 0x60108 give
  // offsets 8 and 0x108, so the line begins 6000:0008,6000:0108.
  int64_t end_offset = end - segment * 16;
  ByteString from = Hex4(segment) + ":" + Hex4(start % 16);
  if (end_offset < 0)
    throw OutputError("the text area from " + from + " ends at " + AddressText(end) +
                      ", below its segment");
  if (end_offset > jwc::kMaxAddressWord)
    throw OutputError("the text area of " + std::to_string(end - start) + " bytes from " + from +
                      " runs past offset FFFF of its segment");
  ByteString prefix = Hex4(segment) + ":" + Hex4(start % 16) + "," + Hex4(segment) + ":" +
                      Hex4(end_offset) + ",";
  // The prefix already carries both addresses, so the cells begin after them.
  lines[3] = BuildCellLine(4, prefix, header.H4, jwc::H4Types, true, jwc::THeader::TextEndCell + 1);
  return lines;
}

}  // namespace kelvoran
