#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelvoran {

// How Windows paths are read, apart from the system's own calls so that both systems can
// check it. The system's reading of a path (GetFullPathNameW, and every call given a path
// in the plain form) drops the dots and spaces at the end of each name: "a.\x.jww" opens
// "a\x.jww", another file, and "ABC Co., Ltd.\x.jww" a folder that is not there. Names
// listed from a disk written on another system (a NAS, a Samba share) keep them, so the
// program builds the "\\?\" form itself, which the system takes name for name.

// Where a path that does not start at a root is read from: for drive 0 the process's
// current folder, for a drive letter that drive's own current folder (Windows keeps one
// for each drive: "D:plan.jww" is read from it). Both are absolute paths. False, with
// errno set, when the system cannot say.
using CurrentFolderOf = std::function<bool(char drive, std::string& folder)>;

// The path in the "\\?\" form, UTF-8 with '\' between names: "C:\x", "\\server\share\x"
// and the "\\?\" and "\\?\UNC\" forms taken as they are, "C:x" from the drive's current
// folder, "\x" from the root of the current folder's drive or share, anything else from
// the current folder. '/' and '\' both separate names (no Windows name can hold either),
// repeated separators count as one, "." and ".." are resolved here ("..", at a root,
// stays there), and every other name is kept exactly as written. A path whose last name
// is a device name (IsWindowsDeviceName), other than in the "\\?\" and "\\.\" forms and
// on a share, names that device as the system reads it ("\\.\NUL"), and device is set.
// False with errno set (EINVAL for a path that has no such form, ENOENT for an empty one).
bool VerbatimWindowsPath(const std::string& path, const CurrentFolderOf& current, std::string& full,
                         bool& device);

// Whether Windows takes this name for one of its old devices wherever it is the last name
// of a path: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (with the superscript
// digits ¹ ² ³ too), in any case, whatever follows a dot or a colon, spaces before that
// not counting ("nul.txt", "Com1 .jww").
bool IsWindowsDeviceName(std::string_view name);

// Why a program of this system could not open a file or folder of this name, written
// faithfully as it stands: empty when it can. On Windows, a name ending in a dot or a
// space (every other program reads it without them) and a device name; on POSIX systems
// every name will do.
std::string NameThisSystemCannotOpen(std::string_view name);
// The same for every name of a path (separators as IsPathSeparator reads them), "." and
// ".." and the parts of a drive or a "\\?\" prefix aside: what the first such name gives.
std::string PathThisSystemCannotOpen(std::string_view path);

}  // namespace kelvoran
