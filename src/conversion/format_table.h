#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "packing/layer_packer.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"
#include "util/file_system.h"

namespace kelvoran {

enum class DrawingFormat { Jww, Jws, Jwc, Jwk };

// The document of one file in whatever format it is; each row of the table knows its own.
class FormatDocument {
 public:
  virtual ~FormatDocument() = default;
};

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

// A conversion that never builds the document. Plan walks the source once, counting its
// layer references, and leaves the map in the packer; Write walks it again and writes
// each record remapped as it is read, with the tables moved, into a writer that passes
// the output on in chunks. The source must stay the same bytes between the two, which
// the counts of the two walks check. The image steps are those of the document path, on
// the images alone.
class StreamConversion {
 public:
  virtual ~StreamConversion() = default;
  // Fails exactly where, and with the reason with which, the format's Parse fails.
  virtual bool Plan(ByteView source, LayerPacker& packer, std::string* reason) = 0;
  virtual int32_t Version() const = 0;
  virtual void Names(TableNames& names) const = 0;
  virtual bool AfterPlan(ImageScratch&, std::string*) { return true; }
  virtual bool BeforeWrite(ImageScratch&, std::string*) { return true; }
  virtual void AfterWrite(ImageScratch&) {}
  // Moves the tables and writes the packed file; the bytes are those of Pack and Serialize.
  // Counts each reference it remaps into remapped by its old numbers: the same counts as
  // Plan's exactly when the walk met the references Plan counted.
  virtual bool Write(ByteView source, const LayerPacker& packer, ByteWriter& out,
                     LayerPacker& remapped, std::string* reason) = 0;
};

// One row per format: everything the rest of the program needs to know of it. The pure
// steps (Parse, Pack, Serialize) work on bytes and documents only; the three image steps
// are empty for every format but JWW.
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
  std::unique_ptr<FormatDocument> (*NewDocument)();
  bool (*Parse)(ByteView data, FormatDocument& doc, std::string* reason);
  void (*Pack)(FormatDocument& doc, LayerPacker& packer);
  bool (*Serialize)(const FormatDocument& doc, ByteString& out, std::string* reason);
  int32_t (*Version)(const FormatDocument& doc);  // 0 for the DOS formats, which have none
  void (*Names)(const FormatDocument& doc, TableNames& names);
  bool (*AfterParse)(FormatDocument& doc, ImageScratch& scratch, std::string* reason);
  bool (*BeforeSerialize)(FormatDocument& doc, ImageScratch& scratch, std::string* reason);
  void (*AfterWrite)(const FormatDocument& doc, ImageScratch& scratch);
  // The conversion without a document, where the format offers one (null otherwise);
  // a conversion takes it when it is there.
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
