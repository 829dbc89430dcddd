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
  out.clear();
  FileInfo info;
  if (fs.InfoOf(file, info) && info.IsFile() && info.Size > 0)
    out.reserve(static_cast<size_t>(std::min<uint64_t>(max_bytes, info.Size)));
  char chunk[65536];
  while (out.size() < max_bytes) {
    size_t want = std::min(sizeof chunk, max_bytes - out.size());
    int64_t got = fs.Read(file, chunk, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    out.append(chunk, static_cast<size_t>(got));
  }
  return true;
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

SystemHandle OpenFileForReading(const std::string& path, FileSystem& fs) {
  const SystemHandle file = fs.OpenForReading(path, Links::Follow);
  if (file == kNoHandle) return kNoHandle;
  FileInfo info;
  int error = !fs.InfoOf(file, info) ? errno : info.IsFile() ? 0 : info.IsFolder() ? EISDIR : EINVAL;
  if (error != 0) {
    fs.Close(file);
    errno = error;  // left for the reason of the failed read
    return kNoHandle;
  }
  return file;
}

}  // namespace

bool ReadWholeFile(const std::string& path, ByteString& out, FileSystem& fs) {
  FileHandle file(OpenFileForReading(path, fs), fs);
  if (!file.open()) return false;
  return ReadFromFile(file.get(), kWholeFile, out, fs);
}

bool ReadFilePrefix(const std::string& path, size_t max_bytes, ByteString& out, FileSystem& fs) {
  FileHandle file(OpenFileForReading(path, fs), fs);
  if (!file.open()) return false;
  return ReadFromFile(file.get(), max_bytes, out, fs);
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

bool IsRootPath(const std::string& path) {
  if (path == "/") return true;
#ifdef _WIN32
  if (path.size() == 3 && path[1] == ':' && IsPathSeparator(path[2])) return true;
  // \\server\share\ : two names after the leading pair, the last separator kept.
  if (path.size() > 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    int separators = 0;
    for (size_t i = 2; i + 1 < path.size(); ++i) separators += IsPathSeparator(path[i]);
    return separators <= 1;
  }
#endif
  return false;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kelvoran
