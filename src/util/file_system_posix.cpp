#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "util/file_io.h"
#include "util/file_system.h"

namespace kelvoran {

namespace {

int Fd(SystemHandle handle) { return static_cast<int>(handle); }

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

void Fill(const struct stat& st, FileInfo& info) {
  info.Type = S_ISREG(st.st_mode)   ? FileKind::File
              : S_ISDIR(st.st_mode) ? FileKind::Folder
              : S_ISLNK(st.st_mode) ? FileKind::Link
                                    : FileKind::Other;
  info.Size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  info.ModifiedNs = Nanoseconds(st.st_mtim);
  info.ChangedNs = Nanoseconds(st.st_ctim);
  info.Id = FileId{static_cast<uint64_t>(st.st_dev), 0, static_cast<uint64_t>(st.st_ino)};
  info.LinkCount = st.st_nlink;
  info.Permissions = st.st_mode & 0777;
  info.Owner = st.st_uid;
  info.Group = st.st_gid;
}

// Closes fd and leaves errno as the failure before it had it.
void CloseKeepingErrno(int fd) {
  const int error = errno;
  ::close(fd);
  errno = error;
}

}  // namespace

SystemHandle FileSystem::OpenForReading(const std::string& path, Links links) {
  // O_NONBLOCK: a FIFO or device put where a drawing was listed must not hang the open.
  return ::open(path.c_str(),
                O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::DoNotFollow ? O_NOFOLLOW : 0));
}

SystemHandle FileSystem::OpenForWriting(const std::string& path, uint32_t permissions, Links links) {
  // A name that must not be followed is one something else could have planted: a FIFO
  // there must not hang the open either.
  const int guarded = links == Links::DoNotFollow ? O_NOFOLLOW | O_NONBLOCK : 0;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC | guarded,
                static_cast<mode_t>(permissions & 0777));
}

SystemHandle FileSystem::CreateTemporary(std::string& path_template, uint32_t permissions) {
  // Held before anything is written. Another batch sweeping the folder may take the name
  // between the create and the lock (a sweep takes what no writer holds); the file is then
  // lost to its name, and another name is made. A sweep lists the folder once, so a few
  // tries outlast it.
  constexpr int kSweptTries = 64;
  for (int attempt = 0;; ++attempt) {
    std::vector<char> buffer(path_template.begin(), path_template.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return kNoHandle;
    // mkstemp makes the file 0600; it gets the bits a plain create would have given it.
    ::fchmod(fd, static_cast<mode_t>(permissions & 0777 & ~ProcessUmask()));
    struct stat st;
    int error = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      error = errno;
      // Held by a sweep, which removes it; by the time this process removed the name, it
      // could be another writer's new file.
      if (error != EWOULDBLOCK) ::unlink(buffer.data());
    } else if (::fstat(fd, &st) != 0) {
      error = errno;
      ::unlink(buffer.data());
    } else if (st.st_nlink == 0) {
      error = EAGAIN;  // swept already
    } else {
      path_template = buffer.data();
      return fd;
    }
    ::close(fd);
    errno = error;
    if ((error != EWOULDBLOCK && error != EAGAIN) || attempt + 1 >= kSweptTries) return kNoHandle;
  }
}

