#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "util/byte_string.h"

namespace kelvoran {

// The bound images of a drawing wait in a temporary folder in files named as the images,
// and the names come from inside the drawing: Shift-JIS bytes (code page 932) that the
// drawing's program wrote on Windows. These say which file a name becomes on a disk of
// either system, and refuse the names that would not be a file of the image's own.
enum class DiskNames { Posix, Windows };
#ifdef _WIN32
inline constexpr DiskNames kSystemDiskNames = DiskNames::Windows;
#else
inline constexpr DiskNames kSystemDiskNames = DiskNames::Posix;
#endif

// The name of an image's file, from a name that IsPlainImageName accepts: on POSIX systems
// the bytes as they are, on Windows their UTF-8 (the file system makes UTF-16 of it).
// Empty, with why, when the name cannot or must not name a file there: on POSIX systems
// one longer than NAME_MAX bytes or holding a zero byte; on Windows one that is not
// Shift-JIS text, longer than 255 characters, holding a control character or one of
// <>:"/\|?*, ending in a dot or a space (which Windows leaves out), or naming a device
// (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, with any extension, in any case).
std::string ImageFileName(ByteView name, DiskNames disk, std::string& why);

// Of the names of one drawing's images that get files, the index of the first that would
// land in the file of another image, with why; names.size() when there is none. Names equal
// byte for byte are one image's file on every disk (the later image wins). On Windows also
// names equal but for case as the disk compares them (two codes of one character count as
// equal), and a name shaped like a short 8.3 name when another image has a long name, for
// which the system may make that very short name. Names without a file of their own
// (ImageFileName) are left to ImageFileName.
size_t ClashingImageName(const std::vector<ByteView>& names, DiskNames disk, std::string& why);

}  // namespace kelvoran
