#include "conversion/bound_image_files.h"

#include <cerrno>
#include <cstring>
#include <vector>
#include <utility>

#include "conversion/image_file_name.h"
#include "formats/jww/bind_images.h"
#include "util/file_io.h"
#include "util/file_operation.h"
#include "util/text.h"

namespace kelvoran {

namespace {

// The image's file, or an empty path when its name must not or cannot name one (why then
// says why a plain name cannot).
std::string TempPathOf(const std::string& folder, ByteView name, std::string* why = nullptr) {
  std::string cannot;
  if (!IsPlainImageName(name)) return {};
  const std::string file = ImageFileName(name, kSystemDiskNames, why ? *why : cannot);
  return file.empty() ? std::string() : folder + file;
}

bool EntryExists(const std::string& path, FileSystem& fs) {
  FileInfo st;
  return fs.Info(path, Links::DoNotFollow, st) && !st.IsFolder();
}

std::string Failure(const char* what, ByteView name, const char* why) {
  return std::string(what) + " " + FilterControlChars(name) + ": " + why;
}

// The errno of a failure, for a file system that failed without setting one.
int ErrorOrIo(int error) { return error != 0 ? error : EIO; }

// Creates or replaces the image's file; 0 on success, or the errno of the failure, the
// partial file then removed.
int CreateTempImage(const std::string& path, ByteView data, FileSystem& fs) {
  errno = 0;
  // Not through a link, and a FIFO planted under the image's name does not hang the
  // conversion.
  const SystemHandle file = fs.OpenForWriting(path, 0600, Links::DoNotFollow);
  if (file == kNoHandle) return ErrorOrIo(errno);
  FileInfo st;
  int error = !fs.InfoOf(file, st) ? ErrorOrIo(errno) : st.IsFile() ? 0 : EINVAL;
  if (error != 0) {
    fs.Close(file);
    return error;  // not ours to remove: it was there before
  }
  error = WriteToFile(file, data, fs) ? 0 : ErrorOrIo(errno);
  errno = 0;
  if (!fs.Close(file) && error == 0) error = ErrorOrIo(errno);
  if (error != 0) fs.Remove(path);
  return error;
}

// Reads the image's file as it is now; a link or anything but a regular file is refused.
bool ReadTempImage(const std::string& path, ByteString& out, FileSystem& fs, std::string& why) {
  errno = 0;
  const SystemHandle file = fs.OpenForReading(path, Links::DoNotFollow);
  if (file == kNoHandle) {
    why = ErrnoText(ErrorOrIo(errno));
    return false;
  }
  FileInfo st;
  bool ok = false;
  if (!fs.InfoOf(file, st)) {
    why = ErrnoText(ErrorOrIo(errno));
  } else if (!st.IsFile()) {
    why = "not a regular file";
  } else if (!ReadFromFile(file, kWholeFile, out, fs)) {
    why = ErrnoText(ErrorOrIo(errno));
  } else {
    ok = true;
  }
  fs.Close(file);
  return ok;
}

// An image gets a file when it carries data (a negative size counts: it leaves an empty
// file) and its name is a plain file name.
bool GetsFile(const TBindImageType& image) {
  return !image.Name.empty() && image.Size != 0 && IsPlainImageName(image.Name);
}

}  // namespace

bool UnpackBindImages(TJwwDocument& doc, const std::string& folder, FileSystem& fs,
                      std::string* reason) {
  std::vector<TBindImageType>& images = doc.BindImages;
  size_t written = 0;  // the images before this one are on disk
  bool ok = RunFileOperation(
      [&] {
        std::vector<ByteView> names;
        for (const TBindImageType& image : images)
          if (GetsFile(image)) names.push_back(image.Name);
        std::string why;
        if (size_t clash = ClashingImageName(names, kSystemDiskNames, why); clash < names.size()) {
          if (reason) *reason = Failure("cannot unpack bound image", names[clash], why.c_str());
          return false;
        }
        for (; written < images.size(); ++written) {
          TBindImageType& image = images[written];
          ByteString data = std::move(image.Data);  // only the file keeps the bytes from here
          image.Data = ByteString();
          if (!GetsFile(image)) continue;
          const std::string path = TempPathOf(folder, image.Name, &why);
          if (int error = path.empty() ? 0 : CreateTempImage(path, data, fs); error != 0) why = ErrnoText(error);
          if (!why.empty()) {
            if (reason) *reason = Failure("cannot unpack bound image", image.Name, why.c_str());
            return false;
          }
        }
        return true;
      },
      reason);
  // A failed read must not leave images behind that a later drawing could pick up. A
  // name written twice is removed twice, which does no harm.
  if (!ok) {
    RunFileOperation([&] {
      for (size_t i = 0; i < written; ++i) {
        if (GetsFile(images[i])) fs.Remove(TempPathOf(folder, images[i].Name));
      }
      return true;
    });
  }
  return ok;
}

bool ReloadBindImages(TJwwDocument& doc, const std::string& folder, FileSystem& fs,
                      std::string* reason) {
  return RunFileOperation(
      [&] {
        MarkReferencedImages(doc);
        for (TBindImageType& image : doc.BindImages) {
          if (!image.Used) continue;
          // An image whose file has gone is left out of the drawing, not a failure.
          std::string path = TempPathOf(folder, image.Name);
          image.Used = !path.empty() && EntryExists(path, fs);
          if (!image.Used) continue;
          std::string why;
          if (!ReadTempImage(path, image.Data, fs, why)) {
            if (reason) *reason = Failure("cannot read bound image", image.Name, why.c_str());
            return false;
          }
        }
        return true;
      },
      reason);
}

void DeleteTempImages(const TJwwDocument& doc, const std::string& folder, FileSystem& fs) {
  RunFileOperation([&] {
    for (const TBindImageType& image : doc.BindImages) {
      std::string path = TempPathOf(folder, image.Name);
      if (!path.empty() && EntryExists(path, fs)) fs.Remove(path);
    }
    return true;
  });
}

}  // namespace kelvoran
