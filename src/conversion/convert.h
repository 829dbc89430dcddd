#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "conversion/cause.h"
#include "conversion/format_table.h"
#include "conversion/output_file.h"
#include "packing/layer_packer.h"
#include "util/byte_string.h"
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

// Room that a caller keeps from one conversion to the next, as each worker of a batch does,
// so that a batch of small drawings neither allocates nor zero-fills its buffers for every
// file: the bytes of a source that is read rather than mapped, and the output on its way
// to its file. The size of each is the room it offers; the bytes in it past what a
// conversion wrote or read are a previous file's and are never looked at. One per thread.
struct ConversionBuffers {
  ByteString Source;
  ByteString Output;
};

// What a batch's plan found out about an item's files (BatchPlanner::Plan): its
// conversion trusts it while the source it opens is the file the plan looked at.
struct PlannedFacts {
  FileId Source;             // the identity of the source
  uint64_t SourceBytes = 0;  // its size then
  // An entry stood at the output name: the conversion looks at it and at the backup name
  // again before it reads the source. Without one, the plan's checks that neither name
  // is a source of the batch hold until the output is written, and the conversion looks
  // again there only if an output has come meanwhile.
  bool OutputThere = true;
};

struct ConvertOptions {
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
  ConversionBuffers* Buffers = nullptr;  // fresh room for each conversion when null
  // The most memory one file may take (ConversionMemoryLimit), read once by a batch; 0:
  // looked up for each conversion.
  uint64_t MemoryLimit = 0;
};

// The most memory one file may take: the machine's physical memory, or less when the
// process's address space is limited. A larger file cannot be held, and asking for it
// could wake the kernel's out-of-memory killer instead of failing cleanly.
uint64_t ConversionMemoryLimit();

// Converts one file: chooses its format by the upper-cased extension, checks the
// signature, reads it, packs the layers with their tables and writes the output
// atomically, an existing output becoming its ".BAK" in the step that replaces it. The source is only ever
// read; a source that is not a regular file is never opened for longer than a look.
// With planned, the facts that the batch's plan found out about the item: looks made
// there are not made again (see PlannedFacts).
// All its disk work goes through fs.
ItemOutcome ConvertItem(const std::string& source, const std::string& output, FileSystem& fs,
                        const ConvertOptions& options = {}, const PlannedFacts* planned = nullptr);

// What a group's Commit said of an item's output: an output that could not be put in
// place makes the item a failure to write it.
void SettleCommit(ItemOutcome& outcome, const OutputGroup::Result& result);

}  // namespace kelvoran