SystemHandle FileSystem::OpenFolder(const std::string& path) {
  return ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

SystemHandle FileSystem::OpenFolderAt(SystemHandle folder, const std::string& name) {
  return ::openat(Fd(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int64_t FileSystem::Read(SystemHandle file, void* buffer, size_t size) { return ::read(Fd(file), buffer, size); }

int64_t FileSystem::Write(SystemHandle file, const void* buffer, size_t size) {
  return ::write(Fd(file), buffer, size);
}

bool FileSystem::Flush(SystemHandle file) { return ::fsync(Fd(file)) == 0; }

void FileSystem::BeginFlush([[maybe_unused]] SystemHandle file) {
#ifdef __linux__
  ::sync_file_range(Fd(file), 0, 0, SYNC_FILE_RANGE_WRITE);  // a failure shows in the Flush
#endif
}
bool FileSystem::Close(SystemHandle file) { return ::close(Fd(file)) == 0; }

bool FileSystem::Info(const std::string& path, Links links, FileInfo& info) {
  struct stat st;
  const int r = links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (r != 0) return false;
  Fill(st, info);
  return true;
}

bool FileSystem::InfoOf(SystemHandle file, FileInfo& info) {
  struct stat st;
  if (::fstat(Fd(file), &st) != 0) return false;
  Fill(st, info);
  return true;
}

bool FileSystem::InfoAt(SystemHandle folder, const std::string& name, Links links, FileInfo& info) {
  struct stat st;
  if (::fstatat(Fd(folder), name.c_str(), &st, links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
  Fill(st, info);
  return true;
}

bool FileSystem::ListOpenFolder(SystemHandle folder, std::vector<FolderEntry>& entries) {
  // fdopendir takes the descriptor over; the caller keeps its own.
  const int fd = ::fcntl(Fd(folder), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    CloseKeepingErrno(fd);
    return false;
  }
  ::rewinddir(dir);
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      error = errno;
      break;
    }
    if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0'))) continue;
    FolderEntry entry;
    entry.Name = e->d_name;
    switch (e->d_type) {
      case DT_REG: entry.Type = FileKind::File; break;
      case DT_DIR: entry.Type = FileKind::Folder; break;
      case DT_LNK: entry.Type = FileKind::Link; break;
      case DT_UNKNOWN: entry.Type = FileKind::Unknown; break;
      default: entry.Type = FileKind::Other; break;
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  errno = error;
  return error == 0;
}

bool FileSystem::RealPath(const std::string& path, std::string& resolved) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return false;
  resolved = real;
  ::free(real);
  return true;
}

bool FileSystem::CanWriteIn(const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; }

bool FileSystem::PutInPlace(SystemHandle, const std::string& temporary_path, const std::string& path) {
  return std::rename(temporary_path.c_str(), path.c_str()) == 0;
}

bool FileSystem::Discard(SystemHandle temporary, const std::string& temporary_path) {
  const bool removed = ::unlink(temporary_path.c_str()) == 0;
  CloseKeepingErrno(Fd(temporary));
  return removed;
}

bool FileSystem::Move(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool FileSystem::Link(const std::string& existing, const std::string& new_name) {
  return ::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, new_name.c_str(), 0) == 0;  // 0: no link followed
}

bool FileSystem::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool FileSystem::RemoveIfAbandoned(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat held, named;
  // Only a plain file that still carries this name and that no writer holds locked.
  bool removed = false;
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    removed = ::unlink(path.c_str()) == 0;
  CloseKeepingErrno(fd);
  return removed;
}

bool FileSystem::MakeFolder(const std::string& path, uint32_t permissions) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(permissions & 0777)) == 0;
}

bool FileSystem::RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool FileSystem::MakeTemporaryFolder(std::string& path_template) {
  std::vector<char> buffer(path_template.begin(), path_template.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return false;  // made with mode 0700
  path_template = buffer.data();
  return true;
}

// Which process holds a file open is known only by searching every process's descriptors,
// which an ordinary user cannot do for others' processes; nothing here keeps another
// program from renaming or removing a file anyway.
std::string FileSystem::HolderOf(const std::string&) { return {}; }

const void* FileSystem::MapReadOnly(SystemHandle file, size_t length) {
  void* map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, Fd(file), 0);
  return map == MAP_FAILED ? nullptr : map;
}

bool FileSystem::Unmap(const void* address, size_t length) {
  return ::munmap(const_cast<void*>(address), length) == 0;
}

FileSystem& SystemFileSystem() {
  static FileSystem real;
  return real;
}

}  // namespace kelvoran

#endif  // _WIN32
