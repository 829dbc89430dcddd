#pragma once

#include <string>

namespace kelvoran::cli {

// How the paths a user gives are spelt: POSIX systems separate names with '/' alone (a '\'
// is a byte of a name); Windows takes '\' as well and begins a path with a drive ("C:").
enum class PathSyntax { Posix, Windows };
#ifdef _WIN32
inline constexpr PathSyntax kSystemPathSyntax = PathSyntax::Windows;
#else
inline constexpr PathSyntax kSystemPathSyntax = PathSyntax::Posix;
#endif

bool IsSeparator(char c, PathSyntax syntax);

// The path without the separators at its end; a root stays whole ("/", "C:\"), for "C:"
// alone names the current folder of drive C.
std::string WithoutTrailingSeparators(std::string path, PathSyntax syntax);

// Whether the conversion can open a file by this path: it is shorter than PATH_MAX bytes
// on POSIX systems; on Windows, whose file system takes long paths (\\?\), it is shorter
// than 32,767 UTF-16 units with the prefix, whatever PATH_MAX the C library says.
bool FitsTheSystem(const std::string& path, PathSyntax syntax);

// The last name of a path, which a file given by its path keeps under the output folder:
// what follows the last separator (or a drive's colon, "C:a.jww"); the path when there is
// none. It never holds a separator, so an output never leaves the output folder.
std::string LastName(const std::string& path, PathSyntax syntax);

}  // namespace kelvoran::cli
