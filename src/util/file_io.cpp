#include "util/file_io.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kelvoran {


bool ReadFromFile(SystemHandle file, size_t max_bytes, ByteString& out, FileSystem& fs) {
  FileInfo info;
  const bool sized = fs.InfoOf(file, info) && info.IsFile();
  return ReadFromFile(file, max_bytes, out, fs, sized ? info.Size : 0);
}

bool ReadInto(SystemHandle file, uint64_t want, uint64_t expected, ByteString& room, size_t start, size_t& used,
              FileSystem& fs) {
  const uint64_t goal = std::min(want, expected + 1);  // a byte past the size to see the end
  if (room.size() - start < goal) room.resize(start + static_cast<size_t>(goal));
  while (used < want) {
    if (start + used == room.size()) room.resize(room.size() + std::max<size_t>(room.size() / 2, 64 * 1024));
    const size_t ask = static_cast<size_t>(std::min<uint64_t>(room.size() - start - used, want - used));
    const int64_t got = fs.Read(file, room.data() + start + used, ask);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (static_cast<size_t>(got) < ask && used == expected) break;
  }
  return true;
}

bool ReadFromFile(SystemHandle file, size_t max_bytes, ByteString& out, FileSystem& fs, uint64_t size) {
  out.clear();
  // Without a size (a pipe), room for the first reads rather than for one byte.
  if (size == 0) out.resize(std::min<size_t>(max_bytes, 64 * 1024));
  size_t used = 0;
  const bool read = ReadInto(file, max_bytes, size, out, 0, used, fs);
  out.resize(used);
  return read;
}

