#pragma once

#include <string>

#include "util/byte_string.h"
#include "util/file_system.h"

namespace kelvoran {

// Outputs are written under a temporary name in the output folder and renamed into place,
// so an interrupted conversion never leaves a partial drawing under the output name. The
// temporary name starts with a dot and carries the writer's process id; it has no drawing
// extension, so no listing or batch ever takes it for a drawing.
inline constexpr const char* kOutputTempPrefix = ".kelvoran-tmp-";

bool WriteOutputFile(const std::string& path, ByteView data, FileSystem& fs = SystemFileSystem());

// Removes temporary outputs that an earlier, killed run left in folder. Only files whose
// writing process no longer exists are removed, so parallel conversions into the same
// folder are safe.
void RemoveStaleOutputTemps(const std::string& folder);

// True when both paths name the same existing file (also through links or another
// spelling of the folder).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace kelvoran
