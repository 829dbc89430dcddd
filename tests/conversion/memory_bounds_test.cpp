// Small files that claim billions of objects, records or images, or a text area far
// beyond their end: every reader refuses them before it sizes a list from the claim.
// Whether the refusal also keeps the memory down is measured from outside, on a whole
// conversion: set KELVORAN_WRITE_HOSTILE_FILES to a folder and these tests write their
// files there, ready for `/usr/bin/time -v kelvoran-pack -o OUT FOLDER`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "formats/jws/jws_file.h"
#include "formats/jww/jww_file.h"
#include "hostile_input_support.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using namespace std::string_literals;
using testing::Format;
using testing::FormatName;

void KeepForMeasurement(const std::string& name, ByteView bytes) {
  const char* folder = std::getenv("KELVORAN_WRITE_HOSTILE_FILES");
  if (folder && *folder) {
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(WriteWholeFile(std::string(folder) + "/" + name, bytes, SystemFileSystem())) << name;
  }
}

void ExpectRefused(Format format, const std::string& name, ByteView bytes) {
  KeepForMeasurement(name, bytes);
  auto readers = std::make_unique<testing::FormatReaders>();
  EXPECT_FALSE(readers->RunChecked(format, bytes, name)) << name;
}

ByteString U32(uint32_t v) {
  ByteString s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// An object count of 0xFFFF announces a 32-bit count; this one is the largest there is.
const ByteString kFourBillion = "\xFF\xFF"s + U32(0xFFFFFFFF);
// Room for a few small objects, so that only the count gives the file away.
const ByteString kTail(64, '\0');

// The header of an empty drawing of this version, up to its object count.
ByteString JwwHeader(int32_t version) {
  auto doc = std::make_unique<TJwwDocument>();
  ClearJwwDocument(*doc);
  doc->Header.Version = doc->Drawing.Version = version;
  ByteString out;
  EXPECT_TRUE(SerializeJwwFile(*doc, version, out));
  // Then come two empty counts, and from version 700 on an image count of zero.
  out.resize(out.size() - (version >= 700 ? 8 : 4));
  return out;
}

TEST(MemoryBounds, JwwCountsOfFourBillion) {
  const ByteString header = JwwHeader(300);
  const ByteString no_objects = "\0\0"s;
  // A definition: class tag, 13-byte base, number, reference flag, stamp, empty name.
  const ByteString definition = "\xFF\xFF\x2C\x01\x09\x00"s + "CDataList" + ByteString(13, '\0') +
                                U32(1) + U32(0) + U32(0) + "\0"s;
  ExpectRefused(Format::Jww, "objects.jww", header + kFourBillion + kTail);
  ExpectRefused(Format::Jww, "definitions.jww", header + no_objects + kFourBillion + kTail);
  ExpectRefused(Format::Jww, "nested.jww", header + no_objects + "\x01\x00"s + definition + kFourBillion + kTail);
  // The same definition with an empty nested list is a valid file.
  auto readers = std::make_unique<testing::FormatReaders>();
  EXPECT_TRUE(readers->Run(Format::Jww, header + no_objects + "\x01\x00"s + definition + "\0\0"s));

  ExpectRefused(Format::Jww, "images.jww", JwwHeader(700) + no_objects + no_objects + U32(0x7FFFFFFF) + kTail);
}

TEST(MemoryBounds, JwsCountsOfFourBillion) {
  auto doc = std::make_unique<TJwsDocument>();
  ByteString header;
  ASSERT_TRUE(SerializeJwsFile(*doc, 600, header));
  header.resize(kJwsHeaderBytes);
  ExpectRefused(Format::Jws, "objects.jws", header + kFourBillion + kTail);
  ExpectRefused(Format::Jws, "definitions.jws", header + "\0\0"s + kFourBillion + kTail);
}

// A numeric header line of an empty DOS file with one piece replaced.
ByteString WithPiece(ByteView line, size_t piece, const ByteString& text) {
  ByteString content(line.substr(0, line.find('\0')));
  std::vector<ByteString> pieces;
  for (size_t start = 0;;) {
    size_t comma = content.find(',', start);
    pieces.push_back(content.substr(start, comma - start));
    if (comma == ByteString::npos) break;
    start = comma + 1;
  }
  pieces[piece] = text;
  ByteString out;
  for (size_t i = 0; i < pieces.size(); ++i) out += (i ? "," : "") + pieces[i];
  out.push_back('\0');
  out.resize(199, ' ');
  return out + "\n";
}

ByteString EmptyJwc() {
  TJwcDocument doc;
  doc.Header.Signature = ByteString(SignatureView(JwcSignature));
  doc.Header.FloatScales = false;
  ByteString out;
  EXPECT_TRUE(SerializeJwcFile(doc, out));
  return out;
}

TEST(MemoryBounds, JwcCountsOfTwoBillionAndAHugeTextArea) {
  const ByteString empty = EmptyJwc();
  const ByteString largest = "2147483647";
  const char* names[] = {"lines.jwc", "arcs.jwc", "texts.jwc", "points.jwc"};
  for (size_t cell = 0; cell < 4; ++cell) {
    ByteString file = empty.substr(0, 200) + WithPiece(ByteView(empty).substr(200, 200), cell, largest) +
                      empty.substr(400) + kTail;
    ExpectRefused(Format::Jwc, names[cell], file);
    // Two records of each kind fit in the tail: the count alone is refused.
    file = empty.substr(0, 200) + WithPiece(ByteView(empty).substr(200, 200), cell, "2") + empty.substr(400) + kTail;
    EXPECT_TRUE(testing::FormatReaders().Run(Format::Jwc, file)) << names[cell];
  }
  // The text area runs from 0000:0000 to FFFF:FFFF, a megabyte the file does not have.
  ByteString line4 = WithPiece(ByteView(empty).substr(600, 200), 0, "0000:0000");
  line4 = WithPiece(line4, 1, "FFFF:FFFF");
  ByteString texts = WithPiece(ByteView(empty).substr(200, 200), 2, "1");
  ExpectRefused(Format::Jwc, "text-area.jwc",
                empty.substr(0, 200) + texts + empty.substr(400, 200) + line4 + empty.substr(800) + kTail);
}

ByteString EmptyJwk() {
  TJwkDocument doc;
  doc.Header.Signature = ByteString(SignatureView(JwkSignature));
  ByteString out;
  EXPECT_TRUE(SerializeJwkFile(doc, out));
  return out;
}

TEST(MemoryBounds, JwkCountsOfTwoBillionAndAHugeTextArea) {
  const ByteString empty = EmptyJwk();
  const char* names[] = {"lines.jwk", "arcs.jwk", "points.jwk", "texts.jwk"};
  for (size_t cell = 0; cell < 4; ++cell) {
    ExpectRefused(Format::Jwk, names[cell],
                  empty.substr(0, 200) + WithPiece(ByteView(empty).substr(200, 200), cell, "2147483647") + kTail);
    EXPECT_TRUE(testing::FormatReaders().Run(
        Format::Jwk, empty.substr(0, 200) + WithPiece(ByteView(empty).substr(200, 200), cell, "2") + kTail))
        << names[cell];
  }
  ExpectRefused(Format::Jwk, "text-area.jwk",
                empty.substr(0, 200) + WithPiece(ByteView(empty).substr(200, 200), 7, "2147483647") + kTail);
}

// Thousands of text records that all point at one long run without a zero byte: each
// record would take its own copy of the run.
TEST(MemoryBounds, DosTextRecordsSharingOneEndlessString) {
  constexpr size_t kRecords = 20000;
  const ByteString run(65000, 'x');

  ByteString jwc = EmptyJwc();
  ByteString line2 = WithPiece(ByteView(jwc).substr(200, 200), 2, std::to_string(kRecords));
  // The area starts at 6000:0000 and ends 65000 bytes on; every record points at its start.
  ByteString line4 = WithPiece(ByteView(jwc).substr(600, 200), 1, "6000:FDE8");
  ByteString record = ByteString(16, '\0') + "\x00\x00\x00\x60"s + ByteString(4, '\0');
  ByteString records;
  for (size_t i = 0; i < kRecords; ++i) records += record;
  const size_t body = jwc.size() - 2048 - 256;  // the lists sit between the tables and the names
  ExpectRefused(Format::Jwc, "shared-text.jwc",
                jwc.substr(0, 200) + line2 + jwc.substr(400, 200) + line4 + jwc.substr(800, body - 800) +
                    records + run + jwc.substr(body));

  const ByteString jwk = EmptyJwk();
  ByteString jwk_line2 = WithPiece(ByteView(jwk).substr(200, 200), 3, std::to_string(kRecords));
  jwk_line2 = WithPiece(jwk_line2, 7, std::to_string(run.size()));
  ByteString jwk_records(kRecords * 24, '\0');  // every position 0
  ExpectRefused(Format::Jwk, "shared-text.jwk", jwk.substr(0, 200) + jwk_line2 + jwk_records + run);
}

}  // namespace
}  // namespace kelvoran
