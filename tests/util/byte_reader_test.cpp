/*
 * Checks the cursor that takes fixed-width little-endian values and byte runs from a buffer it
 * does not own. Successful reads move the position by the bytes they return. ReadBytes and the
 * typed reads throw InputError when too little is left, while ReadAvailable returns what there is.
 * RequireRoomFor consumes nothing: it tests a record count against the remaining bytes before the
 * records are read.
 */
#include "util/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace kelvoran {
namespace {

using namespace std::string_literals;

TEST(ByteReader, ReadsLittleEndianValues) {
  const ByteString bytes = "\x01\x02\x03\x04\x05\x06\x07\x08"s;
  struct Case {
    const char* name;
    std::function<uint64_t(ByteReader&)> read;
    uint64_t value;
    size_t width;
  } cases[] = {
      {"U8", [](ByteReader& in) { return in.U8(); }, 0x01, 1},
      {"U16", [](ByteReader& in) { return in.U16(); }, 0x0201, 2},
      {"U32", [](ByteReader& in) { return in.U32(); }, 0x04030201, 4},
      {"I32", [](ByteReader& in) { return static_cast<uint32_t>(in.I32()); }, 0x04030201, 4},
  };
  for (const Case& c : cases) {
    // A new reader for each case starts at 0, so Position() equals the width of the one read.
    ByteReader in(bytes);
    EXPECT_EQ(c.read(in), c.value) << c.name;
    EXPECT_EQ(in.Position(), c.width) << c.name;
  }
  // The s suffix keeps the zero bytes, where a plain literal would end at the fifth byte. The 16
  // bytes are one I32, one F32 (0x3FC00000 is 1.5) and one F64, which leaves the reader exactly at
  // its end.
  const ByteString values = "\xFF\xFF\xFF\xFF\x00\x00\xC0\x3F\x00\x00\x00\x00\x00\x00\xF8\xBF"s;
  ByteReader in(values);  // the reader only views its bytes
  EXPECT_EQ(in.I32(), -1);
  EXPECT_EQ(in.F32(), 1.5f);
  EXPECT_EQ(in.F64(), -1.5);
  EXPECT_TRUE(in.AtEnd());
}

TEST(ByteReader, AReadPastTheEndThrowsAndSaysWhere) {
  // The shortfall is skip + want - 5, so 4 bytes from byte 3 are 2 short. Skipping 5 lands on the
  // end, which is allowed; only the read after it fails.
  struct Case {
    size_t skip, want;
    const char* reason;
  } cases[] = {
      {0, 6, "the file ends at byte 5, 1 bytes short of a field at byte 0"},
      {3, 4, "the file ends at byte 5, 2 bytes short of a field at byte 3"},
      {5, 1, "the file ends at byte 5, 1 bytes short of a field at byte 5"},
  };
  for (const Case& c : cases) {
    ByteReader in("abcde");
    in.Skip(c.skip);
    try {
      in.ReadBytes(c.want);
      ADD_FAILURE() << "no error for " << c.want << " bytes at " << c.skip;
    } catch (const InputError& e) {
      EXPECT_STREQ(e.what(), c.reason);
    }
    EXPECT_EQ(in.Position(), c.skip) << "a failed read must not move the cursor";
  }
  ByteReader in("abc");
  // An F64 needs 8 bytes and 3 are there; none of them may be used up by the failed read.
  EXPECT_THROW(in.F64(), InputError);
  EXPECT_EQ(in.ReadBytes(3), "abc");  // the whole input is still there
  EXPECT_THROW(in.U8(), InputError);
}

TEST(ByteReader, ReadAvailableStopsAtTheEnd) {
  ByteReader in("abcde");
  EXPECT_EQ(in.ReadAvailable(3), "abc");
  // Two bytes are left, so a request for three returns both without an error.
  EXPECT_EQ(in.ReadAvailable(3), "de");
  EXPECT_EQ(in.ReadAvailable(3), "");
  EXPECT_TRUE(in.AtEnd());
}

TEST(ByteReader, RequireRoomForTrustsOnlyCountsTheRestCanHold) {
  // kHuge / 4 + 1 is 2^62, and 4 times that wraps to 0 in 64 bits, so a check that simply
  // multiplied would accept it.
  constexpr uint64_t kHuge = std::numeric_limits<uint64_t>::max();
  struct Case {
    uint64_t count;
    size_t record_size;
    bool fits;
  } cases[] = {
      {0, 12, true},  {1, 12, true},  {2, 12, false}, {3, 4, true},   {4, 4, false},
      {12, 1, true},  {13, 1, false}, {12, 0, true},  {13, 0, false},  // size 0 counts as 1
      {kHuge, 1, false}, {kHuge, 8, false}, {kHuge / 4 + 1, 4, false},  // no overflow
  };
  ByteReader in("0123456789abcdef");
  in.Skip(4);  // 12 bytes left
  for (const Case& c : cases) {
    if (c.fits) {
      EXPECT_NO_THROW(in.RequireRoomFor(c.count, c.record_size)) << c.count << " x " << c.record_size;
    } else {
      EXPECT_THROW(in.RequireRoomFor(c.count, c.record_size), InputError) << c.count << " x " << c.record_size;
    }
  }
  // Neither the accepted nor the refused counts moved the cursor.
  EXPECT_EQ(in.Position(), 4u);
}

TEST(ByteReader, RequireRoomForNamesTheRecords) {
  const ByteString file(1200, '\0');
  ByteReader in(file);
  in.Skip(800);
  try {
    // The third argument names the records in the message; the call below leaves it out and gets
    // "record".
    in.RequireRoomFor(2147483647, 22, "line");
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    EXPECT_STREQ(e.what(), "line count 2147483647 before byte 800 exceeds the 400 bytes left in the file");
  }
  try {
    // One record more than the 400 bytes left can hold.
    in.RequireRoomFor(401, 1);
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    EXPECT_STREQ(e.what(), "record count 401 before byte 800 exceeds the 400 bytes left in the file");
  }
}

}  // namespace
}  // namespace kelvoran
