#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kelvoran {

// One entry of a folder, with its kind where the listing tells it without a look of its own.
struct FolderEntry {
  enum class Kind { Unknown, File, Folder, Link, Other };
  std::string Name;
  Kind Type = Kind::Unknown;
};

// The few system calls that reading, backing up and writing drawings make, behind one
// small interface, so that tests can fail any one of them and check that no drawing is
// damaged or lost. The calls mean exactly what their POSIX namesakes mean and report
// failure the same way (-1 with errno set).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, size_t size);
  virtual ssize_t Write(int fd, const void* buffer, size_t size);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int MakeTemp(char* name_template);  // mkstemp
  // The questions that decide what a conversion does to a path (is it there, is it the
  // source, is it a link) go through here too, so a fault test reaches those decisions.
  virtual int Stat(const char* path, struct stat* st);
  virtual int Lstat(const char* path, struct stat* st);
  virtual int Fstat(int fd, struct stat* st);
  virtual int Mkdir(const char* path, mode_t mode);
  virtual int Flock(int fd, int operation);  // flock: who owns a temporary output
  // mmap and munmap: a source is mapped read-only rather than copied into memory.
  virtual void* Mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
  virtual int Munmap(void* address, size_t length);
  // realpath: the path with every link and "." or ".." resolved; false with errno set. On a
  // disk whose file numbers differ by spelling (FUSE), this and the folder's comparison of
  // names are what tell that two paths name one file.
  virtual bool RealPath(const std::string& path, std::string& resolved);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Access(const char* path, int mode);
  virtual int Rmdir(const char* path);
  virtual char* MakeTempFolder(char* name_template);  // mkdtemp: made with mode 0700
  // Folders: openat and fstatat below an open folder (a tree deeper than the longest path
  // the system takes is still reached), and the entries of an open folder, "." and ".."
  // left out. False with errno set when the folder cannot be read; the entries read
  // before the failure are kept.
  virtual int OpenAt(int folder_fd, const char* name, int flags);
  virtual int StatAt(int folder_fd, const char* name, struct stat* st, int flags);
  virtual bool ListOpenFolder(int folder_fd, std::vector<FolderEntry>& entries);
};

// The real file system; it holds no state.
FileSystem& SystemFileSystem();

}  // namespace kelvoran
