#pragma once

#include "util/file_system.h"

#include <optional>
#include <string>

class QMimeData;

namespace kelvoran {

// The folder a drag from a file manager carries: exactly one local folder, as the seam
// takes paths, ending with a separator. On POSIX systems the bytes come from the URL's own
// percent-encoding, so a folder whose name is not UTF-8 arrives as it is on disk. Nothing
// for files, several items or anything else.
std::optional<std::string> DroppedFolder(const QMimeData* data, FileSystem& fs);

}  // namespace kelvoran
