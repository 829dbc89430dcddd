// The promises of the real file system (SystemFileSystem), which the conversion builds
// on: the same test runs on Linux and on Windows.
#include "util/file_system.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scratch_folder.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::FileContent;
using testing::FolderNames;
using testing::ScratchFolder;

FileSystem& Fs() { return SystemFileSystem(); }

// What the seam has no call for, or what a test makes without the call it tests, is done
// past it: a second name, a link, a read-only file, a change of the current folder.
bool MakeHardLink(const std::string& existing, const std::string& name) {
#ifdef _WIN32
  return CreateHardLinkW(testing::Wide(name).c_str(), testing::Wide(existing).c_str(), nullptr);
#else
  return ::link(existing.c_str(), name.c_str()) == 0;
#endif
}

bool MakeLink(const std::string& target, const std::string& name, bool to_folder) {
#ifdef _WIN32
  // Without the privilege, Windows 10 and later let a user in developer mode make one.
  // Wine answers that it made one and makes nothing: only a link that is there counts.
  const DWORD kind = to_folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  const std::wstring link = testing::Wide(name), to = testing::Wide(target);
  return (CreateSymbolicLinkW(link.c_str(), to.c_str(), kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
          CreateSymbolicLinkW(link.c_str(), to.c_str(), kind)) &&
         GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  (void)to_folder;
  return ::symlink(target.c_str(), name.c_str()) == 0;
#endif
}

// A junction: a folder that leads to another, which Windows lets any user make.
bool MakeJunction(const std::string& target, const std::string& name) {
#ifdef _WIN32
  const std::wstring folder = testing::Wide(name);
  const std::wstring substitute = L"\\??\\" + testing::Wide(target), shown = testing::Wide(target);
  if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
  // The mount point's reparse data: tag, length, then the two names one after the other.
  struct {
    DWORD Tag;
    WORD Length, Reserved, SubstituteOffset, SubstituteLength, ShownOffset, ShownLength;
    wchar_t Names[2048];
  } data = {};
  if (substitute.size() + shown.size() + 2 > 2048) return false;
  data.Tag = IO_REPARSE_TAG_MOUNT_POINT;
  data.SubstituteLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  data.ShownOffset = static_cast<WORD>(data.SubstituteLength + sizeof(wchar_t));
  data.ShownLength = static_cast<WORD>(shown.size() * sizeof(wchar_t));
  memcpy(data.Names, substitute.c_str(), data.SubstituteLength + sizeof(wchar_t));
  memcpy(data.Names + substitute.size() + 1, shown.c_str(), data.ShownLength + sizeof(wchar_t));
  data.Length = static_cast<WORD>(4 * sizeof(WORD) + data.ShownOffset + data.ShownLength + sizeof(wchar_t));
  HANDLE handle = CreateFileW(folder.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD returned = 0;
  const bool made = handle != INVALID_HANDLE_VALUE &&
                    DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data, 8 + data.Length, nullptr, 0, &returned,
                                    nullptr);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (!made) RemoveDirectoryW(folder.c_str());  // Wine keeps no reparse points
  return made;
#else
  (void)target;
  (void)name;
  return false;  // a symbolic link serves
#endif
}

// Wine runs the Windows programs on a POSIX file system and cannot show everything Windows
// does; where it differs, the test says so and checks what Wine can show.
bool UnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

void SetReadOnly(const std::string& path, bool read_only) {
#ifdef _WIN32
  SetFileAttributesW(testing::Wide(path).c_str(), read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
#else
  ::chmod(path.c_str(), read_only ? 0444 : 0644);
#endif
}

class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
#ifdef _WIN32
    wchar_t old[32768];
    const DWORD length = GetCurrentDirectoryW(32768, old);
    old_.assign(old, length);
    EXPECT_TRUE(SetCurrentDirectoryW(testing::Wide(folder).c_str()));
#else
    char old[4096];
    old_ = ::getcwd(old, sizeof old) ? old : "/";
    EXPECT_EQ(::chdir(folder.c_str()), 0);
#endif
  }
  ~InFolder() {
#ifdef _WIN32
    SetCurrentDirectoryW(old_.c_str());
#else
    if (::chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_;
#endif
  }

 private:
#ifdef _WIN32
  std::wstring old_;
#else
  std::string old_;
#endif
};

// A temporary output in folder, written and flushed, as a conversion leaves it before
// putting it in place; temp receives its path.
SystemHandle WrittenTemporary(const std::string& folder, ByteView data, std::string& temp) {
  temp = folder + ".kelvoran-out-XXXXXX";
  const SystemHandle file = Fs().CreateTemporary(temp, 0666);
  if (file == kNoHandle) {
    ADD_FAILURE() << "cannot create a temporary file in " << folder << ": " << ErrnoText(errno);
    return kNoHandle;
  }
  EXPECT_TRUE(WriteToFile(file, data, Fs()));
  EXPECT_TRUE(Fs().Flush(file));
  return file;
}

FileInfo InfoOf(const std::string& path, Links links = Links::DoNotFollow) {
  FileInfo info;
  EXPECT_TRUE(Fs().Info(path, links, info)) << path << ": " << ErrnoText(errno);
  return info;
}

TEST(FileSystem, PuttingInPlaceReplacesTheOldFileWhole) {
  ScratchFolder s;
  const std::string out = s / "plan.jww";
  ASSERT_TRUE(WriteWholeFile(out, "the old drawing", Fs()));
  std::string temp;
  const SystemHandle file = WrittenTemporary(s.Path(), "the new drawing, longer than the old", temp);
  ASSERT_NE(file, kNoHandle);
  EXPECT_EQ(temp.size(), (s / ".kelvoran-out-XXXXXX").size());
  EXPECT_EQ(temp.find("XXXXXX"), std::string::npos);
  EXPECT_EQ(FileContent(out), "the old drawing") << "the old file stays until the new one is whole";

  ASSERT_TRUE(Fs().PutInPlace(file, temp, out)) << ErrnoText(errno);
  FileInfo held;
  ASSERT_TRUE(Fs().InfoOf(file, held)) << "the handle stays open";
  EXPECT_EQ(held.Id, InfoOf(out).Id);
  EXPECT_TRUE(Fs().Close(file));
  EXPECT_EQ(FileContent(out), "the new drawing, longer than the old");
  EXPECT_EQ(FolderNames(s.Path()), std::vector<std::string>{"plan.jww"});
}

// A second name for a file, as a previous output gets its backup name: the same file under
// both, never a name that is taken, never what a symbolic link leads to.
TEST(FileSystem, ALinkGivesAFileASecondNameAndTakesNoNameThatIsTaken) {
  ScratchFolder s;
  const std::string out = s / "plan.jww", second = s / ".kelvoran-tmp-abc123-old", backup = s / "plan.BAK";
  ASSERT_TRUE(WriteWholeFile(out, "the old drawing", Fs()));
  ASSERT_TRUE(WriteWholeFile(backup, "an older one", Fs()));
  ASSERT_TRUE(Fs().Link(out, second)) << ErrnoText(errno);
  EXPECT_EQ(InfoOf(second).Id, InfoOf(out).Id);
  EXPECT_EQ(InfoOf(out).LinkCount, 2u);
  struct Refused {
    std::string From, To;
    int Error;
  };
  for (const Refused& r : {Refused{out, second, EEXIST}, Refused{out, backup, EEXIST},
                           Refused{s / "missing.jww", s / "x.jww", ENOENT}}) {
    errno = 0;
    EXPECT_FALSE(Fs().Link(r.From, r.To)) << r.To;
    EXPECT_EQ(errno, r.Error) << r.To;
  }
  EXPECT_EQ(FileContent(backup), "an older one");
  ASSERT_TRUE(Fs().Move(second, backup)) << ErrnoText(errno);
  EXPECT_EQ(FileContent(backup), "the old drawing");
  EXPECT_EQ(FileContent(out), "the old drawing");
  EXPECT_EQ(FolderNames(s.Path()), (std::vector<std::string>{"plan.BAK", "plan.jww"}));

  if (!MakeLink(out, s / "link.jww", false)) GTEST_SKIP() << "this system makes no symbolic links here";
  if (Fs().Link(s / "link.jww", s / "other.jww")) {
    EXPECT_TRUE(InfoOf(s / "other.jww").IsLink()) << "the link itself has the new name";
  } else {
    EXPECT_EQ(errno, ENOTSUP) << "answered as by a disk without links";
    EXPECT_FALSE(FileExists(s / "other.jww", Fs()));
  }
  EXPECT_EQ(InfoOf(out).LinkCount, 2u);
}

TEST(FileSystem, DiscardRemovesATemporaryOnlyUnderItsOwnName) {
  ScratchFolder s;
  std::string temp;
  SystemHandle file = WrittenTemporary(s.Path(), "half a drawing", temp);
  ASSERT_NE(file, kNoHandle);
  EXPECT_TRUE(Fs().Discard(file, temp)) << ErrnoText(errno);
  EXPECT_TRUE(FolderNames(s.Path()).empty());

  // Once put in place the file is the output: a discard that comes late leaves it.
  const std::string out = s / "plan.jww";
  file = WrittenTemporary(s.Path(), "the new drawing", temp);
  ASSERT_TRUE(Fs().PutInPlace(file, temp, out)) << ErrnoText(errno);
  errno = 0;
  EXPECT_FALSE(Fs().Discard(file, temp));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(FileContent(out), "the new drawing");
  EXPECT_EQ(FolderNames(s.Path()), std::vector<std::string>{"plan.jww"});
}

TEST(FileSystem, ASweepLeavesAHeldTemporaryAndTakesAnAbandonedOne) {
  ScratchFolder s;
  std::string temp;
  const SystemHandle file = WrittenTemporary(s.Path(), "being written", temp);
  ASSERT_NE(file, kNoHandle);
  EXPECT_FALSE(Fs().RemoveIfAbandoned(temp));
  EXPECT_TRUE(InfoOf(temp).IsFile());
#ifdef _WIN32
  // Nor does any other removal by name: the writer shares no delete.
  EXPECT_FALSE(Fs().Remove(temp));
  EXPECT_EQ(errno, EBUSY);
  EXPECT_FALSE(Fs().Move(temp, s / "elsewhere"));
#endif
  EXPECT_TRUE(Fs().Close(file));
  EXPECT_TRUE(Fs().RemoveIfAbandoned(temp)) << ErrnoText(errno);
  EXPECT_TRUE(FolderNames(s.Path()).empty());
}

// Two batches writing into one output folder: each sweeps the folder's leftovers while the
// other creates its temporaries there. A sweep may take a name just made, before its maker
// holds it; the maker must then make another, not fail its output.
TEST(FileSystem, ATemporaryIsMadeWhileAnotherWriterSweepsTheFolder) {
  ScratchFolder s;
  std::atomic<bool> done{false};
  std::thread sweeper([&] {
    while (!done) {
      for (const std::string& name : FolderNames(s.Path())) Fs().RemoveIfAbandoned(s / name);
    }
  });
  int failed = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string temp = s / ".kelvoran-out-XXXXXX";
    const SystemHandle file = Fs().CreateTemporary(temp, 0666);
    if (file == kNoHandle) {
      ++failed;
      continue;
    }
    EXPECT_TRUE(InfoOf(temp).IsFile()) << temp;
    Fs().Discard(file, temp);
  }
  done = true;
  sweeper.join();
  EXPECT_EQ(failed, 0);
}

