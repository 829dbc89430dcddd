#include "util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kelvoran {


bool ReadFromFd(int fd, size_t max_bytes, ByteString& out, FileSystem& fs) {
  out.clear();
  struct stat st;
  if (fs.Fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.reserve(std::min<size_t>(max_bytes, static_cast<size_t>(st.st_size)));
  char chunk[65536];
  while (out.size() < max_bytes) {
    size_t want = std::min(sizeof chunk, max_bytes - out.size());
    ssize_t got = fs.Read(fd, chunk, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    out.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

bool WriteToFd(int fd, ByteView data, FileSystem& fs) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = fs.Write(fd, data.data() + done, data.size() - done);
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

int OpenForReading(const std::string& path, FileSystem& fs) {
  // O_NONBLOCK: a FIFO or device put where a drawing was listed must not hang the open.
  int fd = fs.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct stat st;
  int error = fs.Fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (error != 0) {
    fs.Close(fd);
    errno = error;  // left for the reason of the failed read
    return -1;
  }
  return fd;
}

}  // namespace

bool ReadWholeFile(const std::string& path, ByteString& out, FileSystem& fs) {
  FileHandle fd(OpenForReading(path, fs), fs);
  if (fd.get() < 0) return false;
  return ReadFromFd(fd.get(), kWholeFile, out, fs);
}

bool ReadFilePrefix(const std::string& path, size_t max_bytes, ByteString& out, FileSystem& fs) {
  FileHandle fd(OpenForReading(path, fs), fs);
  if (fd.get() < 0) return false;
  return ReadFromFd(fd.get(), max_bytes, out, fs);
}

bool FileExists(const std::string& path, FileSystem& fs) {
  struct stat st;
  return fs.Stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path, FileSystem& fs) {
  struct stat st;
  return fs.Stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries, FileSystem& fs) {
  FileHandle fd(fs.Open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), fs);
  return fd.get() >= 0 && fs.ListOpenFolder(fd.get(), entries);
}

bool RemoveTree(const std::string& folder, FileSystem& fs) {
  std::vector<FolderEntry> entries;
  ListFolder(folder, entries, fs);
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  for (const FolderEntry& e : entries) {
    const std::string path = base + e.Name;
    struct stat st;
    if (fs.Lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveTree(path, fs);
    else fs.Unlink(path.c_str());
  }
  return fs.Rmdir(folder.c_str()) == 0;
}

int CreateTempFile(const std::string& folder, const std::string& prefix, mode_t mode, std::string& name,
                   FileSystem& fs) {
  std::string pattern = folder + prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = fs.MakeTemp(buffer.data());
  if (fd < 0) return -1;
  name = buffer.data();
  // mkstemp makes the file 0600; it gets the bits a plain create would have given it.
  fs.Fchmod(fd, mode & 0777 & ~ProcessUmask());
  return fd;
}

void FlushFolder(const char* folder, FileSystem& fs) {
  FileHandle dir(fs.Open(*folder ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), fs);
  if (dir.get() >= 0) fs.Fsync(dir.get());
}

bool RemoveFile(const std::string& path, FileSystem& fs) { return fs.Unlink(path.c_str()) == 0; }

bool WriteWholeFile(const std::string& path, ByteView data, FileSystem& fs) {
  FileHandle fd(fs.Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), fs);
  if (fd.get() < 0) return false;
  if (!WriteToFd(fd.get(), data, fs) || !fd.Close()) {
    fs.Unlink(path.c_str());
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, ByteView data, const std::string& temp_prefix,
                         FileSystem& fs) {
  const std::string folder = FolderOf(path);
  std::string temp;
  FileHandle fd(CreateTempFile(folder, temp_prefix, 0666, temp, fs), fs);
  if (fd.get() < 0) return false;
  bool ok = WriteToFd(fd.get(), data, fs) && fs.Fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  if (ok) ok = fs.Rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    fs.Unlink(temp.c_str());
    return false;
  }
  FlushFolder(folder.c_str(), fs);  // the rename itself reaches the disk
  return true;
}

namespace {

mode_t ReadUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Initialised with the program's static data, before main and so before any thread.
const mode_t kProcessUmask = ReadUmask();

}  // namespace

mode_t ProcessUmask() { return kProcessUmask; }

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

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kelvoran
