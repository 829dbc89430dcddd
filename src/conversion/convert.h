#pragma once

#include <functional>
#include <string>

#include "util/file_system.h"

namespace kelvoran {

// Shows a text at once (the window's status line, or nothing for the command line).
using StatusSink = std::function<void(const std::string&)>;

enum class ConvertResult {
  Converted,
  ReadFailed,    // the source could not be read: no backup, no output
  WriteFailed,   // the output could not be written: no output left, the backup stays
  SameAsSource,  // the output path names the source file itself: refused, nothing touched
};

// Where the bound images of a JWW file wait between its read and its write. The caller
// owns the folder: the window uses its "TEMP" folder, the command line a private folder
// per run.
struct TempImageOptions {
  std::string TempImageFolder;  // ends with '/'
};

struct ConvertOptions {
  TempImageOptions Images;
  FileSystem* Fs = nullptr;  // the system's file system when null; tests inject faults here
};

// Each conversion reads the source, moves an existing output aside to its ".BAK" name,
// packs the layers, moves the layer tables with them and writes the output atomically.
// The source file is only ever read.
ConvertResult ConvertJwwFile(const std::string& source, const std::string& output,
                             const StatusSink& status, const ConvertOptions& options);
ConvertResult ConvertJwsFile(const std::string& source, const std::string& output,
                             const StatusSink& status, const ConvertOptions& options);
ConvertResult ConvertJwcFile(const std::string& source, const std::string& output,
                             const StatusSink& status, const ConvertOptions& options);
ConvertResult ConvertJwkFile(const std::string& source, const std::string& output,
                             const StatusSink& status, const ConvertOptions& options);

// Moves an existing file at path to the same name with the extension ".BAK", replacing
// an older backup. Failures are not reported; the caller sees them as a file still at path.
void BackupOutputFile(const std::string& path, FileSystem& fs = SystemFileSystem());

}  // namespace kelvoran
