/*
 * Checks the growing buffer that lays values out in little-endian order. Writes append, Size()
 * counts the bytes written, and Buffer() hands out the buffer itself, which stays usable for
 * further writes. Some tests compare exact bytes, others read the result back through ByteReader.
 */
#include "util/byte_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "util/byte_reader.h"

namespace kelvoran {
namespace {

using namespace std::string_literals;

TEST(ByteWriter, WritesLittleEndianValues) {
  // Expected bytes with zeros in them need the s suffix: 1.5f begins with two zero bytes, so a
  // plain literal would be empty.
  struct Case {
    const char* name;
    std::function<void(ByteWriter&)> write;
    ByteString bytes;
  } cases[] = {
      {"U8", [](ByteWriter& w) { w.U8(0xAB); }, "\xAB"s},
      {"U16", [](ByteWriter& w) { w.U16(0x0201); }, "\x01\x02"s},
      {"U32", [](ByteWriter& w) { w.U32(0x04030201); }, "\x01\x02\x03\x04"s},
      {"I32", [](ByteWriter& w) { w.I32(-2); }, "\xFE\xFF\xFF\xFF"s},
      {"F32", [](ByteWriter& w) { w.F32(1.5f); }, "\x00\x00\xC0\x3F"s},
      {"F64", [](ByteWriter& w) { w.F64(-1.5); }, "\x00\x00\x00\x00\x00\x00\xF8\xBF"s},
      {"Bytes", [](ByteWriter& w) { w.Bytes("a\0b"s); }, "a\0b"s},
      {"Fill", [](ByteWriter& w) { w.Fill('.', 3); }, "..."},
      {"nothing", [](ByteWriter& w) { w.Bytes(""); w.Fill(0, 0); }, ""},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    c.write(w);
    EXPECT_EQ(w.Size(), c.bytes.size()) << c.name;
    EXPECT_EQ(w.Buffer(), c.bytes) << c.name;
  }
}

TEST(ByteWriter, WhatItWritesReadsBack) {
  ByteWriter w;
  w.I32(-123456);
  // 0.1 has no exact binary form, so equality after reading shows that the bits were kept.
  w.F64(0.1);
  w.U16(0xFFFF);
  // The data carries no type marks, so the reads must follow the order and widths of the writes.
  ByteReader in(w.Buffer());
  EXPECT_EQ(in.I32(), -123456);
  EXPECT_EQ(in.F64(), 0.1);
  EXPECT_EQ(in.U16(), 0xFFFF);
  EXPECT_TRUE(in.AtEnd());
}

TEST(ByteWriter, GrowsPastItsStepAndKeepsEveryByte) {
  ByteWriter w;
  for (uint32_t i = 0; i < 50000; ++i) w.U32(i);  // 200 KB: several growth steps
  ASSERT_EQ(w.Size(), 200000u);
  ByteReader in(w.Buffer());
  for (uint32_t i = 0; i < 50000; ++i) ASSERT_EQ(in.U32(), i);
}

TEST(ByteWriter, WritingGoesOnAfterTheBufferWasHandedOut) {
  ByteWriter w;
  w.Bytes("abc");
  EXPECT_EQ(w.Buffer(), "abc");  // trimmed to what was written
  // The writer must go on from the buffer's new length of 4; going on from its own 3 bytes would
  // overwrite the d.
  w.Buffer().push_back('d');     // a caller may change it
  w.Bytes("ef");
  EXPECT_EQ(w.Size(), 6u);
  EXPECT_EQ(w.Buffer(), "abcdef");
}

TEST(ByteWriter, StorageKeepsItsCapacityButNotItsContent) {
  ByteString storage = "old content";
  storage.reserve(1 << 20);
  // Taken after reserve, which may move the text. A string with this capacity lies on the heap, so
  // moving it hands over the same block.
  const char* data = storage.data();
  ByteWriter w(std::move(storage));
  EXPECT_EQ(w.Size(), 0u);
  w.Bytes("new");
  EXPECT_EQ(w.Buffer(), "new");
  EXPECT_EQ(w.Buffer().data(), data);  // written in place, not into a new allocation
}

}  // namespace
}  // namespace kelvoran
