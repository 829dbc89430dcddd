#pragma once

#include <cstdint>
#include <vector>

#include "formats/archive/records.h"
#include "util/byte_reader.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"

namespace kelvoran {

struct TJwwDocument;

struct TBindImageType {
  ByteString Name;   // as stored; also the name the image's file takes while it is unpacked
  int32_t Size = 0;  // byte length of the data as stored
  bool Used = false; // stored back when the file is written
  // The image bytes: as read (shorter than Size when the file ends early), or as they
  // are to be stored; only the rows with Used are written, with Data's length as Size.
  ByteString Data;
};

// The image section that follows the block definitions from version 700 on. An image
// never leaves the drawing except under its own name, so a name that is not a plain file
// name (empty, ".", "..", or holding a backslash, "/" or ":") never names a file.
bool IsPlainImageName(ByteView name);

// Empties doc.BindImages, then reads the section. An entry with an empty name, a size of
// 0 or a negative size carries no data. Throws InputError when the entries end early.
void ReadBindImages(ByteReader& in, TJwwDocument& doc);

// Writes the count of the rows with Used, then each of them with its Data.
void WriteBindImages(ByteWriter& out, const TJwwDocument& doc);

// Sets Used on exactly the rows that texts of the drawing place (top level and block
// definitions, not dimension labels): for each reference, the first row in list order
// whose upper-cased name begins with the upper-cased reference name.
void MarkReferencedImages(TJwwDocument& doc);

// Empties the list.
void ClearBindImages(TJwwDocument& doc);

}  // namespace kelvoran