bool WriteToFile(SystemHandle file, ByteView data, FileSystem& fs) {
  size_t done = 0;
  while (done < data.size()) {
    int64_t n = fs.Write(file, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // No progress and no error: going round again would never end.
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// size receives the file's size, for the read.
SystemHandle OpenFileForReading(const std::string& path, FileSystem& fs, uint64_t& size) {
  const SystemHandle file = fs.OpenForReading(path, Links::Follow);
  if (file == kNoHandle) return kNoHandle;
  FileInfo info;
  int error = !fs.InfoOf(file, info) ? errno : info.IsFile() ? 0 : info.IsFolder() ? EISDIR : EINVAL;
  if (error != 0) {
    fs.Close(file);
    errno = error;  // left for the reason of the failed read
    return kNoHandle;
  }
  size = info.Size;
  return file;
}

}  // namespace

bool ReadWholeFile(const std::string& path, ByteString& out, FileSystem& fs) {
  uint64_t size = 0;
  FileHandle file(OpenFileForReading(path, fs, size), fs);
  if (!file.open()) return false;
  return ReadFromFile(file.get(), kWholeFile, out, fs, size);
}

bool ReadFilePrefix(const std::string& path, size_t max_bytes, ByteString& out, FileSystem& fs) {
  uint64_t size = 0;
  FileHandle file(OpenFileForReading(path, fs, size), fs);
  if (!file.open()) return false;
  return ReadFromFile(file.get(), max_bytes, out, fs, size);
}

bool FileExists(const std::string& path, FileSystem& fs) {
  FileInfo info;
  return fs.Info(path, Links::Follow, info) && !info.IsFolder();
}

bool DirectoryExists(const std::string& path, FileSystem& fs) {
  FileInfo info;
  return fs.Info(path, Links::Follow, info) && info.IsFolder();
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries, FileSystem& fs) {
  FileHandle handle(fs.OpenFolder(folder.empty() ? "." : folder), fs);
  return handle.open() && fs.ListOpenFolder(handle.get(), entries);
}

bool RemoveTree(const std::string& folder, FileSystem& fs) {
  std::vector<FolderEntry> entries;
  ListFolder(folder, entries, fs);
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  for (const FolderEntry& e : entries) {
    const std::string path = base + e.Name;
    FileInfo info;
    if (fs.Info(path, Links::DoNotFollow, info) && info.IsFolder()) RemoveTree(path, fs);
    else fs.Remove(path);
  }
  return fs.RemoveFolder(folder);
}

SystemHandle CreateTempFile(const std::string& folder, const std::string& prefix, uint32_t permissions,
                            std::string& name, FileSystem& fs) {
  std::string pattern = folder + prefix + "XXXXXX";
  const SystemHandle file = fs.CreateTemporary(pattern, permissions);
  if (file != kNoHandle) name = std::move(pattern);
  return file;
}

void FlushFolder(const std::string& folder, FileSystem& fs) {
  FileHandle handle(fs.OpenFolder(folder.empty() ? "." : folder), fs);
  if (handle.open()) fs.Flush(handle.get());
}

bool RemoveFile(const std::string& path, FileSystem& fs) { return fs.Remove(path); }

bool WriteWholeFile(const std::string& path, ByteView data, FileSystem& fs) {
  FileHandle file(fs.OpenForWriting(path, 0666, Links::Follow), fs);
  if (!file.open()) return false;
  if (!WriteToFile(file.get(), data, fs) || !file.Close()) {
    fs.Remove(path);
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, ByteView data, const std::string& temp_prefix,
                         FileSystem& fs) {
  const std::string folder = FolderOf(path);
  std::string temp;
  const SystemHandle file = CreateTempFile(folder, temp_prefix, 0666, temp, fs);
  if (file == kNoHandle) return false;
  if (!WriteToFile(file, data, fs) || !fs.Flush(file) || !fs.PutInPlace(file, temp, path)) {
    fs.Discard(file, temp);
    return false;
  }
  fs.Close(file);  // flushed before it was put in place: a failing close loses nothing
  FlushFolder(folder, fs);  // the rename itself reaches the disk
  return true;
}

#ifdef _WIN32

// Windows has no creation mask: a new file takes the rights its folder passes on.
uint32_t ProcessUmask() { return 0; }

std::string ErrnoText(int error) {
  // The C library's words for some values are odd ("Resource device" for EBUSY, "Not
  // enough space" for ENOMEM) or missing (ELOOP); the values the file system reports read
  // as they do on Linux, so a reason is the same sentence on both systems.
  static const struct {
    int Error;
    const char* Text;
  } kTexts[] = {
      {ENOENT, "No such file or directory"}, {EACCES, "Permission denied"},
      {EBUSY, "Device or resource busy"},    {EEXIST, "File exists"},
      {ENOSPC, "No space left on device"},   {ENOTDIR, "Not a directory"},
      {EISDIR, "Is a directory"},            {ENOTEMPTY, "Directory not empty"},
      {EINVAL, "Invalid argument"},          {EXDEV, "Invalid cross-device link"},
      {ENAMETOOLONG, "File name too long"},  {EROFS, "Read-only file system"},
      {ENOMEM, "Cannot allocate memory"},    {EBADF, "Bad file descriptor"},
      {EMFILE, "Too many open files"},       {ELOOP, "Too many levels of symbolic links"},
      {EIO, "Input/output error"},           {ENODEV, "No such device"},
      {EILSEQ, "Invalid or incomplete multibyte or wide character"},
  };
  for (const auto& t : kTexts)
    if (t.Error == error) return t.Text;
  char buffer[256];
  if (::strerror_s(buffer, sizeof buffer, error) != 0) return "Unknown error " + std::to_string(error);
  return buffer;
}

#else

namespace {

uint32_t ReadUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Initialised with the program's static data, before main and so before any thread.
const uint32_t kProcessUmask = ReadUmask();

}  // namespace

uint32_t ProcessUmask() { return kProcessUmask; }

std::string ErrnoText(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, which need not be in buffer.
  return ::strerror_r(error, buffer, sizeof buffer);
}

#endif  // _WIN32

std::string FileErrorText(const char* action) {
  int error = errno;
  if (error == 0) return action;
  return std::string(action) + ": " + ErrnoText(error);
}

SystemHandle StandardInput() {
#ifdef _WIN32
  return reinterpret_cast<SystemHandle>(::GetStdHandle(STD_INPUT_HANDLE));
#else
  return STDIN_FILENO;
#endif
}

std::FILE* StreamFor(SystemHandle file) {
#ifdef _WIN32
  const int fd = ::_open_osfhandle(file, _O_BINARY | _O_WRONLY);
  if (fd < 0) return nullptr;
  return ::_fdopen(fd, "wb");
#else
  return ::fdopen(static_cast<int>(file), "w");
#endif
}

namespace {

// Where the folder part of path ends: just after its last separator; 0 when it has none.
// Paths are UTF-8, whose multi-byte characters hold no byte below 0x80, so a '\\' byte on
// Windows is always a separator (never the second byte of a Shift-JIS character).
size_t FolderEnd(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsPathSeparator(path[i - 1])) return i;
#ifdef _WIN32
  // "C:plan.jww" is plan.jww in drive C's current folder: "C:" is its folder part.
  if (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z')) return 2;
#endif
  return 0;
}

}  // namespace

std::string FolderOf(const std::string& path) { return path.substr(0, FolderEnd(path)); }

std::string NameOf(const std::string& path) { return path.substr(FolderEnd(path)); }

}  // namespace kelvoran
