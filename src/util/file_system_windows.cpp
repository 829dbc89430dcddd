#ifdef _WIN32

// rand_s is declared only when this comes before the C library's headers.
#define _CRT_RAND_S

#include <windows.h>
#include <winternl.h>
#include <restartmanager.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "util/file_system.h"
#include "util/utf16.h"
#include "util/windows_path.h"

// The seam on Windows, in this order:
//   errors               the system's errors as errno values (ErrnoOf, Failed)
//   names and paths      UTF-8 paths to the "\\?\" form in UTF-16 (ToSystem, Open)
//   shapes, identities   what a handle is and which file it is (Describe, IdOf, FinalPath)
//   native calls         the calls one layer below Win32: opening a name in an open folder
//   new names, waits     names made to be new; other programs' holds waited for
//                        (WhileHeld); the read-only mark
//   opening              sources, outputs, temporary files, folders
//   reading and writing  Read, Write, Flush, Close
//   looking, listing     Info, ListOpenFolder, RealPath, CanWriteIn
//   renames              putting an output in place through its handle, Move, Link, Remove
//   folders              MakeFolder, RemoveFolder, MakeTemporaryFolder
//   mapping              refused: sources are read
//   who holds a file     the Restart Manager's answer for a held-open failure (HolderOf)

namespace kelvoran {

namespace {

// The program that owns a drawing may read, write, rename and remove it while we look.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Win(SystemHandle handle) { return reinterpret_cast<HANDLE>(handle); }
SystemHandle Ours(HANDLE handle) { return reinterpret_cast<SystemHandle>(handle); }

// The one translation of the system's errors into errno values, for the callers' reasons
// and their checks (EEXIST, ENOENT).
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    // Another program holds the file (a CAD program with the drawing open, a live writer's
    // temporary file). That passes, and retrying later may work; "permission denied" would
    // send the user to the file's rights, which are fine.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:  // a file stands where a folder was expected
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_CANT_RESOLVE_FILENAME:  // a loop of links
      return ELOOP;
    case ERROR_NO_UNICODE_TRANSLATION:
      return EILSEQ;
    default:
      return EIO;
  }
}

// Sets errno from the calling thread's last error; returns what a failed call returns.
template <typename T>
T Failed(T value) {
  errno = ErrnoOf(GetLastError());
  return value;
}

template <typename T>
T FailedWith(int error, T value) {
  errno = error;
  return value;
}

// Closes handle and leaves errno as the failure before it had it.
void CloseKeepingErrno(HANDLE handle) {
  const int error = errno;
  CloseHandle(handle);
  errno = error;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

// A path holding a zero would be cut short where the system reads it: EINVAL, as for one
// that is not UTF-8.
bool Widen(const std::string& text, std::wstring& wide) {
  if (text.find('\0') != std::string::npos) {
    wide.clear();
    return FailedWith(EINVAL, false);
  }
  return Utf8ToUtf16(text, wide);
}

// A full path in the form that takes any length: "\\?\C:\..." or "\\?\UNC\server\share\...".
// Paths in the device namespace ("\\.\", and the "\\?\" form itself) stay as they are.
std::wstring Verbatim(const std::wstring& full) {
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

struct SystemName {
  std::wstring Path;
  // The name is one of the old device names (NUL, CON, COM1, ...) that Windows takes for the
  // device itself wherever it stands in a path.
  bool Device = false;
};

// The current folder of the process (drive 0) or of a drive, as VerbatimWindowsPath asks.
// The system keeps them in its own full form, so its reading of one changes nothing; for
// "C:" alone it answers with drive C's current folder, or its root when it has none.
bool CurrentFolder(char drive, std::string& folder) {
  std::wstring buffer(MAX_PATH, L'\0');
  const wchar_t drive_only[] = {static_cast<wchar_t>(drive), L':', L'\0'};
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = drive == 0 ? GetCurrentDirectoryW(size, buffer.data())
                                    : GetFullPathNameW(drive_only, size, buffer.data(), nullptr);
    if (length == 0) return Failed(false);
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length);  // the size it needs, with its terminating zero
  }
  return Utf16ToUtf8(buffer, folder);
}

// The path as the system takes it: UTF-16, in the "\\?\" form that the system reads name
// for name and that takes any length, built by the program (VerbatimWindowsPath) rather
// than by the system's own reading, which drops the dots and spaces that end a name and
// would open another file than the one listed. An empty path names no file, as on POSIX
// systems: a Move or RemoveFolder given one must not reach the current folder.
// (OpenFolder alone reads it as ".".)
bool ToSystem(const std::string& path, SystemName& name) {
  std::string full;
  if (!VerbatimWindowsPath(path, CurrentFolder, full, name.Device)) return false;
  return Widen(full, name.Path);
}

HANDLE OpenSystem(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) errno = ErrnoOf(GetLastError());
  return handle;
}

HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  SystemName name;
  if (!ToSystem(path, name)) return INVALID_HANDLE_VALUE;
  return OpenSystem(name.Path, access, share, disposition, flags);
}

// The flag that opens a reparse point itself rather than what it leads to.
DWORD LinkFlag(Links links) { return links == Links::DoNotFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0; }