TEST(FileSystem, ASweepLetsBeWhatIsNoPlainFile) {
  ScratchFolder s;
  ASSERT_TRUE(Fs().MakeFolder(s / "folder", 0777));
  ASSERT_TRUE(WriteWholeFile(s / "target", "a drawing", Fs()));
  std::vector<std::string> names = {"folder"};
  if (MakeLink(s / "target", s / "link", false)) names.push_back("link");
  for (const std::string& name : names) {
    EXPECT_FALSE(Fs().RemoveIfAbandoned(s / name)) << name;
    FileInfo info;
    EXPECT_TRUE(Fs().Info(s / name, Links::DoNotFollow, info)) << name;
  }
  EXPECT_EQ(FileContent(s / "target"), "a drawing");
}

TEST(FileSystem, OneFileHasOneIdentityUnderEverySpellingOfItsPath) {
  ScratchFolder s;
  ASSERT_TRUE(Fs().MakeFolder(s / "sub", 0777));
  ASSERT_TRUE(WriteWholeFile(s / "sub/plan.jww", "one", Fs()));
  ASSERT_TRUE(WriteWholeFile(s / "sub/other.jww", "two", Fs()));
  const bool hard_link = MakeHardLink(s / "sub/plan.jww", s / "second name.jww");
  const FileInfo plan = InfoOf(s / "sub/plan.jww");
  std::string backslashed = s / "sub/plan.jww";
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  const std::string spellings[] = {
    s / "sub/./plan.jww", s / "sub/../sub/plan.jww", s / "sub//plan.jww",
#ifdef _WIN32
    backslashed, s / "sub\\/plan.jww", s / "SUB/PLAN.JWW",  // case does not tell names apart
#endif
  };
  for (const std::string& spelling : spellings) EXPECT_EQ(InfoOf(spelling).Id, plan.Id) << spelling;
  if (hard_link) {
    EXPECT_EQ(InfoOf(s / "second name.jww").Id, plan.Id);
    EXPECT_EQ(plan.LinkCount, 2u);
  }
  {
    InFolder here(s.Path());
    EXPECT_EQ(InfoOf("sub/plan.jww").Id, plan.Id);
    FileHandle current(Fs().OpenFolder(""), Fs());
    FileInfo info;
    ASSERT_TRUE(Fs().InfoOf(current.get(), info));
    EXPECT_EQ(info.Id, InfoOf(s.Path()).Id) << "an empty folder path is the current folder";
  }
  FileHandle open(Fs().OpenForReading(s / "sub/plan.jww", Links::Follow), Fs());
  FileInfo through_handle;
  ASSERT_TRUE(Fs().InfoOf(open.get(), through_handle));
  EXPECT_EQ(through_handle.Id, plan.Id);

  EXPECT_NE(InfoOf(s / "sub/other.jww").Id, plan.Id);
  EXPECT_NE(InfoOf(s / "sub").Id, plan.Id);

  std::string resolved, plain;
  ASSERT_TRUE(Fs().RealPath(s / "sub/../sub/./plan.jww", resolved));
  ASSERT_TRUE(Fs().RealPath(s / "sub/plan.jww", plain));
  EXPECT_EQ(resolved, plain);
  EXPECT_EQ(NameOf(resolved), "plan.jww");
#ifdef _WIN32
  EXPECT_EQ(resolved.rfind("\\\\?\\", 0), std::string::npos) << "in the form users read: " << resolved;
  EXPECT_EQ(resolved.substr(1, 2), ":\\") << resolved;
#endif
}

