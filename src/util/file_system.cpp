/*
 * Forwards file operations to the matching system or C library call and returns its result
 * unchanged, so short counts and errno reach the caller. RealPath and ListOpenFolder do more: they
 * copy what the library hands them into C++ values and release it before returning. Descriptors
 * and mappings belong to the caller, who must close or unmap them.
 */
#include "util/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace kelvoran {

int FileSystem::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileSystem::Read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t FileSystem::Write(int fd, const void* buffer, size_t size) {
  return ::write(fd, buffer, size);
}
int FileSystem::Fsync(int fd) { return ::fsync(fd); }
int FileSystem::Close(int fd) { return ::close(fd); }
int FileSystem::Rename(const char* from, const char* to) { return std::rename(from, to); }
int FileSystem::Unlink(const char* path) { return ::unlink(path); }
// mkostemp writes the made name over the trailing XXXXXX, so name_template must be a writable
// buffer.
int FileSystem::MakeTemp(char* name_template) { return ::mkostemp(name_template, O_CLOEXEC); }
int FileSystem::Stat(const char* path, struct stat* st) { return ::stat(path, st); }
int FileSystem::Lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int FileSystem::Fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int FileSystem::Mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int FileSystem::Flock(int fd, int operation) { return ::flock(fd, operation); }
void* FileSystem::Mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return ::mmap(address, length, protection, flags, fd, offset);
}
int FileSystem::Munmap(void* address, size_t length) { return ::munmap(address, length); }
bool FileSystem::RealPath(const std::string& path, std::string& resolved) {
  // Given a null buffer, realpath allocates the result itself, hence the free below; on failure
  // resolved stays as it was.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return false;
  resolved = real;
  ::free(real);
  return true;
}

int FileSystem::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileSystem::Access(const char* path, int mode) { return ::access(path, mode); }
int FileSystem::Rmdir(const char* path) { return ::rmdir(path); }
char* FileSystem::MakeTempFolder(char* name_template) { return ::mkdtemp(name_template); }
int FileSystem::OpenAt(int folder_fd, const char* name, int flags) { return ::openat(folder_fd, name, flags); }
int FileSystem::StatAt(int folder_fd, const char* name, struct stat* st, int flags) {
  return ::fstatat(folder_fd, name, st, flags);
}

// Appends to entries without clearing them. The duplicate shares its read position with folder_fd,
// so the stream is rewound: a second listing would otherwise start where the last one ended.
bool FileSystem::ListOpenFolder(int folder_fd, std::vector<FolderEntry>& entries) {
  // fdopendir takes the descriptor over; the caller keeps its own.
  const int fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    // close may overwrite errno, so the error of fdopendir is kept across it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  ::rewinddir(dir);
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      error = errno;
      break;
    }
    // Skips exactly "." and ".."; names such as ".a" or "..a" are kept.
    if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0'))) continue;
    FolderEntry entry;
    entry.Name = e->d_name;
    // A link is reported as a link, whatever it leads to; a FIFO or socket falls to Other.
    switch (e->d_type) {
      case DT_REG: entry.Type = FolderEntry::Kind::File; break;
      case DT_DIR: entry.Type = FolderEntry::Kind::Folder; break;
      case DT_LNK: entry.Type = FolderEntry::Kind::Link; break;
      case DT_UNKNOWN: entry.Type = FolderEntry::Kind::Unknown; break;
      default: entry.Type = FolderEntry::Kind::Other; break;
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  errno = error;
  return error == 0;
}

FileSystem& SystemFileSystem() {
  // Constructed on the first call, so static initialisers elsewhere can use it too.
  static FileSystem real;
  return real;
}

}  // namespace kelvoran
