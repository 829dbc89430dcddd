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

// The path spelt with one separator, as the system's users read paths: on Windows, which
// takes '/' for '\' everywhere (in the \\?\ form too, as the program reads it), every '/'
// becomes '\', so that a report never shows C:\in/a\x.jww; on POSIX systems, where '\'
// is a byte of a name, the path stays as it is.
std::string WithOneSeparator(std::string path, PathSyntax syntax);

// Whether the conversion can open a file by this path: it is shorter than PATH_MAX bytes
// on POSIX systems; on Windows, whose file system takes long paths (\\?\), it is shorter
// than 32,767 UTF-16 units with the prefix, whatever PATH_MAX the C library says.
bool FitsTheSystem(const std::string& path, PathSyntax syntax);

// The last name of a path, which a file given by its path keeps under the output folder:
// what follows the last separator (or a drive's colon, "C:a.jww"); the path when there is
// none. It never holds a separator, so an output never leaves the output folder.
std::string LastName(const std::string& path, PathSyntax syntax);

// Where a path below base keeps its place under the output folder: its names after those of
// base, joined with the system's separator ("a/b/x.jww", on Windows "a\b\x.jww"; "" for
// base itself). Decided on the spelling alone, name by name (repeated separators count as
// one): "base2/x" is not below "base", and a path spelt "sub/../x" or "./x" below base is
// refused, since only the disk could tell where it leads. Names are compared as the system
// finds them: byte for byte on POSIX systems, without case on Windows (FoldedName), whose
// disks take "Plans" and "plans" for one folder. False, with the reason, when the path
// has no such place.
bool PlaceBelow(const std::string& base, const std::string& path, PathSyntax syntax, std::string& relative,
                std::string& reason);

}  // namespace kelvoran::cli