// Names from disks that other systems wrote (a NAS, a share) may end in dots or spaces;
// each is its own file, reached by every call under the name it was listed with, never the
// one without them.
TEST(FileSystem, NamesEndingInDotsOrSpacesAreFilesOfTheirOwn) {
  ScratchFolder s;
  const std::string names[] = {"a", "a.", "a..", "a ", "a. ", "ABC Co., Ltd."};
  for (const std::string& name : names) {
    ASSERT_TRUE(Fs().MakeFolder(s / name, 0777)) << name << ": " << ErrnoText(errno);
    ASSERT_TRUE(WriteWholeFile(s / name + "/x.jww", name, Fs())) << name;
  }
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(s.Path(), entries, Fs()));
  EXPECT_EQ(entries.size(), std::size(names));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string folder = s / name;
    EXPECT_EQ(FileContent(folder + "/x.jww"), name);
    std::string resolved;
    ASSERT_TRUE(Fs().RealPath(folder + "/x.jww", resolved));
    // Wine's answer for the open file drops a dot at the end of the folder's name.
    if (!UnderWine() || name.back() != '.') {
      EXPECT_EQ(NameOf(FolderOf(resolved).substr(0, FolderOf(resolved).size() - 1)), name) << resolved;
    }
    EXPECT_TRUE(Fs().CanWriteIn(folder));
    std::string made = folder + "/t-XXXXXX";
    ASSERT_TRUE(Fs().MakeTemporaryFolder(made));
    EXPECT_TRUE(InfoOf(made).IsFolder());
    EXPECT_TRUE(Fs().RemoveFolder(made));
    ASSERT_TRUE(Fs().Move(folder + "/x.jww", folder + "/y.jww"));
    EXPECT_EQ(FileContent(folder + "/y.jww"), name);
  }
