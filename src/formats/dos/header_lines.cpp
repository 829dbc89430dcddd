/*
 * Turns the typed cells of DOS header lines into fixed-width text and back. For reading,
 * SplitHeaderLine cuts a line at its commas and ParseCell converts a piece by its type, so missing
 * pieces end up as zero instead of an error. For writing, BuildCellLine and BuildHeaderLine1
 * gather the content and both hand it to FinishHeaderLine, which checks the length and pads.
 * Writing is strict where reading is lenient: it throws OutputError rather than cut a line short.
 */
#include "formats/dos/header_lines.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "util/byte_writer.h"
#include "util/text.h"

namespace kelvoran {

namespace {

constexpr size_t kSignatureField = 40;
constexpr size_t kMemoField = 32;

ByteView Field(ByteView line, size_t pos, size_t size) {
  if (pos >= line.size()) return {};
  return line.substr(pos, size);
}

ByteView UpToZero(ByteView text) {
  size_t zero = text.find('\0');
  return zero == ByteView::npos ? text : text.substr(0, zero);
}

void AppendZeroFilled(ByteString& line, ByteView text, size_t width, const char* what) {
  // Must come before the padding below: width - text.size() is unsigned and would wrap to a huge
  // count for a longer text.
  if (text.size() > width)
    throw OutputError(std::string(what) + " has " + std::to_string(text.size()) +
                      " bytes, more than its " + std::to_string(width) + "-byte field");
  line.append(text);
  line.append(width - text.size(), '\0');
}

// Cells are counted from 1 in failure reasons, as a user counts the values of a line.
std::string CellName(int line, size_t index) {
  return "value " + std::to_string(index + 1) + " of header line " + std::to_string(line);
}

ByteString JoinCells(int line, ByteView prefix, std::span<const TCell> cells,
                     std::span<const CellType> types, bool comma_after_last, size_t first_cell,
                     bool shortest) {
  ByteString content(prefix);
  // Relies on BuildCellLine having checked that types is as long as cells. Skipped cells still
  // count in i, so types and the numbers in failure reasons stay those of the whole line.
  for (size_t i = first_cell; i < cells.size(); ++i) {
    if (types[i] == CellType::I32) {
      const int32_t* v = std::get_if<int32_t>(&cells[i]);
      if (!v)
        throw OutputError(CellName(line, i) + " holds a floating-point number where an integer belongs");
      content += FormatI32Cell(*v);
    } else {
      const float* v = std::get_if<float>(&cells[i]);
      if (!v)
        throw OutputError(CellName(line, i) + " holds an integer where a floating-point number belongs");
      if (!std::isfinite(*v)) throw OutputError(CellName(line, i) + " is not a finite number");
      content += shortest ? FormatF32CellShortest(*v) : FormatF32Cell(*v);
    }
    if (i + 1 < cells.size() || comma_after_last) content.push_back(',');
  }
  // Ends the last number: ParseCell cuts at this byte, without which the padding and line feed
  // would belong to the last piece. It counts towards the 199 bytes of content.
  content.push_back('\0');
  return content;
}

}  // namespace

int32_t CellI32(const TCell& cell) {
  const int32_t* v = std::get_if<int32_t>(&cell);
  return v ? *v : 0;
}

float CellF32(const TCell& cell) {
  const float* v = std::get_if<float>(&cell);
  return v ? *v : 0.0f;
}

TCell ZeroCell(CellType type) { return type == CellType::I32 ? TCell(int32_t{0}) : TCell(0.0f); }

std::vector<ByteString> SplitHeaderLine(ByteView line, size_t n) {
  std::vector<ByteString> pieces(n, ByteString("0"));
  ByteView rest = line;
  for (size_t j = 0; j < n; ++j) {
    size_t comma = rest.find(',');
    if (comma == ByteView::npos) {
      pieces[j] = ByteString(rest);
      break;
    }
    pieces[j] = ByteString(rest.substr(0, comma));
    rest = rest.substr(comma + 1);
    // A line that ends in a comma leaves the next piece at "0", while an empty piece in the middle
    // stays empty: "5,,7" gives "5", "" and "7".
    if (rest.empty()) break;
  }
  return pieces;
}

TCell ParseCell(ByteView piece, CellType type) {
  ByteView text = UpToZero(piece);
  if (type == CellType::I32) return StrToIntOrZero(text);
  return StrToFloatOrZero(text);
}

ByteString FormatI32Cell(int32_t value) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ByteString(buf, end);
}

