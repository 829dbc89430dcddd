#include "formats/jww/bind_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "formats/jww/archive.h"
#include "formats/jww/jww_document.h"
#include "util/file_io.h"
#include "util/text.h"

namespace kelvoran {

namespace {

// A text that places an image starts with this marker, then the image's name up to the
// first comma, then parameters only the drawing program reads.
constexpr ByteView kImageReferencePrefix = "^@BM%temp%";

// The image names come from the drawing, so they must not reach outside the temporary
// folder: no separators of either system, no drive colon, no "." or "..". A backslash is
// looked for as a character, not as a byte, because it is also the second byte of many
// double-byte characters that are fine in a file name.
bool IsPlainImageName(ByteView name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/:") != ByteView::npos) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(name[i]);
    if (IsShiftJisLeadByte(b)) {
      ++i;
    } else if (b == '\\') {
      return false;
    }
  }
  return true;
}

// Names the file system can hold as one directory entry.
bool CanBeFileName(ByteView name) {
  return name.size() <= NAME_MAX && name.find('\0') == ByteView::npos;
}

// The temporary file of an image, or an empty path when the name must not name one.
std::string TempPathOf(const BindImageOptions& options, ByteView name) {
  if (!IsPlainImageName(name) || !CanBeFileName(name)) return {};
  return options.TempImageFolder + std::string(name);
}

FileSystem& FsOf(const BindImageOptions& options) {
  return options.Fs ? *options.Fs : SystemFileSystem();
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Creates or replaces the temporary file. A symbolic link planted under the image's name
// is refused rather than followed.
bool CreateTempImage(const std::string& path, ByteView data, FileSystem& fs) {
  int fd = fs.Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteToFd(fd, data, fs);
  ok = fs.Close(fd) == 0 && ok;
  if (!ok) fs.Unlink(path.c_str());
  return ok;
}

bool ReadTempImage(const std::string& path, ByteString& out, FileSystem& fs) {
  int fd = fs.Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ReadFromFd(fd, kWholeFile, out, fs);
  fs.Close(fd);
  return ok;
}

// The image name of a text that places an image: the part between the marker and the
// first comma. False for any other text, and when the name would be empty.
bool ImageReferenceName(ByteView text, ByteView& name) {
  if (text.size() <= kImageReferencePrefix.size() || !text.starts_with(kImageReferencePrefix))
    return false;
  size_t comma = text.find(',', kImageReferencePrefix.size());
  if (comma == ByteView::npos || comma == kImageReferencePrefix.size()) return false;
  name = text.substr(kImageReferencePrefix.size(), comma - kImageReferencePrefix.size());
  return true;
}

void MarkReferencedImages(const TEntityLists& lists, const std::vector<ByteString>& upper_names,
                          std::vector<TBindImageType>& images) {
  for (const TEntMoji& text : lists.Texts) {
    ByteView name;
    if (!ImageReferenceName(text.Text, name)) continue;
    ByteString wanted = AsciiUpper(name);
    for (size_t i = 0; i < images.size(); ++i) {
      if (ByteView(upper_names[i]).starts_with(wanted)) {
        images[i].Used = true;
        break;
      }
    }
  }
}

void ExtractEntries(ByteReader& in, TJwwDocument& doc, const BindImageOptions& options,
                    std::vector<std::string>& created) {
  for (TBindImageType& image : doc.BindImages) {
    image.Name = ReadArchiveString(in);
    image.Size = in.I32();
    if (image.Name.empty() || image.Size == 0) continue;
    // A negative size carries no data; data cut short by the end of the file are kept
    // as far as they go.
    ByteView data = in.ReadAvailable(image.Size > 0 ? static_cast<size_t>(image.Size) : 0);
    if (!options.ExtractBindImages || !IsPlainImageName(image.Name)) continue;
    if (!CanBeFileName(image.Name)) throw InputError("image name cannot name a file");
    std::string path = options.TempImageFolder + image.Name;
    if (!CreateTempImage(path, data, FsOf(options))) throw InputError("cannot write temporary image");
    if (std::find(created.begin(), created.end(), path) == created.end()) created.push_back(path);
  }
}

}  // namespace

void ClearBindImages(TJwwDocument& doc) {
  doc.BindImages.clear();
  doc.BindImageCount = 0;
}

void ReadBindImages(ByteReader& in, TJwwDocument& doc, const BindImageOptions& options) {
  ClearBindImages(doc);
  if (!options.ExtractBindImages && !options.LoadBindImages) return;
  doc.BindImageCount = in.I32();
  if (doc.BindImageCount <= 0) return;
  // Each entry takes at least a one-byte name and a four-byte size.
  in.RequireRoomFor(static_cast<uint64_t>(doc.BindImageCount), 5, "bound image");
  doc.BindImages.resize(static_cast<size_t>(doc.BindImageCount));
  // A failed read must not leave images behind that a later drawing could pick up.
  std::vector<std::string> created;
  try {
    ExtractEntries(in, doc, options, created);
  } catch (...) {
    for (const std::string& path : created) FsOf(options).Unlink(path.c_str());
    throw;
  }
}

void WriteBindImages(ByteWriter& out, TJwwDocument& doc, const BindImageOptions& options) {
  std::vector<TBindImageType>& images = doc.BindImages;
  std::vector<ByteString> upper_names;
  upper_names.reserve(images.size());
  for (TBindImageType& image : images) {
    image.Used = false;
    upper_names.push_back(AsciiUpper(image.Name));
  }
  MarkReferencedImages(doc.Drawing.Entities, upper_names, images);
  for (const TEntBlockDef& def : doc.Drawing.BlockDefs)
    MarkReferencedImages(def.Entities, upper_names, images);

  int32_t count = 0;
  for (TBindImageType& image : images) {
    if (!image.Used) continue;
    std::string path = TempPathOf(options, image.Name);
    image.Used = options.ExtractBindImages && !path.empty() && EntryExists(path);
    if (image.Used) ++count;
  }
  out.I32(count);

  for (const TBindImageType& image : images) {
    if (!image.Used) continue;
    WriteArchiveString(out, image.Name);
    ByteString data;
    if (!ReadTempImage(TempPathOf(options, image.Name), data, FsOf(options)))
      throw OutputError("cannot read temporary image");
    if (data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      throw OutputError("image too large for its size field");
    out.I32(static_cast<int32_t>(data.size()));
    out.Bytes(data);
  }
}

void DeleteTempImages(const TJwwDocument& doc, const BindImageOptions& options) {
  for (const TBindImageType& image : doc.BindImages) {
    std::string path = TempPathOf(options, image.Name);
    if (!path.empty() && EntryExists(path)) FsOf(options).Unlink(path.c_str());
  }
}

}  // namespace kelvoran