#ifdef _WIN32
  // The "\\?\" form as a user gives it, with '/' in it as the program joins names.
  const std::string verbatim = "\\\\?\\" + s.Path();
  EXPECT_EQ(InfoOf(verbatim + "a./y.jww").Id, InfoOf(s / "a./y.jww").Id);
  EXPECT_NE(InfoOf(verbatim + "a./y.jww").Id, InfoOf(s / "a/y.jww").Id);
  EXPECT_EQ(FileContent(verbatim + "a. \\y.jww"), "a. ");
#endif
}

TEST(FileSystem, InfoTellsWhatAFileIs) {
  ScratchFolder s;
  ASSERT_TRUE(WriteWholeFile(s / "plan.jww", "12345", Fs()));
  ASSERT_TRUE(Fs().MakeFolder(s / "folder", 0777));
  const FileInfo file = InfoOf(s / "plan.jww");
  EXPECT_TRUE(file.IsFile());
  EXPECT_EQ(file.Size, 5u);
  EXPECT_EQ(file.LinkCount, 1u);
  // Times count from 1970 (Windows counts from 1601): a file made now is dated today.
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  constexpr int64_t kDay = 86400LL * 1000000000;
  EXPECT_LT(std::abs(file.ModifiedNs - now), kDay);
  EXPECT_LT(std::abs(file.ChangedNs - now), kDay);
  EXPECT_TRUE(InfoOf(s / "folder").IsFolder());

  SetReadOnly(s / "plan.jww", true);
  EXPECT_EQ(InfoOf(s / "plan.jww").Permissions & 0222, 0u);
  SetReadOnly(s / "plan.jww", false);
  EXPECT_NE(InfoOf(s / "plan.jww").Permissions & 0200, 0u);
}

