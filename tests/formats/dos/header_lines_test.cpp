/*
 * Checks the pieces that read and write the 200-byte text lines of a header: cutting a line at
 * commas, turning a piece into a typed number, formatting numbers, and laying out whole lines.
 * Reading goes from line to pieces to cells; writing goes the other way, and several tests feed
 * the writer's output back to the reader to show that no value changes. Failures on the writing
 * side arrive as OutputError, and OutputReason turns them into strings so that the exact message
 * can be compared.
 */
#include "formats/dos/header_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <vector>

#include "util/byte_writer.h"
#include "util/text.h"

namespace kelvoran {
namespace {

using namespace std::string_literals;

// A piece that has no text left to start from becomes "0", while an empty piece in front of a
// comma stays empty. So "1,2," in three gives "0" last, but "7,,8" keeps its middle piece empty,
// and an empty line still yields one empty piece before the filling starts.
TEST(SplitHeaderLine, CutsAtCommasIntoExactlyNPieces) {
  struct Case {
    ByteString line;
    size_t n;
    std::vector<ByteString> expected;
  } cases[] = {
      {"1,2,3", 5, {"1", "2", "3", "0", "0"}},
      {"1,2,", 3, {"1", "2", "0"}},            // nothing after the last comma
      {"1,2,3,4", 2, {"1", "2"}},              // pieces past N are ignored
      {"", 2, {"", "0"}},
      {",", 2, {"", "0"}},
      {"7,,8", 3, {"7", "", "8"}},
      {"5\0  \n"s, 2, {"5\0  \n"s, "0"}},      // the last piece runs to the end of the line
  };
  for (const Case& c : cases) EXPECT_EQ(SplitHeaderLine(c.line, c.n), c.expected) << c.line;
}

// What follows the zero byte is dropped before the number is read, and what remains must be a
// number from end to end. Without the zero byte the padding counts as part of the text, so "5
// \n" reads 0 instead of 5. A fraction in an integer cell also reads 0 and is not truncated to 1.
TEST(ParseCell, CutsAtTheZeroByteAndNeedsAWholeNumber) {
  EXPECT_EQ(ParseCell("5\0   \n"s, CellType::I32), TCell(int32_t{5}));
  EXPECT_EQ(ParseCell("5   \n", CellType::I32), TCell(int32_t{0}));
  EXPECT_EQ(ParseCell("-12\0xyz"s, CellType::I32), TCell(int32_t{-12}));
  EXPECT_EQ(ParseCell("2.5\0x"s, CellType::F32), TCell(2.5f));
  EXPECT_EQ(ParseCell("1.99999994947575E-5", CellType::F32), TCell(0.00002f));
  EXPECT_EQ(ParseCell("1.5", CellType::I32), TCell(int32_t{0}));
}

// The digits are those of the float's exact value, not of the decimal it was typed as: 1.3f is
// stored as 1.2999999523..., which gives 1.29999995231628 at fifteen digits. Exponent form starts
// below 0.0001 and from 10^15 up, judged by the stored value. Negative zero loses its sign.
TEST(FormatF32Cell, WritesFifteenSignificantDigitsInPlainOrExponentForm) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {2.5f, "2.5"},
      {1.3f, "1.29999995231628"},
      {0.00002f, "1.99999994947575E-5"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {100.0f, "100"},
      {-0.5f, "-0.5"},
      {0.1f, "0.100000001490116"},
      {0.00025f, "0.000250000011874363"},  // plain from 0.0001 on
      {0.0001f, "9.99999974737875E-5"},    // the nearest float lies just below 0.0001
      {16777216.0f, "16777216"},
      {1e15f, "999999986991104"},          // just below 10^15: still plain
      {1e16f, "1.00000002725642E16"},
      {-4e20f, "-4.00000008016351E20"},
      {FLT_MAX, "3.40282346638529E38"},
      {1e-45f, "1.40129846432482E-45"},    // the smallest subnormal
      {1e20f, "1.00000002004088E20"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatF32Cell(c.value), c.text) << c.value;
}

TEST(FormatF32Cell, IgnoresTheProcessLocaleAndRejectsNonFiniteValues) {
  // A decimal comma from the locale would look like a cell separator. Where neither locale is
  // installed, this block is skipped. The locale belongs to the whole process, so it is set back
  // to "C" for the tests that follow.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
    EXPECT_EQ(FormatF32Cell(2.5f), "2.5");
    EXPECT_EQ(FormatF32Cell(0.00002f), "1.99999994947575E-5");
    std::setlocale(LC_ALL, "C");
  }
  EXPECT_THROW(FormatF32Cell(NAN), OutputError);
  EXPECT_THROW(FormatF32Cell(INFINITY), OutputError);
  EXPECT_THROW(FormatF32Cell(-INFINITY), OutputError);
  EXPECT_EQ(FormatI32Cell(INT32_MIN), "-2147483648");
  EXPECT_EQ(FormatI32Cell(518), "518");
}

TEST(FormatF32Cell, BothFormsReadBackToTheSameValue) {
  // A spread of bit patterns over every exponent, positive and negative, subnormals included.
  for (uint64_t bits = 1; bits < 0x7F800000u; bits += 7919 * 131) {
    for (uint32_t sign : {0u, 0x80000000u}) {
      float v = std::bit_cast<float>(static_cast<uint32_t>(bits) | sign);
      ASSERT_EQ(StrToFloatOrZero(FormatF32Cell(v)), v) << FormatF32Cell(v);
      ByteString shortest = FormatF32CellShortest(v);
      ASSERT_EQ(StrToFloatOrZero(shortest), v) << shortest;
      ASSERT_LE(shortest.size(), FormatF32Cell(v).size());
    }
  }
  EXPECT_EQ(FormatF32CellShortest(0.1f), "0.1");
  EXPECT_EQ(FormatF32CellShortest(0.00002f), "2E-5");
}

// The reason a line builder gives for what it cannot write; empty when it writes.
template <typename F>
std::string OutputReason(F&& build) {
  try {
    build();
  } catch (const OutputError& e) {
    return e.what();
  }
  return "";
}

TEST(BuildCellLine, LaysOutContentZeroByteSpacesAndLineFeed) {
  std::array<TCell, 3> cells = {int32_t{-7}, 2.5f, int32_t{518}};
  std::array<CellType, 3> types = {CellType::I32, CellType::F32, CellType::I32};
  ByteString line = BuildCellLine(2, "", cells, types, false);
  ASSERT_EQ(line.size(), 200u);
  // Ten characters of content and the zero byte make 11, and 188 spaces bring the line to 199
  // before its line feed.
  EXPECT_EQ(line.substr(0, 11), "-7,2.5,518\0"s);
  EXPECT_EQ(line.substr(11, 188), ByteString(188, ' '));
  EXPECT_EQ(line[199], '\n');
  // The last flag adds a comma after the final cell, ahead of the zero byte.
  EXPECT_EQ(BuildCellLine(2, "x:", cells, types, true).substr(0, 14), "x:-7,2.5,518,\0"s);
  // Cells before first_cell are the caller's, written into the prefix.
  EXPECT_EQ(BuildCellLine(4, "p,", cells, types, true, 1).substr(0, 11), "p,2.5,518,\0"s);
}

TEST(BuildCellLine, NamesTheCellItCannotWrite) {
  std::array<TCell, 3> cells = {int32_t{-7}, 2.5f, int32_t{518}};
  std::array<CellType, 3> types = {CellType::I32, CellType::F32, CellType::I32};
  std::array<CellType, 3> wrong = {CellType::F32, CellType::F32, CellType::I32};
  EXPECT_EQ(OutputReason([&] { BuildCellLine(2, "", cells, wrong, false); }),
            "value 1 of header line 2 holds an integer where a floating-point number belongs");
  wrong = {CellType::I32, CellType::I32, CellType::I32};
  EXPECT_EQ(OutputReason([&] { BuildCellLine(3, "", cells, wrong, false); }),
            "value 2 of header line 3 holds a floating-point number where an integer belongs");
  cells[1] = NAN;
  EXPECT_EQ(OutputReason([&] { BuildCellLine(4, "", cells, types, false); }),
            "value 2 of header line 4 is not a finite number");
  // Starting at index 2 passes over the NaN at index 1, so cells before first_cell are not checked
  // either.
  EXPECT_EQ(OutputReason([&] { BuildCellLine(4, "", cells, types, false, 2); }), "");  // not written
}

TEST(BuildCellLine, FallsBackToShortestFormOrFailsButNeverCutsALine) {
  // Nineteen cells of 0.1 take 17 characters each in the 15-digit form: too long for a line.
  std::vector<TCell> tenths(19, 0.1f);
  std::vector<CellType> f32(19, CellType::F32);
  // In shortest form the line needs 19 x 4 characters, commas included, plus the zero byte: 77
  // bytes.
  ByteString line = BuildCellLine(3, "", tenths, f32, true);
  ASSERT_EQ(line.size(), 200u);
  std::vector<ByteString> pieces = SplitHeaderLine(line, 19);
  for (const ByteString& p : pieces) EXPECT_EQ(std::get<float>(ParseCell(p, CellType::F32)), 0.1f);

  // Nothing can shorten 22 extreme integers (22 x 11 characters, 21 commas, the zero byte).
  std::vector<TCell> big(22, int32_t{INT32_MIN});
  std::vector<CellType> i32(22, CellType::I32);
  EXPECT_EQ(OutputReason([&] { BuildCellLine(2, "", big, i32, false); }),
            "header line 2 needs 264 bytes, more than the 199 a header line holds");

  // 199 bytes of content plus the line feed fill the line exactly.
  EXPECT_EQ(FinishHeaderLine(1, ByteString(199, 'a')).size(), 200u);
  EXPECT_THROW(FinishHeaderLine(1, ByteString(200, 'a')), OutputError);
}

TEST(HeaderLine1, KeepsTheThreeFieldsByteForByte) {
  ByteString sig = "sig\0\x01"s + ByteString(35, 'S');
  ByteString memo1 = "\x88\x9F memo\0tail"s;
  // This line has fixed fields of 40, 32 and 32 bytes instead of comma-separated cells, so zero
  // bytes inside a field are data. Short fields are filled with zero bytes, and spaces begin only
  // at byte 104.
  ByteString line = BuildHeaderLine1(sig, memo1, "");
  ASSERT_EQ(line.size(), 200u);
  EXPECT_EQ(line.substr(0, 40), sig);
  EXPECT_EQ(line.substr(40, 32), memo1 + ByteString(32 - memo1.size(), '\0'));
  EXPECT_EQ(line.substr(72, 32), ByteString(32, '\0'));
  EXPECT_EQ(line.substr(104, 95), ByteString(95, ' '));
  ByteString s, m1, m2;
  ParseHeaderLine1(line, s, m1, m2);
  EXPECT_EQ(s, sig);
  // The field comes back with its zero filling, so only the part that was put in is compared.
  EXPECT_EQ(m1.substr(0, memo1.size()), memo1);
  EXPECT_EQ(OutputReason([] { BuildHeaderLine1(ByteString(41, 'a'), "", ""); }),
            "signature has 41 bytes, more than its 40-byte field");
  EXPECT_EQ(OutputReason([] { BuildHeaderLine1("", ByteString(33, 'a'), ""); }),
            "first memo has 33 bytes, more than its 32-byte field");
  EXPECT_EQ(OutputReason([] { BuildHeaderLine1("", "", ByteString(40, 'a')); }),
            "second memo has 40 bytes, more than its 32-byte field");
}

}  // namespace
}  // namespace kelvoran