ByteString FormatF32Cell(float value, int digits) {
  if (!std::isfinite(value)) throw OutputError("header cell is not a finite number");
  if (value == 0.0f) return "0";
  // The value is widened exactly, rounded once to the requested significant digits in
  // scientific form, and laid out from those digits and the decimal exponent.
  char buf[64];
  double magnitude = std::fabs(static_cast<double>(value));
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                                 digits - 1);
  ByteView sci(buf, static_cast<size_t>(end - buf));
  size_t e = sci.find('e');
  ByteString mantissa(1, sci[0]);
  // With one digit there is no point: "2e-05" has its e at index 1, and only sci[0] belongs to the
  // mantissa. "1.5e-05" has it at 3 and adds the "5".
  if (e > 2) mantissa.append(sci.substr(2, e - 2));
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  int exponent = std::atoi(ByteString(sci.substr(e + 1)).c_str());

  ByteString out = value < 0 ? "-" : "";
  // The exponent is the one after rounding: 9.9 at one digit is 1e+01, so mantissa "1" and
  // exponent 1 give "10".
  if (exponent >= -4 && exponent < 15) {
    if (exponent >= 0) {
      size_t int_digits = static_cast<size_t>(exponent) + 1;
      // 1500 has mantissa "15" and four integer digits, so two zeros are added; 12.5 has "125" and
      // two, so the point goes after "12".
      if (mantissa.size() <= int_digits) {
        out += mantissa;
        out.append(int_digits - mantissa.size(), '0');
      } else {
        out += mantissa.substr(0, int_digits);
        out += '.';
        out += mantissa.substr(int_digits);
      }
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += mantissa;
    }
  } else {
    out += mantissa[0];
    if (mantissa.size() > 1) {
      out += '.';
      out += mantissa.substr(1);
    }
    out += 'E';
    out += FormatI32Cell(exponent);
  }
  return out;
}

ByteString FormatF32CellShortest(float value) {
  // Tries each length and keeps the first that reads back equal, as the 15-digit form spells out
  // digits a float does not need: 0.1f is 0.100000001490116 there and "0.1" here.
  for (int digits = 1; digits < 15; ++digits) {
    ByteString text = FormatF32Cell(value, digits);
    if (StrToFloatOrZero(text) == value) return text;
  }
  return FormatF32Cell(value, 15);
}

ByteString BuildCellLine(int line, ByteView prefix, std::span<const TCell> cells,
                         std::span<const CellType> types, bool comma_after_last,
                         size_t first_cell) {
  if (cells.size() != types.size())
    throw OutputError("header line " + std::to_string(line) + " has " + std::to_string(cells.size()) +
                      " values but " + std::to_string(types.size()) + " value types");
  ByteString content = JoinCells(line, prefix, cells, types, comma_after_last, first_cell, false);
  // The long form is tried first; the length includes the zero byte. FinishHeaderLine tests the
  // second result again and throws if it is still too long.
  if (content.size() > kHeaderContentMax)
    content = JoinCells(line, prefix, cells, types, comma_after_last, first_cell, true);
  return FinishHeaderLine(line, content);
}

ByteString FinishHeaderLine(int line, ByteView content) {
  if (content.size() > kHeaderContentMax)
    throw OutputError("header line " + std::to_string(line) + " needs " +
                      std::to_string(content.size()) + " bytes, more than the " +
                      std::to_string(kHeaderContentMax) + " a header line holds");
  ByteString out(content);
  out.append(kHeaderContentMax - content.size(), ' ');
  out.push_back('\n');
  return out;
}

ByteString BuildHeaderLine1(ByteView signature, ByteView memo1, ByteView memo2) {
  ByteString content;
  AppendZeroFilled(content, signature, kSignatureField, "signature");
  AppendZeroFilled(content, memo1, kMemoField, "first memo");
  AppendZeroFilled(content, memo2, kMemoField, "second memo");
  // The three fields always fill 40 + 32 + 32 = 104 bytes, so 95 spaces and the line feed follow.
  return FinishHeaderLine(1, content);
}

void ParseHeaderLine1(ByteView line, ByteString& signature, ByteString& memo1, ByteString& memo2) {
  signature = ByteString(Field(line, 0, kSignatureField));
  memo1 = ByteString(Field(line, kSignatureField, kMemoField));
  memo2 = ByteString(Field(line, kSignatureField + kMemoField, kMemoField));
}

}  // namespace kelvoran