TEST(FileSystem, LinksAreSeenAsLinksAndFollowedOnlyWhenAsked) {
  ScratchFolder s;
  ASSERT_TRUE(WriteWholeFile(s / "target.jww", "a drawing", Fs()));
  ASSERT_TRUE(Fs().MakeFolder(s / "folder", 0777));
  // A link to a folder can be a junction on Windows, which any user may make; links to
  // files need developer mode or the privilege there.
  const bool file_links = MakeLink(s / "target.jww", s / "file link", false) &&
                          MakeLink(s / "missing", s / "dangling", false);
  const bool folder_links =
      MakeLink(s / "folder", s / "folder link", true) || MakeJunction(s / "folder", s / "folder link");
  if (!file_links && !folder_links) GTEST_SKIP() << "this system lets this user make no link here";
  FileHandle root(Fs().OpenFolder(s.Path()), Fs());
  ASSERT_TRUE(root.open());

  struct Case {
    const char* Name;
    Links Follow;
    FileKind Kind;
  } cases[] = {
      {"file link", Links::DoNotFollow, FileKind::Link}, {"file link", Links::Follow, FileKind::File},
      {"folder link", Links::DoNotFollow, FileKind::Link}, {"folder link", Links::Follow, FileKind::Folder},
      {"dangling", Links::DoNotFollow, FileKind::Link},
  };
  auto made = [&](const std::string& name) { return name == "folder link" ? folder_links : file_links; };
  for (const Case& c : cases) {
    if (!made(c.Name)) continue;
    FileInfo by_path, in_folder;
    ASSERT_TRUE(Fs().Info(s / c.Name, c.Follow, by_path)) << c.Name << ": " << ErrnoText(errno);
    ASSERT_TRUE(Fs().InfoAt(root.get(), c.Name, c.Follow, in_folder)) << c.Name << ": " << ErrnoText(errno);
    EXPECT_EQ(by_path.Type, c.Kind) << c.Name;
    EXPECT_EQ(in_folder.Type, c.Kind) << c.Name;
    EXPECT_EQ(by_path.Id, in_folder.Id) << c.Name;
  }
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(Fs().ListOpenFolder(root.get(), entries));
  for (const FolderEntry& e : entries)
    EXPECT_EQ(e.Type, e.Name == "target.jww" ? FileKind::File
                      : e.Name == "folder"   ? FileKind::Folder
                                             : FileKind::Link)
        << e.Name;

  if (file_links) {
    EXPECT_EQ(InfoOf(s / "file link", Links::Follow).Id, InfoOf(s / "target.jww").Id);
    FileInfo info;
    EXPECT_FALSE(Fs().Info(s / "dangling", Links::Follow, info));
    EXPECT_EQ(errno, ENOENT);
    // Not followed, a link opens as nothing; followed, it opens what it leads to.
    errno = 0;
    EXPECT_EQ(Fs().OpenForReading(s / "file link", Links::DoNotFollow), kNoHandle);
    EXPECT_EQ(errno, ELOOP);
    errno = 0;
    EXPECT_EQ(Fs().OpenForWriting(s / "file link", 0666, Links::DoNotFollow), kNoHandle);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(FileContent(s / "file link"), "a drawing") << "neither the link nor its target was written";
    // Removing a link removes the link, never what it leads to.
    EXPECT_TRUE(Fs().Remove(s / "file link")) << ErrnoText(errno);
    EXPECT_EQ(FileContent(s / "target.jww"), "a drawing");
  }
  if (folder_links) {
    EXPECT_EQ(InfoOf(s / "folder link", Links::Follow).Id, InfoOf(s / "folder").Id);
    errno = 0;
    EXPECT_EQ(Fs().OpenFolderAt(root.get(), "folder link"), kNoHandle);
    EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << ErrnoText(errno);  // Linux says the latter
    ASSERT_TRUE(WriteWholeFile(s / "folder/inside.jww", "kept", Fs()));
    EXPECT_TRUE(Fs().Remove(s / "folder link")) << ErrnoText(errno);
    EXPECT_EQ(FileContent(s / "folder/inside.jww"), "kept");
  }
}

TEST(FileSystem, JapaneseNamesComeBackByteForByte) {
  ScratchFolder s;
  // ソ and 表 end in 0x5C, the byte of '\', in Shift-JIS: harmless in UTF-8 and UTF-16,
  // fatal to anything that splits such a name at that byte.
  const std::vector<std::string> files = {"平面図.jww", "ソ連.jww", "表示 ファイル.jwc", "能.jws"};
  ASSERT_TRUE(Fs().MakeFolder(s / "図面", 0777));
  for (const std::string& name : files) ASSERT_TRUE(WriteWholeFile(s / name, name, Fs())) << name;

  FileHandle root(Fs().OpenFolder(s.Path()), Fs());
  ASSERT_TRUE(root.open());
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(Fs().ListOpenFolder(root.get(), entries));
  std::vector<std::string> listed, expected = files;
  expected.push_back("図面");
  for (const FolderEntry& e : entries) {
    listed.push_back(e.Name);
    EXPECT_EQ(e.Type, e.Name == "図面" ? FileKind::Folder : FileKind::File) << e.Name;
    if (e.Name != "図面") {
      EXPECT_EQ(FileContent(s / e.Name), e.Name) << "opened by the name it was listed under";
    }
  }
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);

  FileHandle sub(Fs().OpenFolderAt(root.get(), "図面"), Fs());
  EXPECT_TRUE(sub.open()) << ErrnoText(errno);
  FileInfo info;
  ASSERT_TRUE(Fs().InfoAt(root.get(), "平面図.jww", Links::DoNotFollow, info));
  EXPECT_EQ(info.Size, std::string("平面図.jww").size());
}