// A reparse point that stands for another name (a symbolic link, a junction, a mount
// point) is a link. Others keep a file's data elsewhere (cloud placeholders, deduplicated
// files): they are the file, and reading them must go through the driver that owns them.
bool IsLinkTag(DWORD tag) { return IsReparseTagNameSurrogate(tag) != 0; }

// What kind of object an open handle is on, as far as opening decides it.
struct Shape {
  DWORD Attributes = 0;
  DWORD Tag = 0;  // the reparse tag, when FILE_ATTRIBUTE_REPARSE_POINT is set
  bool IsLink() const { return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(Tag); }
  bool IsFolder() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

bool ShapeOf(HANDLE handle, Shape& shape) {
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    shape.Attributes = tag.FileAttributes;
    shape.Tag = tag.ReparseTag;
    return true;
  }
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return Failed(false);
  shape.Attributes = basic.FileAttributes;
  // A reparse point whose tag cannot be read is taken for a link: it is never followed by
  // mistake, only refused.
  shape.Tag = IO_REPARSE_TAG_SYMLINK;
  return true;
}

bool IdOf(HANDLE handle, FileId& id) {
  FILE_ID_INFO ids;
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &ids, sizeof ids)) {
    uint64_t high = 0, low = 0;
    static_assert(sizeof ids.FileId.Identifier == 16);
    memcpy(&low, ids.FileId.Identifier, 8);
    memcpy(&high, ids.FileId.Identifier + 8, 8);
    id = FileId{ids.VolumeSerialNumber, high, low};
    return true;
  }
  // Volumes that give no 128-bit IDs (FAT, older systems and servers) give 64 bits here.
  // A volume answers one way or the other for all its files, so a file has one identity.
  BY_HANDLE_FILE_INFORMATION file;
  if (!GetFileInformationByHandle(handle, &file)) return Failed(false);
  id = FileId{file.dwVolumeSerialNumber, 0, (static_cast<uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow};
  return true;
}

// FILETIME counts 100 ns from 1601; the seam counts ns from 1970. Times outside what
// int64_t nanoseconds hold (before 1678, after 2262, or 0 on a file system that keeps
// no such time) are pinned to the ends.
int64_t Nanoseconds(const LARGE_INTEGER& time) {
  constexpr int64_t kFrom1601To1970 = 116444736000000000;  // in 100 ns
  constexpr int64_t kLimit = INT64_MAX / 100;
  if (time.QuadPart < 0) return INT64_MIN;
  const int64_t since = time.QuadPart - kFrom1601To1970;
  if (since < -kLimit) return INT64_MIN;
  if (since > kLimit) return INT64_MAX;
  return since * 100;
}

bool Describe(HANDLE handle, FileInfo& info) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  Shape shape;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
    return Failed(false);
  // The reparse tag is asked for only where there is one: each look at a source costs a
  // few calls, and a batch looks at each source more than once.
  shape.Attributes = basic.FileAttributes;
  if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !ShapeOf(handle, shape)) return false;
  FileInfo got;
  if (!IdOf(handle, got.Id)) return false;
  if (shape.IsLink()) {
    got.Type = FileKind::Link;
  } else if (shape.IsFolder()) {
    got.Type = FileKind::Folder;
  } else {
    got.Type = GetFileType(handle) == FILE_TYPE_DISK ? FileKind::File : FileKind::Other;
  }
  got.Size = standard.EndOfFile.QuadPart > 0 ? static_cast<uint64_t>(standard.EndOfFile.QuadPart) : 0;
  got.ModifiedNs = Nanoseconds(basic.LastWriteTime);
  // A file system that keeps no change time (FAT) reports 0: the last write is the best
  // sign of a change there is.
  got.ChangedNs = Nanoseconds(basic.ChangeTime.QuadPart != 0 ? basic.ChangeTime : basic.LastWriteTime);
  got.LinkCount = standard.DeletePending ? 0 : standard.NumberOfLinks;
  got.Permissions = got.Type == FileKind::File || got.Type == FileKind::Other
                        ? ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666)
                        : 0777;  // a folder's read-only bit only marks it as customised
  got.Owner = 0;
  info = got;
  return true;
}

// The open object's full path in the "\\?\" form, for RealPath and for finding its volume.
// A volume the mount manager does not know (some RAM disks and encrypted
// containers) has no DOS name; its device name under GLOBALROOT opens all the same.
bool FinalPath(HANDLE handle, std::wstring& path) {
  const DWORD kinds[] = {FILE_NAME_NORMALIZED | VOLUME_NAME_DOS, FILE_NAME_OPENED | VOLUME_NAME_DOS,
                         FILE_NAME_NORMALIZED | VOLUME_NAME_NT};
  for (const DWORD kind : kinds) {
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), kind);
    if (length >= buffer.size()) {
      buffer.resize(length);
      length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), kind);
    }
    if (length == 0 || length >= buffer.size()) continue;
    buffer.resize(length);
    path = (kind & VOLUME_NAME_NT) ? L"\\\\?\\GLOBALROOT" + buffer : Verbatim(buffer);
    return true;
  }
  return Failed(false);
}

