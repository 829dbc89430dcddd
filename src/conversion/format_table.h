#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "conversion/cause.h"
#include "packing/layer_packer.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"
#include "util/file_system.h"

namespace kelvoran {

enum class DrawingFormat { Jww, Jws, Jwc, Jwk };

// The disk work that surrounds the pure steps of a JWW conversion: its bound images live
// in files of a temporary folder between the read and the write. Folder() creates the
// folder on first use, so a batch without images never needs one.
class ImageScratch {
 public:
  virtual ~ImageScratch() = default;
  // The folder (ending in '/'), or false with the reason it cannot be had.
  virtual bool Folder(std::string& path, std::string& reason) = 0;
  virtual FileSystem& Fs() = 0;
};

// The names of the layer groups and layers as the drawing's tables hold them (Shift-JIS
// bytes), by old group and by old group * 16 + layer; empty where a format keeps none.
struct TableNames {
  std::array<ByteString, 16> Groups;
  std::array<ByteString, 256> Layers;
};

// The conversion of one file, in two walks over its bytes. Plan reads the source and
// leaves the layer map in the packer; Write writes the packed file into a writer that
// passes the output on in chunks. The source must stay the same bytes between the two,
// which the counts of the two walks check.
//
// Every format has two: the streaming one every user runs (the row's NewStream), which
// counts the references in the first walk and writes each record remapped as it reads
// it again in the second, with the tables moved; and the one through the whole document
// (NewDocumentConversion), the reference the streaming one is held to byte for byte.
class StreamConversion {
 public:
  virtual ~StreamConversion() = default;
  // Fails exactly where, and with the reason with which, the format's document reader fails.
  virtual bool Plan(ByteView source, LayerPacker& packer, std::string* reason) = 0;
  virtual int32_t Version() const = 0;
  virtual void Names(TableNames& names) const = 0;
  // The bound images of a JWW drawing wait in files of the scratch folder from AfterPlan
  // on; BeforeWrite takes back those the drawing still places, and AfterWrite removes the
  // files whatever happened in between. A failure says its cause where it happens: no
  // folder (ImageFolder) or one image (BoundImage).
  virtual bool AfterPlan(ImageScratch&, std::string*, Cause*) { return true; }
  virtual bool BeforeWrite(ImageScratch&, std::string*, Cause*) { return true; }
  virtual void AfterWrite(ImageScratch&) {}
  // Writes the packed file, the bytes of the format's Pack and Serialize. Counts each
  // reference it remaps into remapped by its old numbers: the same counts as Plan's
  // exactly when the walk met the references Plan counted.
  virtual bool Write(ByteView source, const LayerPacker& packer, ByteWriter& out,
                     LayerPacker& remapped, std::string* reason) = 0;
};

// Makes the conversion of one file of a format; the choice between the two conversions.
using NewConversionFn = std::unique_ptr<StreamConversion> (*)(DrawingFormat);

// One row per format: what the rest of the program needs to know of it.
struct FormatRow {
  DrawingFormat Id;
  const char* Name;       // "JWW"
  const char* Extension;  // ".JWW": files are chosen by their upper-cased extension
  size_t SignatureBytes;  // how much of a file's head HasSignature looks at
  bool (*HasSignature)(ByteView head);
  // The memo the file list shows (control characters still in it), from the first bytes
  // of a file; null for symbols of the Windows program, which carry none. False when the
  // head is too short for it. A list reads MemoBytes of the head first, and twice as many
  // while the memo runs past what it read, up to MemoBytesLimit.
  bool (*ParseMemo)(ByteView head, ByteString& memo);
  size_t MemoBytes, MemoBytesLimit;
  std::unique_ptr<StreamConversion> (*NewStream)();
};

std::span<const FormatRow> AllFormats();
const FormatRow& FormatOf(DrawingFormat id);
// The row for a file name by its upper-cased extension; null for any other name.
const FormatRow* FormatForFileName(const std::string& name);

// The extension of the name part of path from its last '.', upper-cased; empty without one.
ByteString UpperExtensionOf(const std::string& path);

// The format's signature check on a file: false when it cannot be read or is too short.
bool HasFormatSignature(const FormatRow& format, const std::string& path, FileSystem& fs);

// The memo of a file the file list shows, by its name: a drawing's own, and that of a
// backup that holds one (".JW$", the drawing program's backup of a JWW drawing; ".BAK" and
// ".BK?", which may hold a drawing of either system, told by content). False when the
// name is no drawing's or the file has no memo that can be read.
bool ReadDrawingMemo(const std::string& path, ByteString& memo, FileSystem& fs);

}  // namespace kelvoran
