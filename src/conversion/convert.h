#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "conversion/cause.h"
#include "conversion/format_table.h"
#include "conversion/output_file.h"
#include "packing/layer_packer.h"
#include "util/file_system.h"

namespace kelvoran {

enum class ItemResult {
  Converted,  // the packed drawing is under the output name
  Planned,    // a dry run read and packed it; nothing was written
  Skipped,    // not a drawing by its name, or its content lacks the format's signature
  Failed,     // it could not be read or written; the reason says why
  Refused,    // converting it would replace the source or another item's file
};

const char* ItemResultName(ItemResult result);  // "converted", ...

// What became of one file. Reason is a cause in words a user can act on ("cannot create
// the output: Permission denied"); the front ends put it in their own sentences.
struct ItemOutcome {
  ItemResult Result = ItemResult::Failed;
  Cause Why = Cause::None;
  std::string Reason;
  // The system's error number (errno) behind a failure to create or write the output, 0
  // when there is none: a full disk and a folder one may not write in need other help
  // from the user than a broken file, and front ends tell them apart by this, not by the
  // words of Reason.
  int Error = 0;
  const FormatRow* Format = nullptr;
  int32_t Version = 0;     // the file version the reader found (JWW, JWS)
  bool Mapped = false;     // the file was read and Packer holds its packing map
  LayerPacker Packer;
  TableNames Names;        // the drawing's group and layer names, by their old numbers
  uint64_t SourceBytes = 0;
  uint64_t OutputBytes = 0;
  // Failed for want of memory or descriptors, which other conversions running beside it
  // may have held: worth one more try on its own.
  bool Scarce = false;
};

struct ConvertOptions {
  FileSystem* Fs = nullptr;         // the system's file system when null; tests inject faults
  ImageScratch* Images = nullptr;   // a private folder for this one file when null
  OutputTree* Outputs = nullptr;    // checks and makes output folders; the output's own
                                    // folder must then exist when null
  bool DryRun = false;              // read and pack only: nothing is written or unpacked
  // Makes the conversion of the file: the streaming one of its format's row when null;
  // the tests and fuzzers choose NewDocumentConversion, the reference it is checked against.
  NewConversionFn NewConversion = nullptr;
  // Sources of at least this many bytes are mapped rather than read (see SourceBytes).
  uint64_t MapSourcesFrom = 8 * 1024 * 1024;
  // Puts the output in place with the other outputs of a group rather than at once: an
  // item then reported Converted is written but waits for the group's Commit, whose
  // result the caller settles into its outcome with SettleCommit.
  OutputGroup* Group = nullptr;
};

// Converts one file: chooses its format by the upper-cased extension, checks the
// signature, reads it, moves an existing output aside to its ".BAK" name, packs the
// layers with their tables and writes the output atomically. The source is only ever
// read; a source that is not a regular file is never opened for longer than a look.
ItemOutcome ConvertItem(const std::string& source, const std::string& output,
                        const ConvertOptions& options);

// What a group's Commit said of an item's output: an output that could not be put in
// place makes the item a failure to write it.
void SettleCommit(ItemOutcome& outcome, const OutputGroup::Result& result);

}  // namespace kelvoran