// A call of a module looked up by name, into the pointer of its type; null when the
// module lacks it (an older system, an emulation), which its users then do without.
template <typename Function>
void Find(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The few calls of the layer below Win32 that it has no form of: opening a name relative
// to an open folder, as openat does, and a rename through a handle without the wrapper.
// Looked up once; ntdll is in every process.
struct Native {
  using CreateAt = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                      ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
  using SetInformation = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
  using ToWin32 = ULONG(NTAPI*)(NTSTATUS);
  CreateAt Create = nullptr;
  SetInformation Set = nullptr;
  ToWin32 Error = nullptr;

  static const Native& Get() {
    static const Native native = [] {
      Native n;
      if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        Find(ntdll, "NtCreateFile", n.Create);
        Find(ntdll, "NtSetInformationFile", n.Set);
        Find(ntdll, "RtlNtStatusToDosError", n.Error);
      }
      return n;
    }();
    return native;
  }
  bool Has() const { return Create && Set && Error; }
  int Errno(NTSTATUS status) const { return ErrnoOf(Error(status)); }
};

// Options of NtCreateFile, from the kernel's headers.
constexpr ULONG kFileDirectoryFile = 0x00000001;
constexpr ULONG kFileSynchronousIoNonalert = 0x00000020;
constexpr ULONG kFileOpenReparsePoint = 0x00200000;
constexpr ULONG kFileOpen = 1;  // the disposition: open what is there, create nothing
constexpr int kFileRenameInformation = 10;

// One name inside a folder: no separator, no stream (":"), not "." or "..".
bool IsOneName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// Opens name relative to the open folder itself, as openat does: whatever has become of
// the folder's path since it was opened, and however deep it lies, the name is looked up
// in that folder.
HANDLE OpenAt(SystemHandle folder, const std::string& name, ACCESS_MASK access, ULONG options) {
  if (!IsOneName(name)) return FailedWith(EINVAL, INVALID_HANDLE_VALUE);
  std::wstring wide;
  if (!Widen(name, wide)) return INVALID_HANDLE_VALUE;
  const Native& native = Native::Get();
  if (!native.Has()) return FailedWith(ENOSYS, INVALID_HANDLE_VALUE);
  if (wide.size() > 32767) return FailedWith(ENAMETOOLONG, INVALID_HANDLE_VALUE);
  UNICODE_STRING object_name;
  object_name.Buffer = wide.data();
  object_name.Length = object_name.MaximumLength = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  // Names are looked up without regard to case, as every Win32 open does.
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, Win(folder), nullptr);
  IO_STATUS_BLOCK io = {};
  HANDLE handle = nullptr;
  const NTSTATUS status = native.Create(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, kShareAll,
                                        kFileOpen, options | kFileSynchronousIoNonalert, nullptr, 0);
  if (status < 0) return FailedWith(native.Errno(status), INVALID_HANDLE_VALUE);
  return handle;
}

// Info through a handle opened only to look: no access to the data, so neither a writer's
// temporary file nor a file another program holds alone is in the way.
bool InfoOfSystemPath(const std::wstring& path, Links links, FileInfo& info) {
  HANDLE handle = OpenSystem(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | LinkFlag(links));
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool described = Describe(handle, info);
  CloseKeepingErrno(handle);
  return described;
}

bool InfoOfPath(const std::string& path, Links links, FileInfo& info) {
  SystemName name;
  return ToSystem(path, name) && InfoOfSystemPath(name.Path, links, info);
}

// A non-link reparse point opened without following is reopened through its driver (a
// cloud placeholder is filled in, a deduplicated file read whole); the second handle must
// be the same file, or a link was put at the name in between.
HANDLE Reopened(HANDLE first, const std::wstring& path, DWORD access, DWORD share, DWORD flags) {
  HANDLE second = OpenSystem(path, access, share, OPEN_EXISTING, flags & ~FILE_FLAG_OPEN_REPARSE_POINT);
  FileId a, b;
  if (second != INVALID_HANDLE_VALUE && (!IdOf(first, a) || !IdOf(second, b) || !(a == b))) {
    CloseHandle(second);
    second = INVALID_HANDLE_VALUE;
    errno = ELOOP;
  }
  CloseKeepingErrno(first);
  return second;
}

// Six characters for a name made to be new. Lower case and digits only: the disk compares
// names without case, so upper case letters would add nothing.
bool ReplaceXs(std::string& path_template) {
  constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  if (path_template.size() < 6 || path_template.compare(path_template.size() - 6, 6, "XXXXXX") != 0)
    return FailedWith(EINVAL, false);
  for (size_t i = path_template.size() - 6; i < path_template.size(); ++i) {
    unsigned int value = 0;
    if (rand_s(&value) != 0) return FailedWith(EIO, false);
    path_template[i] = kChars[value % (sizeof kChars - 1)];
  }
  return true;
}

constexpr int kNameTries = 100;

// Virus scanners, the search indexer, preview handlers and sync clients open a new or
// changed file for a moment, often without sharing delete, and Windows then refuses to
// rename or remove it (a sharing violation, or "access denied" for a rename over it or a
// file about to be deleted). The step is tried again after each of these waits, in ms:
// such a hold lasts tens of milliseconds, now and then a few hundred, so the first waits
// are short enough that a brief hold costs almost nothing, and the longer ones keep the
// tries few through a long one. About two seconds in all: a file that stays held (a
// drawing open in its CAD program) fails after that, and the batch goes on.
constexpr DWORD kHeldWaits[] = {2, 5, 10, 20, 40, 80, 150, 250, 400, 500, 500};

