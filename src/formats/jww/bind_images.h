#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/drawing.h"
#include "util/byte_reader.h"
#include "util/byte_writer.h"
#include "util/file_system.h"

namespace kelvoran {

struct TJwwDocument;

// Where and whether the bound images of JWW files (version 700 and above) are unpacked.
// The caller owns the folder: the window uses its "TEMP" folder, the command line a
// private folder per run. TempImageFolder ends with '/'.
struct BindImageOptions {
  std::string TempImageFolder;
  bool ExtractBindImages = true;
  bool LoadBindImages = true;
  FileSystem* Fs = nullptr;  // the system's file system when null
};

struct TBindImageType {
  ByteString Name;   // as stored; also the temporary file's name
  int32_t Size = 0;  // byte length of the data as stored
  bool Used = false;
};

// The image section that follows the block definitions from version 700 on. A name that
// is not a plain file name (empty, ".", "..", or holding a backslash, "/" or ":") never
// names a temporary file: its data are skipped when reading, and it is never stored back
// or deleted.

// Empties doc.BindImages, then reads the section and unpacks each image into
// TempImageFolder + Name. Image data cut short by the end of the input are kept as far
// as they go. Throws InputError when the entries end early or a temporary file cannot be
// created or written; the temporary files this read created are removed first.
void ReadBindImages(ByteReader& in, TJwwDocument& doc, const BindImageOptions& options);

// Marks the images that texts of the drawing (top level and block definitions, not
// dimension labels) refer to and whose temporary files exist, and stores them. Throws
// OutputError when a temporary file cannot be read or an image cannot be encoded.
void WriteBindImages(ByteWriter& out, TJwwDocument& doc, const BindImageOptions& options);

// Deletes the temporary file of every listed image; failures are ignored.
void DeleteTempImages(const TJwwDocument& doc, const BindImageOptions& options);

// Empties the list; the temporary files are left alone.
void ClearBindImages(TJwwDocument& doc);

}  // namespace kelvoran
