#pragma once

#include <string>

namespace kelvoran {

// The folder where this user's temporary files belong, without a separator at its end:
// $TMPDIR, or /tmp, on POSIX systems; on Windows the folder GetTempPathW names (%TMP%,
// %TEMP% or the profile's), in UTF-8.
std::string TemporaryFolder();

}  // namespace kelvoran