// Whether a step on these paths that failed with error (an errno value) was stopped by
// another program's handle, and so is worth trying again. Sharing and lock violations
// always are. "Access denied" is also what a file marked read-only and a folder answer,
// which no wait changes, and, when a file is opened, what its rights answer; but it is
// what a file that another program is deleting answers too, whose attributes cannot even
// be read then.
bool HeldBy(int error, std::initializer_list<const std::wstring*> paths, bool opening) {
  if (error == EBUSY) return true;
  if (error != EACCES) return false;
  bool pending = false, plain = false;
  for (const std::wstring* path : paths) {
    const DWORD attributes = GetFileAttributesW(path->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      pending = pending || GetLastError() == ERROR_ACCESS_DENIED;
      continue;
    }
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
    plain = true;
  }
  return pending || (plain && !opening);
}

// Runs step (which sets errno when it fails) until it succeeds, fails for a reason of its
// own, or the waits are spent. A file still held at the end fails with EBUSY, the one
// errno for "another program has it open", whatever the last refusal was.
template <typename Step>
bool WhileHeld(Step step, std::initializer_list<const std::wstring*> paths, bool opening) {
  for (const DWORD wait : kHeldWaits) {
    if (step()) return true;
    if (!HeldBy(errno, paths, opening)) return false;
    Sleep(wait);
  }
  if (step()) return true;
  if (HeldBy(errno, paths, opening)) errno = EBUSY;
  return false;
}

// The read-only attribute is the user's own mark for "leave this file as it is": a file
// carrying it is neither replaced nor moved, whatever the file system's rename would do
// (Windows refuses to replace one, Samba shares and emulations replace it).
bool MarkedReadOnly(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_READONLY);
}

// Rename through the handle one layer below Win32: the request MoveFileExW itself makes,
// for a system whose SetFileInformationByHandle does not take FileRenameInfo.
bool RenameThroughNt(HANDLE handle, const std::wstring& target) {
  const Native& native = Native::Get();
  if (!native.Has() || !StartsWith(target, L"\\\\?\\")) return FailedWith(ENOSYS, false);
  // "\\?\C:\x" is "\??\C:\x" to the kernel.
  const std::wstring nt = L"\\??\\" + target.substr(4);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + nt.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<ULONG>(nt.size() * sizeof(wchar_t));
  memcpy(rename->FileName, nt.c_str(), (nt.size() + 1) * sizeof(wchar_t));
  IO_STATUS_BLOCK io = {};
  const NTSTATUS status = native.Set(handle, &io, rename, static_cast<ULONG>(buffer.size()),
                                     static_cast<FILE_INFORMATION_CLASS>(kFileRenameInformation));
  return status >= 0 ? true : FailedWith(native.Errno(status), false);
}

}  // namespace

