#pragma once

namespace kelvoran {

// The kind of cause behind a result other than Converted or Planned, so that a front end
// can say it in its own language; Reason says the same in English with the details.
enum class Cause {
  None,
  NotADrawing,        // the name has no drawing extension
  WrongSignature,     // the content lacks the format's signature
  NotListed,          // the file or folder could not be listed or examined
  NamedTwice,         // the batch names the same file again; it is converted once
  NotRegularFile,     // a FIFO, device or folder stands at the name
  CannotOpen,         // the source cannot be opened
  CannotRead,         // reading the source failed
  TooLarge,           // the file does not fit in memory
  NotReadable,        // the content is not a readable file of its format
  OutputIsSource,     // the output or its backup would be the source itself
  OutputIsOtherSource,// the output or its backup would be another source of the batch
  OutputTaken,        // another item of the batch writes the same output
  BackupTaken,        // another item's backup would be replaced
  OutputFolder,       // an output folder is a link, not a folder, or cannot be made
  OutputIsFolder,     // a folder stands at the output name
  CannotBackUp,       // the previous output cannot be kept as the backup
  ImageFolder,        // no temporary folder for the bound images
  BoundImage,         // a bound image cannot be unpacked or read back
  CannotEncode,       // a value does not fit its field in the output format
  CannotWrite,        // the output cannot be created, written, flushed or renamed
  SourceChanged,      // another program rewrote or cut the source while it was converted
  HeldOpen,           // another program kept the source, the output or its backup open
  Unexpected,         // anything else
};

}  // namespace kelvoran
