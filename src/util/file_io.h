#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "util/byte_string.h"
#include "util/file_operation.h"
#include "util/file_system.h"

namespace kelvoran {

// Helpers over the calls the conversion needs, made through a FileSystem so that tests can
// fail any step; every caller names the file system it works on. Paths are as the seam
// takes them (UTF-8; on POSIX systems the bytes the disk holds). None of them throws.

// An open file, closed when it goes.
class FileHandle {
 public:
  FileHandle(SystemHandle handle, FileSystem& fs) : handle_(handle), fs_(fs) {}
  ~FileHandle() {
    if (handle_ != kNoHandle) fs_.Close(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  SystemHandle get() const { return handle_; }
  bool open() const { return handle_ != kNoHandle; }
  // Closes now; false when the close reports an error (a write-back that failed).
  bool Close() {
    const SystemHandle handle = handle_;
    handle_ = kNoHandle;
    return fs_.Close(handle);
  }

 private:
  SystemHandle handle_;
  FileSystem& fs_;
};

// Reads the whole file (opened read-only). False when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, ByteString& out, FileSystem& fs);
// Reads at most max_bytes from the start of the file; out may come back shorter.
bool ReadFilePrefix(const std::string& path, size_t max_bytes, ByteString& out, FileSystem& fs);

// The limit of a read that takes the whole file.
inline constexpr size_t kWholeFile = static_cast<size_t>(-1);

// Reads from an open file into room, the bytes so far being room[start, start + used),
// up to want bytes in all or to the file's end, making room (zero-filled once) where there
// is too little. A read that stops short right where the file's size (expected; 0 when
// unknown) said it ends is taken for its end, so an everyday drawing is read with one
// call; any other short read goes on until the system says end. The bytes of room past
// used are left as they are: a caller that keeps room from file to file never clears it.
bool ReadInto(SystemHandle file, uint64_t want, uint64_t expected, ByteString& room, size_t start, size_t& used,
              FileSystem& fs);
// Reads from an open file until its end or max_bytes into out, which holds just those
// bytes then; writes all of data to one.
bool ReadFromFile(SystemHandle file, size_t max_bytes, ByteString& out, FileSystem& fs);
// The same for a caller that looked at the file already: size is the size it found.
bool ReadFromFile(SystemHandle file, size_t max_bytes, ByteString& out, FileSystem& fs, uint64_t size);
bool WriteToFile(SystemHandle file, ByteView data, FileSystem& fs);

bool FileExists(const std::string& path, FileSystem& fs);  // any existing non-directory entry
bool DirectoryExists(const std::string& path, FileSystem& fs);
bool RemoveFile(const std::string& path, FileSystem& fs);

// The entries of a folder ("." and ".." left out); false with errno when it cannot be
// read, with the entries read before the failure kept.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries, FileSystem& fs);
// Removes a folder with everything in it, links not followed; false when anything stays.
bool RemoveTree(const std::string& folder, FileSystem& fs);

// Creates a new file in folder under prefix and six random characters, open for writing,
// held by this process (FileSystem::CreateTemporary), with permissions less the umask, as
// a plain create would give it; name receives its path. kNoHandle with errno when it
// cannot be made.
SystemHandle CreateTempFile(const std::string& folder, const std::string& prefix, uint32_t permissions,
                            std::string& name, FileSystem& fs);
// Flushes a folder's entries to the disk, so that a rename in it survives a crash. A folder
// that cannot be flushed is let be: the files in it are whole under their names already.
void FlushFolder(const std::string& folder, FileSystem& fs);

// Creates or truncates path and writes data. When the file cannot be created, path is
// left as it was; when writing or closing fails afterwards, the partial file is removed.
bool WriteWholeFile(const std::string& path, ByteView data, FileSystem& fs);

// Writes data under a temporary name in the target's folder, flushes it to disk, renames
// it over path and flushes the folder, so path holds either its old content or all of the
// new one, never a part. temp_prefix starts the temporary name (a name no real file of
// that folder should carry); the temporary file is removed on failure.
bool WriteFileAtomically(const std::string& path, ByteView data, const std::string& temp_prefix,
                         FileSystem& fs);

// The process's file-creation mask, read once while the program starts, before any thread
// exists: the mask can only be read by setting it, which must never race with a worker
// that is creating a file.
// 0 on Windows, which has no such mask.
uint32_t ProcessUmask();

// The text of an errno value ("No space left on device").
std::string ErrnoText(int error);

// "action: <the system's text for errno>", for the reason of a read or write that failed;
// just the action when the failing call left no error number.
std::string FileErrorText(const char* action);

// The path form of an in-memory reader: clears the document (also when the file cannot
// be read), reads at most max_bytes of the file and parses them. parse gives its own
// reason; reason receives the one of a file that cannot be read.
template <typename Doc, typename Clear, typename Parse>
bool ReadFileWith(const std::string& path, size_t max_bytes, Doc& doc, Clear&& clear,
                  Parse&& parse, FileSystem& fs, std::string* reason = nullptr) {
  return RunFileOperation(
      [&] {
        clear(doc);
        ByteString data;
        if (!ReadFilePrefix(path, max_bytes, data, fs)) {
          if (reason) *reason = FileErrorText("cannot read the file");
          return false;
        }
        return parse(ByteView(data), doc);
      },
      reason);
}

// The path form of an in-memory writer: serialize(ByteString&) builds the file (giving
// its own reason when it cannot), then path is created or truncated and written. Nothing
// is created when serialising fails; a failed write leaves no file at path.
template <typename Serialize>
bool WriteFileWith(const std::string& path, Serialize&& serialize, FileSystem& fs, std::string* reason = nullptr) {
  return RunFileOperation(
      [&] {
        ByteString data;
        if (!serialize(data)) return false;
        if (WriteWholeFile(path, data, fs)) return true;
        if (reason) *reason = FileErrorText("cannot write the file");
        return false;
      },
      reason);
}

// Whether c separates the names of a path: '/', and on Windows '\\' as well.
inline bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The separator this system writes between names: what a user of it reads in a path.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The standard input as a handle the seam reads from.
SystemHandle StandardInput();
// A stdio stream writing to an open file, which it takes over; nullptr when it cannot be
// made. Binary on Windows: a report is the same bytes on both systems.
std::FILE* StreamFor(SystemHandle file);

// Folder part of a path, up to and including the last separator (IsPathSeparator), or on
// Windows a drive prefix ("C:" of "C:plan.jww"); empty when there is none.
std::string FolderOf(const std::string& path);
// Name part of a path, after the folder part.
std::string NameOf(const std::string& path);

}  // namespace kelvoran