SystemHandle FileSystem::OpenForReading(const std::string& path, Links links) {
  SystemName name;
  if (!ToSystem(path, name)) return kNoHandle;
  // NUL, CON, COM1 and the like name devices, never drawings: not even opened.
  if (name.Device) return FailedWith(EINVAL, kNoHandle);
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | LinkFlag(links);
  // A program that holds the drawing without sharing writes (a CAD program while it
  // saves, a scanner) is waited for.
  HANDLE handle = INVALID_HANDLE_VALUE;
  WhileHeld(
      [&] {
        handle = OpenSystem(name.Path, GENERIC_READ, kShareAll, OPEN_EXISTING, flags);
        return handle != INVALID_HANDLE_VALUE;
      },
      {&name.Path}, true);
  if (handle == INVALID_HANDLE_VALUE) {
    // A folder does not open as a file and answers "access denied"; say what is there.
    FileInfo there;
    if (errno == EACCES)
      errno = !InfoOfSystemPath(name.Path, links, there) ? EACCES
              : there.IsLink()                           ? ELOOP
              : there.IsFolder()                         ? EISDIR
                                                         : EACCES;
    return kNoHandle;
  }
  Shape shape;
  int error = !ShapeOf(handle, shape)                   ? errno
              : shape.IsLink()                          ? ELOOP
              : shape.IsFolder()                        ? EISDIR
              : GetFileType(handle) != FILE_TYPE_DISK   ? EINVAL
                                                        : 0;
  if (error != 0) {
    CloseHandle(handle);
    return FailedWith(error, kNoHandle);
  }
  if (links == Links::DoNotFollow && (shape.Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    handle = Reopened(handle, name.Path, GENERIC_READ, kShareAll, flags);
  return handle == INVALID_HANDLE_VALUE ? kNoHandle : Ours(handle);
}

SystemHandle FileSystem::OpenForWriting(const std::string& path, uint32_t, Links links) {
  // The permission bits are not applied. 0444 could become FILE_ATTRIBUTE_READONLY, but a
  // read-only output could not be replaced by the next conversion nor moved over an old
  // backup, where on POSIX systems the folder's rights decide both.
  SystemName name;
  if (!ToSystem(path, name)) return kNoHandle;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (links == Links::DoNotFollow) {
    // A name that must not be followed is one something else could have planted: a device
    // name there must not open the device, and a link there is refused without touching
    // it or what it leads to.
    if (name.Device) return FailedWith(EINVAL, kNoHandle);
    HANDLE probe = OpenSystem(name.Path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    Shape shape;
    if (probe == INVALID_HANDLE_VALUE) {
      if (errno != ENOENT) return kNoHandle;
    } else {
      const bool looked = ShapeOf(probe, shape);
      CloseKeepingErrno(probe);
      if (!looked) return kNoHandle;
      if (shape.IsLink()) return FailedWith(ELOOP, kNoHandle);
    }
    // A link put there after that look is opened itself, never followed. A reparse point
    // that is no link (a cloud placeholder) goes through its driver like any file.
    if (!(shape.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  }
  // Reading the attributes lets the writer look at what it made (InfoOf); sharing delete
  // lets a failed write's partial file be removed by name before the handle closes.
  HANDLE handle = OpenSystem(name.Path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             CREATE_ALWAYS, flags);
  if (handle == INVALID_HANDLE_VALUE) {
    FileInfo there;
    if (errno == EACCES) errno = InfoOfSystemPath(name.Path, links, there) && there.IsFolder() ? EISDIR : EACCES;
    return kNoHandle;
  }
  Shape shape;
  if (links == Links::DoNotFollow && (!ShapeOf(handle, shape) || shape.IsLink())) {
    CloseHandle(handle);
    return FailedWith(ELOOP, kNoHandle);
  }
  return Ours(handle);
}

SystemHandle FileSystem::CreateTemporary(std::string& path_template, uint32_t) {
  // The permission bits are not applied, as for OpenForWriting. The file is created and
  // held in one step: delete is not shared, so while this handle is open no other
  // process's DeleteFileW, and so no sweep of leftovers, can remove it.
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string path = path_template;
    if (!ReplaceXs(path)) return kNoHandle;
    SystemName name;
    if (!ToSystem(path, name)) return kNoHandle;
    HANDLE handle = OpenSystem(name.Path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL);
    if (handle != INVALID_HANDLE_VALUE) {
      path_template = std::move(path);
      return Ours(handle);
    }
    if (errno != EEXIST) return kNoHandle;
  }
  return FailedWith(EEXIST, kNoHandle);
}

SystemHandle FileSystem::OpenFolder(const std::string& path) {
  HANDLE handle = Open(path.empty() ? "." : path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return kNoHandle;
  Shape shape;
  if (!ShapeOf(handle, shape) || !shape.IsFolder()) {
    CloseHandle(handle);
    return FailedWith(ENOTDIR, kNoHandle);
  }
  return Ours(handle);
}

SystemHandle FileSystem::OpenFolderAt(SystemHandle folder, const std::string& name) {
  HANDLE handle = OpenAt(folder, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                         kFileDirectoryFile | kFileOpenReparsePoint);
  if (handle == INVALID_HANDLE_VALUE) return kNoHandle;
  Shape shape;
  const int error = !ShapeOf(handle, shape) ? errno : shape.IsLink() ? ELOOP : 0;
  if (error != 0) {
    CloseHandle(handle);
    return FailedWith(error, kNoHandle);
  }
  return Ours(handle);
}

int64_t FileSystem::Read(SystemHandle file, void* buffer, size_t size) {
  // One call moves less than 4 GiB; a short read is a read like any other.
  DWORD got = 0;
  if (!ReadFile(Win(file), buffer, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &got, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return Failed(int64_t{-1});
  }
  return got;
}

int64_t FileSystem::Write(SystemHandle file, const void* buffer, size_t size) {
  DWORD put = 0;
  if (!WriteFile(Win(file), buffer, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &put, nullptr))
    return Failed(int64_t{-1});
  return put;
}

// FlushFileBuffers is the only way to the disk; the writes are left to the cache until then.
void FileSystem::BeginFlush(SystemHandle) {}

bool FileSystem::Flush(SystemHandle file) {
  if (FlushFileBuffers(Win(file))) return true;
  const int error = ErrnoOf(GetLastError());
  // A folder: NTFS writes a rename to its journal before the rename returns, so there is
  // nothing of the folder's to flush (and a folder handle cannot be flushed).
  Shape shape;
  if (ShapeOf(Win(file), shape) && shape.IsFolder()) return true;
  return FailedWith(error, false);
}

bool FileSystem::Close(SystemHandle file) {
  // INVALID_HANDLE_VALUE is also the process's own pseudo-handle: never passed on.
  if (file == kNoHandle) return FailedWith(EBADF, false);
  return CloseHandle(Win(file)) ? true : Failed(false);
}

bool FileSystem::Info(const std::string& path, Links links, FileInfo& info) {
  return InfoOfPath(path, links, info);
}

bool FileSystem::InfoOf(SystemHandle file, FileInfo& info) { return Describe(Win(file), info); }

bool FileSystem::InfoAt(SystemHandle folder, const std::string& name, Links links, FileInfo& info) {
  HANDLE handle =
      OpenAt(folder, name, FILE_READ_ATTRIBUTES, links == Links::DoNotFollow ? kFileOpenReparsePoint : 0);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool described = Describe(handle, info);
  CloseKeepingErrno(handle);
  return described;
}

bool FileSystem::ListOpenFolder(SystemHandle folder, std::vector<FolderEntry>& entries) {
  // Read from the handle itself, as readdir reads a descriptor: the folder opened, at any
  // depth, from its first entry on every call. The full-directory records are the plain
  // listing every file system gives (the one FindFirstFileEx asks for).
  std::vector<uint64_t> records(8 * 1024);  // 64 KiB, aligned as the records need
  const auto* buffer = reinterpret_cast<const unsigned char*>(records.data());
  FILE_INFO_BY_HANDLE_CLASS next = FileFullDirectoryRestartInfo;
  int error = 0;
  for (;;) {
    if (!GetFileInformationByHandleEx(Win(folder), next, records.data(),
                                      static_cast<DWORD>(records.size() * sizeof records[0]))) {
      const DWORD last = GetLastError();
      // The end; or, for a drive's root that holds nothing (it has no "." or ".."), no start.
      if (last != ERROR_NO_MORE_FILES && last != ERROR_FILE_NOT_FOUND) error = ErrnoOf(last);
      break;
    }
    next = FileFullDirectoryInfo;
    for (size_t offset = 0;;) {
      const auto* found = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer + offset);
      const wchar_t* name = found->FileName;
      const size_t length = found->FileNameLength / sizeof(wchar_t);
      const bool dots = name[0] == L'.' && (length == 1 || (length == 2 && name[1] == L'.'));
      FolderEntry entry;
      if (dots) {
      } else if (!Utf16ToUtf8({name, length}, entry.Name)) {
        error = EILSEQ;  // a name no UTF-8 can carry is left out; the others are still listed
      } else {
        // For a reparse point the listing gives its tag where the size of its extended
        // attributes would be.
        const DWORD attributes = found->FileAttributes;
        entry.Type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(found->EaSize) ? FileKind::Link
                     : (attributes & FILE_ATTRIBUTE_DIRECTORY)                              ? FileKind::Folder
                                                                                            : FileKind::File;
        entries.push_back(std::move(entry));
      }
      if (found->NextEntryOffset == 0) break;
      offset += found->NextEntryOffset;
    }
  }
  errno = error;
  return error == 0;
}

bool FileSystem::RealPath(const std::string& path, std::string& resolved) {
  HANDLE handle = Open(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::wstring final;
  const bool found = FinalPath(handle, final);
  CloseKeepingErrno(handle);
  if (!found) return false;
  // Back to the form users read and type: C:\... and \\server\share\...
  if (StartsWith(final, L"\\\\?\\UNC\\"))
    final = L"\\\\" + final.substr(8);
  else if (final.size() >= 6 && final[5] == L':' && StartsWith(final, L"\\\\?\\"))
    final = final.substr(4);
  return Utf16ToUtf8(final, resolved);
}

bool FileSystem::CanWriteIn(const std::string& folder) {
  // The rights a folder's ACL grants depend on groups, inheritance and the share's own
  // rights; trying is the one answer that holds. The probe goes when its handle closes,
  // even if this process ends first.
  if (folder.empty()) return FailedWith(ENOENT, false);  // as access("") answers
  std::string probe = folder;
  if (probe.back() != '/' && probe.back() != '\\') probe += '\\';
  probe += ".kelvoran-probe-XXXXXX";
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string path = probe;
    SystemName name;
    if (!ReplaceXs(path) || !ToSystem(path, name)) return false;
    HANDLE handle = OpenSystem(name.Path, GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return FailedWith(EEXIST, false);
}

namespace {

// Whether a rename through the handle was refused as a request this system does not take,
// rather than failed: then an older form of the same rename is tried. Some emulations
// refuse without setting an error at all.
bool Unsupported(DWORD error) {
  return error == ERROR_SUCCESS || error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// FileRenameInfoEx, named here: the SDK names it only for builds made for Windows 10 1607
// and later, and this one runs before that too.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

bool RenameByHandle(HANDLE handle, const std::wstring& target) {
  // The name is read up to its terminating zero by some systems, by its length by others.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  memcpy(rename->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  // First with POSIX semantics (Windows 10 1709 and later, on NTFS): the old file is
  // replaced even while another program has it open with delete shared, as a rename does on
  // POSIX systems. A read-only old file is still refused.
  const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  memcpy(buffer.data(), &flags, sizeof flags);  // the Flags that share ReplaceIfExists's place
  SetLastError(ERROR_SUCCESS);
  if (SetFileInformationByHandle(handle, kFileRenameInfoEx, rename, static_cast<DWORD>(buffer.size()))) return true;
  if (!Unsupported(GetLastError())) return Failed(false);
  memset(buffer.data(), 0, sizeof flags);
  rename->ReplaceIfExists = TRUE;
  SetLastError(ERROR_SUCCESS);
  if (SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) return true;
  if (!Unsupported(GetLastError())) return Failed(false);
  return RenameThroughNt(handle, target);
}

}  // namespace

bool FileSystem::PutInPlace(SystemHandle temporary, const std::string&, const std::string& path) {
  if (temporary == kNoHandle) return FailedWith(EBADF, false);
  // Through the handle: it does not share delete, so a rename by name (MoveFileExW) would
  // be refused, as every other process's is. Each form replaces the old file in one step
  // or leaves it as it was.
  SystemName name;
  if (!ToSystem(path, name)) return false;
  if (MarkedReadOnly(name.Path)) return FailedWith(EACCES, false);
  return WhileHeld([&] { return RenameByHandle(Win(temporary), name.Path); }, {&name.Path}, false);
}

bool FileSystem::Discard(SystemHandle temporary, const std::string& temporary_path) {
  if (temporary == kNoHandle) return Remove(temporary_path);
  // Deleting through the handle removes whatever name the file carries now: once it was
  // put in place, that is the output. Only a file still under its temporary name goes.
  FileId held, named;
  HANDLE look = Open(temporary_path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  bool ours = look != INVALID_HANDLE_VALUE && IdOf(Win(temporary), held) && IdOf(look, named);
  if (ours && !(held == named)) {
    ours = false;
    errno = ENOENT;  // as removing a name that is gone
  }
  if (look != INVALID_HANDLE_VALUE) CloseKeepingErrno(look);
  if (!ours) {
    CloseKeepingErrno(Win(temporary));
    return false;
  }
  FILE_DISPOSITION_INFO dispose = {TRUE};
  bool removed = SetFileInformationByHandle(Win(temporary), FileDispositionInfo, &dispose, sizeof dispose);
  const int error = removed ? 0 : ErrnoOf(GetLastError());
  CloseHandle(Win(temporary));
  if (!removed) {
    // Closed, it is no longer held: the name still leads to this file, so it goes by name.
    SystemName name;
    removed = ToSystem(temporary_path, name) &&
              WhileHeld([&] { return DeleteFileW(name.Path.c_str()) ? true : Failed(false); }, {&name.Path}, false);
    if (!removed) errno = error;
  }
  return removed;
}

bool FileSystem::Move(const std::string& from, const std::string& to) {
  SystemName a, b;
  if (!ToSystem(from, a) || !ToSystem(to, b)) return false;
  if (MarkedReadOnly(a.Path) || MarkedReadOnly(b.Path)) return FailedWith(EACCES, false);
  return WhileHeld(
      [&] {
        return MoveFileExW(a.Path.c_str(), b.Path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? true
                   : Failed(false);
      },
      {&a.Path, &b.Path}, false);
}

bool FileSystem::Link(const std::string& existing, const std::string& new_name) {
  SystemName a, b;
  if (!ToSystem(existing, a) || !ToSystem(new_name, b)) return false;
  if (a.Device || b.Device) return FailedWith(EINVAL, false);
  // CreateHardLinkW would give the new name to what a symbolic link leads to: a reparse
  // point is answered as by a disk without links, and its caller renames it instead.
  const DWORD attributes = GetFileAttributesW(a.Path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(false);
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FailedWith(ENOTSUP, false);
  // The second name is the first step of moving a file to its backup name, and a file
  // marked read-only is not moved (Move): refused here, before it has a name to take back.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_READONLY))
    return FailedWith(EACCES, false);
  // The link opens the file to count its new name, which a scanner's handle that shares
  // no writing refuses for a moment, as it does a rename.
  return WhileHeld(
      [&] {
        if (CreateHardLinkW(b.Path.c_str(), a.Path.c_str(), nullptr)) return true;
        const DWORD error = GetLastError();
        // What FAT, exFAT and shares without links answer; the caller then keeps the file's one name.
        if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) return FailedWith(ENOTSUP, false);
        if (error == ERROR_TOO_MANY_LINKS) return FailedWith(EMLINK, false);
        return FailedWith(ErrnoOf(error), false);
      },
      {&a.Path}, false);
}

bool FileSystem::Remove(const std::string& path) {
  SystemName name;
  if (!ToSystem(path, name)) return false;
  return WhileHeld(
      [&] {
        if (DeleteFileW(name.Path.c_str())) return true;
        const DWORD error = GetLastError();
        // A link to a folder (a junction, a folder symlink) is removed as a folder is; the
        // folder it leads to is not touched. A read-only file stays refused.
        if (error == ERROR_ACCESS_DENIED) {
          FileInfo there;
          if (InfoOfSystemPath(name.Path, Links::DoNotFollow, there) && there.IsLink() &&
              (GetFileAttributesW(name.Path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) &&
              RemoveDirectoryW(name.Path.c_str()))
            return true;
        }
        return FailedWith(ErrnoOf(error), false);
      },
      {&name.Path}, false);
}

bool FileSystem::RemoveIfAbandoned(const std::string& path) {
  // Opening for delete is refused while a live writer holds the file (it shares no
  // delete), so what is opened here no writer holds; and the name is removed through this
  // handle, so it is the file looked at that goes, not one put at the name since.
  HANDLE handle =
      Open(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return false;
  Shape shape;
  bool removed = false;
  if (!ShapeOf(handle, shape)) {
  } else if ((shape.Attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
             GetFileType(handle) != FILE_TYPE_DISK) {
    errno = EINVAL;  // only a plain file is a leftover
  } else {
    FILE_DISPOSITION_INFO dispose = {TRUE};
    removed = SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose) ? true : Failed(false);
  }
  CloseKeepingErrno(handle);
  return removed;
}

bool FileSystem::MakeFolder(const std::string& path, uint32_t) {
  // The folder takes the rights its parent passes on; there is no umask to apply.
  SystemName name;
  if (!ToSystem(path, name)) return false;
  return CreateDirectoryW(name.Path.c_str(), nullptr) ? true : Failed(false);
}

bool FileSystem::RemoveFolder(const std::string& path) {
  SystemName name;
  if (!ToSystem(path, name)) return false;
  return RemoveDirectoryW(name.Path.c_str()) ? true : Failed(false);
}

bool FileSystem::MakeTemporaryFolder(std::string& path_template) {
  // The folder takes its parent's rights. The callers make it in the user's temporary
  // folder, under %LOCALAPPDATA%, which only that user (and administrators) may enter:
  // that is what keeps it private here, where POSIX systems need mode 0700.
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string path = path_template;
    SystemName name;
    if (!ReplaceXs(path) || !ToSystem(path, name)) return false;
    if (CreateDirectoryW(name.Path.c_str(), nullptr)) {
      path_template = std::move(path);
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return Failed(false);
  }
  return FailedWith(EEXIST, false);
}

// Nothing is mapped on Windows. While a view of a file is mapped, Windows refuses another
// program's save over it (CREATE_ALWAYS, SetEndOfFile: ERROR_USER_MAPPED_FILE), so the CAD
// program that owns a drawing would be locked out for as long as a conversion walks it;
// and a page that cannot be read in (a USB disk pulled out, a volume that goes away, a
// failing disk) raises EXCEPTION_IN_PAGE_ERROR in whatever thread touches it, ending the
// whole batch. A source is read instead: one copy, where a save in place shows in the
// file's size and times and fails only that file.
const void* FileSystem::MapReadOnly(SystemHandle, size_t length) {
  if (length == 0) return FailedWith(EINVAL, nullptr);
  return FailedWith(ENODEV, nullptr);
}

bool FileSystem::Unmap(const void* address, size_t) {
  return UnmapViewOfFile(address) ? true : Failed(false);
}

namespace {

// The Restart Manager's calls, looked up when first needed: the DLL is not linked, so a
// system without it (or an emulation that lacks it) still runs the program.
struct RestartManager {
  using Start = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
  using Register = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
  using List = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
  using End = DWORD(WINAPI*)(DWORD);
  Start StartSession = nullptr;
  Register RegisterResources = nullptr;
  List GetList = nullptr;
  End EndSession = nullptr;

  static const RestartManager& Get() {
    static const RestartManager manager = [] {
      RestartManager m;
      if (HMODULE dll = LoadLibraryW(L"rstrtmgr.dll")) {
        Find(dll, "RmStartSession", m.StartSession);
        Find(dll, "RmRegisterResources", m.RegisterResources);
        Find(dll, "RmGetList", m.GetList);
        Find(dll, "RmEndSession", m.EndSession);
      }
      return m;
    }();
    return manager;
  }
  bool Has() const { return StartSession && RegisterResources && GetList && EndSession; }
};

// The file name of a process's executable ("prog.exe"), or the name it gives itself.
std::string ProgramName(const RM_PROCESS_INFO& process) {
  std::wstring name;
  if (HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.Process.dwProcessId)) {
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    if (QueryFullProcessImageNameW(handle, 0, image.data(), &length)) {
      image.resize(length);
      const size_t slash = image.find_last_of(L"\\/");
      name = slash == std::wstring::npos ? image : image.substr(slash + 1);
    }
    CloseHandle(handle);
  }
  if (name.empty()) name = process.strAppName;
  std::string text;
  Utf16ToUtf8(name, text);
  return text;
}

}  // namespace

std::string FileSystem::HolderOf(const std::string& path) {
  const int error = errno;  // asked after a failure whose errno the caller still reads
  std::string names;
  SystemName name;
  const RestartManager& rm = RestartManager::Get();
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (ToSystem(path, name) && rm.Has() && rm.StartSession(&session, 0, key) == ERROR_SUCCESS) {
    // The Restart Manager takes the ordinary form of a path that has one.
    std::wstring plain = name.Path;
    if (plain.size() >= 7 && plain[5] == L':' && StartsWith(plain, L"\\\\?\\") && plain.size() - 4 < MAX_PATH)
      plain = plain.substr(4);
    LPCWSTR files[] = {plain.c_str()};
    std::vector<RM_PROCESS_INFO> processes(4);
    UINT needed = 0, count = static_cast<UINT>(processes.size());
    DWORD reasons = 0;
    DWORD listed = ERROR_MORE_DATA;
    if (rm.RegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
      listed = rm.GetList(session, &needed, &count, processes.data(), &reasons);
      if (listed == ERROR_MORE_DATA) {
        processes.resize(needed);
        count = needed;
        listed = rm.GetList(session, &needed, &count, processes.data(), &reasons);
      }
    }
    rm.EndSession(session);
    if (listed == ERROR_SUCCESS) {
      for (UINT i = 0; i < count && i < processes.size(); ++i) {
        if (processes[i].Process.dwProcessId == GetCurrentProcessId()) continue;
        const std::string program = ProgramName(processes[i]);
        if (program.empty() || names.find(program) != std::string::npos) continue;
        names += (names.empty() ? "" : ", ") + program;
      }
    }
  }
  errno = error;
  return names;
}

FileSystem& SystemFileSystem() {
  static FileSystem real;
  return real;
}

}  // namespace kelvoran

#endif  // _WIN32