TEST(FileSystem, PathsPastTheOldLengthLimitWork) {
  ScratchFolder s;
  // Eight levels of 50 characters: past the 260 that Windows once took, in both the path
  // and the folder that holds the file.
  std::string folder = s.Path();
  std::vector<std::string> levels;
  for (char c = 'a'; c < 'a' + 8; ++c) {
    levels.push_back(std::string(50, c));
    folder += levels.back() + "/";
    ASSERT_TRUE(Fs().MakeFolder(folder, 0777)) << folder.size() << ": " << ErrnoText(errno);
  }
  ASSERT_GT(folder.size(), 400u);
  const std::string plan = folder + "plan.jww";
  std::string temp;
  const SystemHandle file = WrittenTemporary(folder, "deep", temp);
  ASSERT_NE(file, kNoHandle);
  ASSERT_TRUE(Fs().PutInPlace(file, temp, plan)) << ErrnoText(errno);
  EXPECT_TRUE(Fs().Close(file));

  EXPECT_EQ(FileContent(plan), "deep");
  EXPECT_EQ(InfoOf(plan).Size, 4u);
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"plan.jww"});
  // Wine cannot name a handle's file past 260 characters (GetFinalPathNameByHandleW).
  std::string resolved;
  if (!UnderWine()) {
    ASSERT_TRUE(Fs().RealPath(plan, resolved)) << ErrnoText(errno);
    EXPECT_EQ(NameOf(resolved), "plan.jww");
    EXPECT_GT(resolved.size(), 400u);
  }

  // Walked down one folder at a time, as the command line's walk goes.
  SystemHandle walk = Fs().OpenFolder(s.Path());
  for (const std::string& level : levels) {
    const SystemHandle next = Fs().OpenFolderAt(walk, level);
    Fs().Close(walk);
    walk = next;
    ASSERT_NE(walk, kNoHandle) << level << ": " << ErrnoText(errno);
  }
  FileInfo info;
  EXPECT_TRUE(Fs().InfoAt(walk, "plan.jww", Links::DoNotFollow, info));
  EXPECT_EQ(info.Id, InfoOf(plan).Id);
  Fs().Close(walk);

  EXPECT_TRUE(Fs().Remove(plan)) << ErrnoText(errno);
  for (size_t n = levels.size(); n > 0; --n) {
    EXPECT_TRUE(Fs().RemoveFolder(folder)) << folder.size() << ": " << ErrnoText(errno);
    folder.resize(folder.size() - levels[n - 1].size() - 1);
  }
  EXPECT_TRUE(FolderNames(s.Path()).empty());
}

ByteString ReadAll(SystemHandle file) {
  ByteString out;
  EXPECT_TRUE(ReadFromFile(file, kWholeFile, out, Fs()));
  return out;
}

// The program that owns a drawing is never locked out by a conversion reading it (on
// Windows, the reading shares delete).
TEST(FileSystem, ADrawingBeingReadCanStillBeRenamedReplacedAndRemoved) {
  ScratchFolder s;
  const std::string plan = s / "plan.jww";
  ASSERT_TRUE(WriteWholeFile(plan, "the drawing as it was", Fs()));
  FileHandle reading(Fs().OpenForReading(plan, Links::Follow), Fs());
  ASSERT_TRUE(reading.open());
  EXPECT_TRUE(Fs().Move(plan, s / "renamed.jww")) << ErrnoText(errno);
  EXPECT_TRUE(Fs().Remove(s / "renamed.jww")) << ErrnoText(errno);
  FileInfo info;
  ASSERT_TRUE(Fs().InfoOf(reading.get(), info));
  // Wine keeps no delete-pending state that other handles can see.
  if (!UnderWine()) {
    EXPECT_EQ(info.LinkCount, 0u) << "its last name is gone";
  }
  EXPECT_EQ(ReadAll(reading.get()), "the drawing as it was");
  EXPECT_TRUE(reading.Close());
  EXPECT_TRUE(FolderNames(s.Path()).empty());

  // Saved over, the way a careful program saves: the reader keeps the file it opened.
  // Windows replaces a name that a handle holds open only with POSIX semantics (NTFS,
  // Windows 10 1709 and later); elsewhere (FAT, shares, older systems, Wine) the save is
  // refused as it would be for any open file, waited for, and then refused as held by
  // another program (EBUSY); the old file stays whole.
  ASSERT_TRUE(WriteWholeFile(plan, "the drawing as it was", Fs()));
  FileHandle again(Fs().OpenForReading(plan, Links::Follow), Fs());
  std::string temp;
  const SystemHandle saved = WrittenTemporary(s.Path(), "saved again", temp);
  errno = 0;
  const bool replaced = Fs().PutInPlace(saved, temp, plan);
#ifdef _WIN32
  if (!replaced) {
    EXPECT_EQ(errno, EBUSY);
    EXPECT_TRUE(Fs().Discard(saved, temp));
  }
#else
  EXPECT_TRUE(replaced) << ErrnoText(errno);
#endif
  if (replaced) Fs().Close(saved);
  EXPECT_EQ(ReadAll(again.get()), "the drawing as it was");
  EXPECT_EQ(FileContent(plan), replaced ? "saved again" : "the drawing as it was");
}

