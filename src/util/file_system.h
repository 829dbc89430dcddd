#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvoran {

// What a name in a folder is.
enum class FileKind { Unknown, File, Folder, Link, Other };

// One entry of a folder, with its kind where the listing tells it without a look of its own.
struct FolderEntry {
  using Kind = FileKind;
  std::string Name;
  FileKind Type = FileKind::Unknown;
};

// Which file a name leads to, comparable across names: two paths are one file exactly when
// their identities are equal. Device and inode number on POSIX systems; on Windows the
// volume serial number and the file ID (128 bits where the volume gives them, as ReFS does).
struct FileId {
  uint64_t Volume = 0;
  uint64_t High = 0;
  uint64_t Low = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

// The facts about a file that decide what a conversion does with it.
struct FileInfo {
  FileKind Type = FileKind::Unknown;
  uint64_t Size = 0;
  int64_t ModifiedNs = 0;  // last write of the content, nanoseconds since 1970
  int64_t ChangedNs = 0;   // last change of the content or the entry (a rename, a truncation)
  FileId Id;
  uint64_t LinkCount = 1;    // names the file has; 0 once its last name was removed
  uint32_t Permissions = 0;  // the permission bits (0777); on Windows 0666, or 0444 when read-only
  uint32_t Owner = 0;        // the owning user's and group's numbers on POSIX systems; 0 on
  uint32_t Group = 0;        // Windows, where the read-only attribute is in Permissions

  bool IsFile() const { return Type == FileKind::File; }
  bool IsFolder() const { return Type == FileKind::Folder; }
  bool IsLink() const { return Type == FileKind::Link; }
};

// An open file or folder as the system names it: a descriptor on POSIX systems, a HANDLE
// on Windows. Both systems use -1 (INVALID_HANDLE_VALUE) for none.
using SystemHandle = intptr_t;
inline constexpr SystemHandle kNoHandle = -1;

// Whether the last name of a path is followed when it is a symbolic link (or, on Windows,
// any reparse point: a junction is treated as a link).
enum class Links { Follow, DoNotFollow };

// Everything the program does to a disk goes through here, so that tests can fail any one
// call and check that no drawing is damaged or lost, and so that one program runs on POSIX
// systems and on Windows. Paths are UTF-8 (on POSIX systems, the bytes the disk holds);
// only the Windows implementation turns them into UTF-16. Failures return kNoHandle, -1,
// false or nullptr and set errno (on Windows, the system's error mapped to the nearest
// errno value).
//
// The member functions are the real system's; a test derives from this class and fails
// or bends the calls it is about.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // A file to read. Never blocks on a FIFO or a device and never takes a terminal; on
  // Windows it shares reading, writing and deleting, so the program that owns the drawing
  // is never locked out by a conversion.
  virtual SystemHandle OpenForReading(const std::string& path, Links links);
  // A file created or emptied for writing, with permissions less the umask.
  virtual SystemHandle OpenForWriting(const std::string& path, uint32_t permissions, Links links);
  // A new file for writing whose path_template ends in "XXXXXX", replaced by the name
  // made. Its writer holds it: as long as the handle is open no sweep of leftovers removes
  // it (a lock on POSIX systems; on Windows, delete is not shared). A file that a sweep
  // removed before it was held is given up, not returned.
  virtual SystemHandle CreateTemporary(std::string& path_template, uint32_t permissions);
  virtual SystemHandle OpenFolder(const std::string& path);
  // A folder below an open one, by one name, never through a link; a tree deeper than the
  // longest path the system takes is still reached.
  virtual SystemHandle OpenFolderAt(SystemHandle folder, const std::string& name);
  virtual int64_t Read(SystemHandle file, void* buffer, size_t size);
  virtual int64_t Write(SystemHandle file, const void* buffer, size_t size);
  // Puts the file's data on the disk. For a folder, its entries, where the system can.
  virtual bool Flush(SystemHandle file);
  // Starts putting a written file's data on the disk and returns without waiting: a hint,
  // so that the Flush of a group of files that follows finds the writes under way, or
  // done, instead of starting them one file at a time. Only Flush makes them durable.
  // Nothing where the system has no such call.
  virtual void BeginFlush(SystemHandle file);
  virtual bool Close(SystemHandle file);

  virtual bool Info(const std::string& path, Links links, FileInfo& info);
  virtual bool InfoOf(SystemHandle file, FileInfo& info);
  virtual bool InfoAt(SystemHandle folder, const std::string& name, Links links, FileInfo& info);
  // The entries of an open folder, "." and ".." left out. False when the folder cannot be
  // read; the entries read before the failure are kept.
  virtual bool ListOpenFolder(SystemHandle folder, std::vector<FolderEntry>& entries);
  // The path with every link and "." or ".." resolved. On a disk whose file numbers differ
  // by spelling (FUSE), this and the folder's comparison of names tell that two paths name
  // one file.
  virtual bool RealPath(const std::string& path, std::string& resolved);
  // Whether this process may create files in the folder.
  virtual bool CanWriteIn(const std::string& folder);

  // Gives a held temporary file (CreateTemporary) the name path, replacing a file there in
  // one step; the handle stays open. The caller has flushed it.
  virtual bool PutInPlace(SystemHandle temporary, const std::string& temporary_path, const std::string& path);
  // Removes a held temporary file and closes its handle.
  virtual bool Discard(SystemHandle temporary, const std::string& temporary_path);
  // Renames from to to, replacing a file at to in one step.
  virtual bool Move(const std::string& from, const std::string& to);
  // Gives the file at existing the second name new_name (a hard link), never following a
  // link at existing; fails with EEXIST when new_name is taken. Disks that keep one name
  // per file (FAT, exFAT, some shares) fail with EPERM, ENOTSUP or the like.
  virtual bool Link(const std::string& existing, const std::string& new_name);
  virtual bool Remove(const std::string& path);
  // Removes a temporary file that no live writer holds any more (one left by a run that
  // died); a held one, or one that is not a plain file, is let be.
  virtual bool RemoveIfAbandoned(const std::string& path);
  virtual bool MakeFolder(const std::string& path, uint32_t permissions);  // less the umask
  virtual bool RemoveFolder(const std::string& path);  // an empty one
  // A new folder only this user may enter, path_template ending in "XXXXXX" as above.
  virtual bool MakeTemporaryFolder(std::string& path_template);

  // The programs (their executables' file names, ", " between them) that hold the file at
  // path open, where the system can tell; empty where it cannot, or nobody does. errno is
  // left as it was.
  virtual std::string HolderOf(const std::string& path);

  // The first length bytes of an open file, mapped read-only; nullptr when they cannot be
  // (always ENODEV on Windows, where a mapped file cannot be saved over by its program).
  virtual const void* MapReadOnly(SystemHandle file, size_t length);
  virtual bool Unmap(const void* address, size_t length);
};

// Whether the system's seam refuses to replace or move a file marked read-only (EACCES):
// on Windows, where the read-only attribute is the user's explicit mark. On POSIX systems
// a file's mode bits never stop a rename; an output copies its source's, and a read-only
// archive of drawings must still convert twice into one folder.
#ifdef _WIN32
inline constexpr bool kReadOnlyMarkKept = true;
#else
inline constexpr bool kReadOnlyMarkKept = false;
#endif

// The real file system; it holds no state.
FileSystem& SystemFileSystem();

}  // namespace kelvoran
