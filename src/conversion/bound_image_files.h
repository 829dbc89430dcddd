#pragma once

#include <string>

#include "formats/jww/jww_document.h"
#include "util/file_system.h"

namespace kelvoran {

// The bound images of a JWW file on disk while the file is converted: after the read
// each image waits in a file of its own in a temporary folder, named as the image, and
// the write stores back those that texts still place and whose files are still there.
// The folder is the caller's (the window's "TEMP" folder, a private folder of the
// command line) and ends with '/'. Only images with plain file names ever get a file.

// Writes each image into folder + Name, replacing a file of that name but never
// following a symbolic link planted there; a later image of the same name wins. The
// images' bytes leave the document as they are written. On failure the files this call
// wrote are removed again and reason says which image could not be unpacked and why.
bool UnpackBindImages(TJwwDocument& doc, const std::string& folder, FileSystem& fs,
                      std::string* reason);

// Marks the images that texts place (MarkReferencedImages), keeps the mark only where
// the image's file exists, and loads each marked image from its file as it is now. False,
// with the image named in reason, when a file that is there cannot be read.
bool ReloadBindImages(TJwwDocument& doc, const std::string& folder, FileSystem& fs,
                      std::string* reason);

// Deletes the file of every listed image; failures are ignored.
void DeleteTempImages(const TJwwDocument& doc, const std::string& folder, FileSystem& fs);

}  // namespace kelvoran