TEST(FileSystem, AMappedFileShowsItsBytes) {
  ScratchFolder s;
  ByteString bytes(3 * 65536 + 123, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  ASSERT_TRUE(WriteWholeFile(s / "plan.jww", bytes, Fs()));
  FileHandle file(Fs().OpenForReading(s / "plan.jww", Links::Follow), Fs());
  ASSERT_TRUE(file.open());
  const void* map = Fs().MapReadOnly(file.get(), bytes.size());
#ifdef _WIN32
  // A mapped file could not be saved over by the program that owns it.
  EXPECT_EQ(map, nullptr) << "Windows maps nothing";
  EXPECT_EQ(errno, ENODEV);
  return;
#endif
  ASSERT_NE(map, nullptr) << ErrnoText(errno);
  EXPECT_EQ(memcmp(map, bytes.data(), bytes.size()), 0);
  EXPECT_TRUE(Fs().Unmap(map, bytes.size()));
  EXPECT_EQ(Fs().MapReadOnly(file.get(), 0), nullptr) << "nothing to map";
}

TEST(FileSystem, CanWriteInTriesAndLeavesNothingBehind) {
  ScratchFolder s;
  EXPECT_TRUE(Fs().CanWriteIn(s.Path()));
  EXPECT_TRUE(Fs().CanWriteIn(s.Path().substr(0, s.Path().size() - 1)));
  EXPECT_FALSE(Fs().CanWriteIn(s / "missing"));
  EXPECT_FALSE(Fs().CanWriteIn(""));
  EXPECT_TRUE(FolderNames(s.Path()).empty());
}

TEST(FileSystem, FailuresSetTheNearestErrno) {
  ScratchFolder s;
  ASSERT_TRUE(WriteWholeFile(s / "plan.jww", "x", Fs()));
  ASSERT_TRUE(Fs().MakeFolder(s / "folder", 0777));
  ASSERT_TRUE(WriteWholeFile(s / "folder/inside.jww", "x", Fs()));
  FileHandle root(Fs().OpenFolder(s.Path()), Fs());
  ASSERT_TRUE(root.open());
  FileInfo info;
  auto fails = [](SystemHandle handle) {
    if (handle == kNoHandle) return true;
    Fs().Close(handle);
    return false;
  };
  auto temporary = [&](std::string path) { return fails(Fs().CreateTemporary(path, 0666)); };
  struct Case {
    const char* What;
    std::function<bool()> Fails;
    int Error;
  } cases[] = {
    {"read a missing file", [&] { return fails(Fs().OpenForReading(s / "missing", Links::Follow)); }, ENOENT},
    {"read below a missing folder", [&] { return fails(Fs().OpenForReading(s / "no/plan.jww", Links::Follow)); },
     ENOENT},
    {"look at a missing file", [&] { return !Fs().Info(s / "missing", Links::DoNotFollow, info); }, ENOENT},
    {"look at an empty path", [&] { return !Fs().Info("", Links::Follow, info); }, ENOENT},
    {"remove an empty path", [&] { return !Fs().RemoveFolder(""); }, ENOENT},
    {"write over a folder", [&] { return fails(Fs().OpenForWriting(s / "folder", 0666, Links::Follow)); }, EISDIR},
    {"open a file as a folder", [&] { return fails(Fs().OpenFolder(s / "plan.jww")); }, ENOTDIR},
    {"open a file below as a folder", [&] { return fails(Fs().OpenFolderAt(root.get(), "plan.jww")); }, ENOTDIR},
    {"open a missing folder below", [&] { return fails(Fs().OpenFolderAt(root.get(), "missing")); }, ENOENT},
    {"make a folder that is there", [&] { return !Fs().MakeFolder(s / "folder", 0777); }, EEXIST},
    {"remove a folder with a file in it", [&] { return !Fs().RemoveFolder(s / "folder"); }, ENOTEMPTY},
    {"remove a file as a folder", [&] { return !Fs().RemoveFolder(s / "plan.jww"); }, ENOTDIR},
    {"remove a missing file", [&] { return !Fs().Remove(s / "missing"); }, ENOENT},
    {"move a missing file", [&] { return !Fs().Move(s / "missing", s / "to"); }, ENOENT},
    {"make a temporary file in a missing folder", [&] { return temporary(s / "no/t-XXXXXX"); }, ENOENT},
    {"make a temporary file of a name without Xs", [&] { return temporary(s / "t-"); }, EINVAL},
#ifdef _WIN32
    {"look at a path that is not UTF-8", [&] { return !Fs().Info(s / "\xff.jww", Links::Follow, info); }, EINVAL},
    {"look at a path that holds a zero",
     [&] { return !Fs().Info(s / std::string("a\0b.jww", 7), Links::Follow, info); }, EINVAL},
    {"open a name below that holds a zero",
     [&] { return fails(Fs().OpenFolderAt(root.get(), std::string("f\0", 2))); }, EINVAL},
    {"read a device name", [&] { return fails(Fs().OpenForReading(s / "NUL", Links::Follow)); }, EINVAL},
    {"read a folder", [&] { return fails(Fs().OpenForReading(s / "folder", Links::Follow)); }, EISDIR},
    {"open more than one name below", [&] { return fails(Fs().OpenFolderAt(root.get(), "folder/x")); }, EINVAL},
    {"look above a folder", [&] { return !Fs().InfoAt(root.get(), "..", Links::Follow, info); }, EINVAL},
#endif
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_TRUE(c.Fails()) << c.What;
    EXPECT_EQ(errno, c.Error) << c.What << ": " << ErrnoText(errno);
  }
}

#ifdef _WIN32
// A read-only file is one Windows will not remove or replace: the old file stays whole.
TEST(FileSystem, AReadOnlyFileIsNeitherRemovedNorReplaced) {
  ScratchFolder s;
  const std::string plan = s / "plan.jww";
  ASSERT_TRUE(WriteWholeFile(plan, "kept", Fs()));
  SetReadOnly(plan, true);
  errno = 0;
  EXPECT_FALSE(Fs().Remove(plan));
  EXPECT_EQ(errno, EACCES);
  // Refused by the program itself, whatever the system's rename would do (Wine replaces).
  std::string temp;
  const SystemHandle file = WrittenTemporary(s.Path(), "new", temp);
  errno = 0;
  EXPECT_FALSE(Fs().PutInPlace(file, temp, plan));
  EXPECT_EQ(errno, EACCES);
  EXPECT_TRUE(Fs().Discard(file, temp));
  // Nor moved away, nor moved over.
  ASSERT_TRUE(WriteWholeFile(s / "other.jww", "other", Fs()));
  for (const auto& [from, to] : {std::pair{plan, s / "moved.jww"}, std::pair{s / "other.jww", plan}}) {
    errno = 0;
    EXPECT_FALSE(Fs().Move(from, to)) << from << " to " << to;
    EXPECT_EQ(errno, EACCES) << from << " to " << to;
  }
  EXPECT_EQ(FileContent(plan), "kept");
  SetReadOnly(plan, false);
  EXPECT_EQ(FolderNames(s.Path()), (std::vector<std::string>{"other.jww", "plan.jww"}));
}

// Another program that holds a file without sharing delete (a scanner, an indexer), or
// without sharing anything, for a moment: each step waits for it and then succeeds. One
// held for longer than the waits fails with EBUSY, whatever the system's own refusal was,
// and the file is left whole.
TEST(FileSystem, AFileHeldForAMomentIsWaitedForAndOneHeldLongerIsBusy) {
  ScratchFolder s;
  const std::string plan = s / "plan.jww";
  struct Case {
    const char* What;
    DWORD Share;  // what the other program shares
    std::function<bool()> Step;
  } cases[] = {
      {"read", 0,
       [&] {
         const SystemHandle file = Fs().OpenForReading(plan, Links::Follow);
         return file != kNoHandle && Fs().Close(file);
       }},
      {"move aside", FILE_SHARE_READ | FILE_SHARE_WRITE, [&] { return Fs().Move(plan, s / "plan.BAK"); }},
      {"replace", FILE_SHARE_READ | FILE_SHARE_WRITE,
       [&] {
         std::string temp;
         const SystemHandle file = WrittenTemporary(s.Path(), "new", temp);
         if (Fs().PutInPlace(file, temp, plan)) return Fs().Close(file);
         const int error = errno;
         Fs().Discard(file, temp);
         errno = error;
         return false;
       }},
      {"remove", FILE_SHARE_READ | FILE_SHARE_WRITE, [&] { return Fs().Remove(plan); }},
  };
  for (const DWORD hold_ms : {300, 3000}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.What) + " held for " + std::to_string(hold_ms) + " ms");
      if (hold_ms > 300 && c.Share == 0) continue;  // one long hold of each kind of refusal is enough
      for (const std::string& name : FolderNames(s.Path())) ASSERT_TRUE(Fs().Remove(s / name));
      ASSERT_TRUE(WriteWholeFile(plan, "held", Fs()));
      HANDLE held = CreateFileW(testing::Wide(plan).c_str(), GENERIC_READ, c.Share, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      std::thread release([&] {
        Sleep(hold_ms);
        CloseHandle(held);
      });
      errno = 0;
      const bool done = c.Step();
      const int error = errno;
      release.join();
      if (hold_ms == 300) {
        EXPECT_TRUE(done) << ErrnoText(error);
      } else {
        EXPECT_FALSE(done);
        EXPECT_EQ(error, EBUSY) << ErrnoText(error);
        EXPECT_EQ(FileContent(plan), "held");
      }
    }
  }
}
#endif

}  // namespace
}  // namespace kelvoran
