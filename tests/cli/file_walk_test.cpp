#include "cli/file_walk.h"

#include <gtest/gtest.h>
#include <limits.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include "cli/deep_tree.h"
#endif
#include "conversion/scratch_folder.h"

namespace kelvoran::cli {
namespace {

using testing::ScratchFolder;

// Each item as "source -> relative", with " ! error" when it has one; sources without the
// root, so the rows of a table stay short.
std::vector<std::string> Describe(const std::vector<BatchItem>& items, const std::string& root) {
  std::vector<std::string> lines;
  for (const BatchItem& item : items) {
    std::string source = item.Source;
    if (source.rfind(root, 0) == 0) source = source.substr(root.size());
    lines.push_back(source + " -> " + item.Relative + (item.Error.empty() ? "" : " ! " + item.Error) +
                    (item.Repeat ? "(named before)" : ""));
  }
  return lines;
}

#ifdef _WIN32
// The walk as a Windows user starts it: the folder typed with '\\', names in Japanese (made
// through the seam, whose names are UTF-8). Links, FIFOs and the longest path are the
// Linux tests' below; Windows links are a privilege that the tests do not have.
TEST(FileWalkWindows, BackslashesAndJapaneseNamesWalkLikeTheLinuxTree) {
  ScratchFolder f;
  FileSystem& fs = SystemFileSystem();
  std::string in = f / "in";
  for (char& c : in)
    if (c == '/') c = '\\';
  for (const std::string& folder : {in, in + "\\\xE5\xB9\xB3\xE9\x9D\xA2\xE5\x9B\xB3", in + "\\\xE3\x82\xBD\xE9\x80\xA3"})
    ASSERT_TRUE(fs.MakeFolder(folder, 0777)) << folder;
  for (const char* file : {"\\a.jww", "\\\xE5\xB9\xB3\xE9\x9D\xA2\xE5\x9B\xB3\\b.jww", "\\\xE3\x82\xBD\xE9\x80\xA3\\c.jww"})
    ASSERT_TRUE(WriteWholeFile(in + file, "x", fs)) << file;
  // Joined with '\\' below the root, the one separator a Windows user reads.
  EXPECT_EQ(Describe(CollectBatch({in + "\\"}, true, "", fs), in + "\\"),
            (std::vector<std::string>{"a.jww -> a.jww", "\xE3\x82\xBD\xE9\x80\xA3\\c.jww -> \xE3\x82\xBD\xE9\x80\xA3\\c.jww",
                                      "\xE5\xB9\xB3\xE9\x9D\xA2\xE5\x9B\xB3\\b.jww -> \xE5\xB9\xB3\xE9\x9D\xA2\xE5\x9B\xB3\\b.jww"}));
  // Below a base typed with '\\' and a drive letter in the other case, a file keeps its folder.
  std::string base = in;
  if (base.size() > 1 && base[1] == ':') base[0] = static_cast<char>(base[0] ^ 0x20);
  EXPECT_EQ(Describe(CollectBatch({in + "\\\xE5\xB9\xB3\xE9\x9D\xA2\xE5\x9B\xB3\\b.jww", in + "\\..\\in\\a.jww"}, false,
                                  "", fs, base + "\\"), in + "\\"),
            (std::vector<std::string>{"\xE5\xB9\xB3\xE9\x9D\xA2\xE5\x9B\xB3\\b.jww -> \xE5\xB9\xB3\xE9\x9D\xA2\xE5\x9B\xB3\\b.jww",
                                      "..\\in\\a.jww ->  ! a . or .. in the path: only paths spelt without them are "
                                      "placed below the folder of --relative-to"}));
}
#else
// in/ holds what the rules tell apart: hidden entries, links to a file, to a folder and to
// nothing, a pipe, a name with bytes above 0x7F, "sub" beside "sub.x" (a byte-wise sort of
// whole paths puts "sub.x/" first), and the output folder "packed".
class FileWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = f_.MakeFolder("in");
    for (const char* dir : {".hid", "sub/deeper", "sub.x", "packed"}) f_.MakeFolder(std::string("in/") + dir);
    for (const char* file : {"b.jww", "a.jwc", "\xE3\x81\x82.jww", ".hidden.jww", ".hid/x.jww", "sub/c.jwk",
                             "sub/.h.jww", "sub/deeper/e.jww", "sub.x/d.jww", "packed/p.jww"})
      ASSERT_TRUE(WriteWholeFile(in_ + file, "x", SystemFileSystem()));
    std::filesystem::create_symlink("b.jww", in_ + "file-link");
    std::filesystem::create_directory_symlink("sub", in_ + "dir-link");
    std::filesystem::create_symlink("missing.jww", in_ + "broken.jww");
    ASSERT_EQ(::mkfifo((in_ + "pipe").c_str(), 0644), 0);
  }

  ScratchFolder f_;
  std::string in_;
};

TEST_F(FileWalk, AFolderGivesItsVisibleRegularFilesSortedByteWise) {
  const std::vector<std::string> direct = {
      "a.jwc -> a.jwc",
      "b.jww -> b.jww",
      "broken.jww -> broken.jww ! cannot examine (No such file or directory)",
      "file-link -> file-link",
      "\xE3\x81\x82.jww -> \xE3\x81\x82.jww",
  };
  EXPECT_EQ(Describe(CollectBatch({in_}, false, in_ + "packed", SystemFileSystem()), in_), direct);
  EXPECT_EQ(Describe(CollectBatch({in_ + "//"}, false, "", SystemFileSystem()), in_), direct);

  const std::vector<std::string> tree = {
      "a.jwc -> a.jwc",
      "b.jww -> b.jww",
      "broken.jww -> broken.jww ! cannot examine (No such file or directory)",
      "file-link -> file-link",
      "sub.x/d.jww -> sub.x/d.jww",
      "sub/c.jwk -> sub/c.jwk",
      "sub/deeper/e.jww -> sub/deeper/e.jww",
      "\xE3\x81\x82.jww -> \xE3\x81\x82.jww",
  };
  EXPECT_EQ(Describe(CollectBatch({in_}, true, in_ + "packed", SystemFileSystem()), in_), tree);
  // The output folder is known by what it is, not by how it is named.
  std::filesystem::create_directory_symlink(in_ + "packed", f_ / "out-link");
  EXPECT_EQ(Describe(CollectBatch({in_}, true, f_ / "out-link/", SystemFileSystem()), in_), tree);

  // Without an output folder inside, "packed" is a source folder like any other.
  std::vector<std::string> with_packed = tree;
  with_packed.insert(with_packed.begin() + 4, "packed/p.jww -> packed/p.jww");
  EXPECT_EQ(Describe(CollectBatch({in_}, true, f_.Path(), SystemFileSystem()), in_), with_packed);
}

TEST_F(FileWalk, EachArgumentStandsForItselfInTheGivenOrder) {
  std::vector<BatchItem> items = CollectBatch(
      {in_ + "b.jww", in_ + "missing.jww", in_ + "pipe", in_ + "sub/", in_ + "dir-link", in_ + "a.jwc",
       in_ + "b.jww/x", in_ + "packed"},
      false, in_ + "packed", SystemFileSystem());
  EXPECT_EQ(Describe(items, in_), (std::vector<std::string>{
                                      "b.jww -> b.jww",
                                      "missing.jww ->  ! no such file or folder",
                                      "pipe ->  ! not a regular file",
                                      "sub/c.jwk -> c.jwk",
                                      "dir-link -> (named before)",  // followed: it is sub/ again
                                      "a.jwc -> a.jwc",
                                      "b.jww/x ->  ! no such file or folder",
                                      "packed/p.jww -> p.jww",  // named outright, the output folder is read
                                  }));
}

// With --relative-to, a path below the base keeps its place below it, as the base's own
// walk would give it; any other is refused before it is looked up.
TEST_F(FileWalk, APathBelowTheBaseKeepsItsPlaceAndAnyOtherIsRefused) {
  const std::string base = in_ + "sub";
  const std::string not_below = " ! not below the folder of --relative-to, " + base;
  const std::string dots = " ! a . or .. in the path: only paths spelt without them are placed below the folder of --relative-to";
  struct Case {
    std::vector<std::string> paths;
    bool recursive;
    std::vector<std::string> items;
    std::string base = "";  // when not in_ + "sub"
  } cases[] = {
      {{in_ + "sub/c.jwk", in_ + "sub/deeper/e.jww"}, false, {"sub/c.jwk -> c.jwk", "sub/deeper/e.jww -> deeper/e.jww"}},
      {{in_ + "sub"}, true, {"sub/c.jwk -> c.jwk", "sub/deeper/e.jww -> deeper/e.jww"}},  // as plain -r
      {{in_ + "sub"}, false, {"sub/c.jwk -> c.jwk"}},
      {{in_ + "sub/deeper"}, true, {"sub/deeper/e.jww -> deeper/e.jww"}},
      {{in_ + "sub/deeper"}, false, {"sub/deeper/e.jww -> deeper/e.jww"}},
      {{in_ + "sub//deeper//"}, true, {"sub//deeper/e.jww -> deeper/e.jww"}, in_ + "sub//"},
      {{in_ + "sub.x/d.jww", in_ + "b.jww", "sub/c.jwk"}, false,
       {"sub.x/d.jww -> " + not_below, "b.jww -> " + not_below, "sub/c.jwk -> " + not_below}},
      {{in_ + "sub/../b.jww", in_ + "sub/./c.jwk", in_ + "sub/deeper/.."}, true,
       {"sub/../b.jww -> " + dots, "sub/./c.jwk -> " + dots, "sub/deeper/.. -> " + dots}},
      // Refused unseen; below the base, a missing file is missing.
      {{in_ + "none/x.jww", in_ + "sub/x.jww"}, false, {"none/x.jww -> " + not_below, "sub/x.jww ->  ! no such file or folder"}},
      {{in_ + "b.jww"}, false, {"b.jww ->  ! the path of --relative-to itself, a file, which has no place below itself"},
       in_ + "b.jww"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths[0]);
    EXPECT_EQ(Describe(CollectBatch(c.paths, c.recursive, in_ + "packed", SystemFileSystem(), c.base.empty() ? base : c.base), in_),
              c.items);
  }
}
TEST(FileWalkDeep, WalksBelowTheLongestPathAndReportsFilesThatCannotBeOpenedByName) {
  ScratchFolder f;
  std::string root = f.MakeFolder("in");
  testing::DeepTree tree(root);
  tree.Descend(1);
  std::string shallow = tree.Put("a.jww", "x");
  // Down to where a file name (at most 255 bytes) reaches the longest path that can still be
  // opened, and one byte more.
  while (tree.Bottom().size() < PATH_MAX - 256) tree.Descend(1);
  std::string fits = tree.Put(std::string(PATH_MAX - 2 - tree.Bottom().size(), 'f'), "x");
  std::string over = tree.Put(std::string(PATH_MAX - 1 - tree.Bottom().size(), 'o'), "x");
  ASSERT_EQ(fits.size(), size_t{PATH_MAX - 1});
  tree.Descend(2);
  std::string deep = tree.Put("deep.jww", "x");

  int fd = ::open(fits.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << "the system refuses a path of " << fits.size() << " bytes";
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(::open(over.c_str(), O_RDONLY | O_CLOEXEC), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);

  std::vector<BatchItem> items = CollectBatch({root}, true, "", SystemFileSystem());
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].Source, shallow);
  EXPECT_EQ(items[0].Error, "");
  // Sorted by path: the two long names sit above deep.jww's folder ('d' < 'f' < 'o').
  EXPECT_EQ(items[1].Source, deep);
  EXPECT_EQ(items[1].Error, "path longer than the system allows (" + std::to_string(deep.size()) + " bytes)");
  EXPECT_EQ(items[1].Relative, deep.substr(root.size()));
  EXPECT_EQ(items[2].Source, fits);
  EXPECT_EQ(items[2].Error, "");
  EXPECT_EQ(items[3].Source, over);
  EXPECT_EQ(items[3].Error, "path longer than the system allows (4096 bytes)");
}
#endif

}  // namespace
}  // namespace kelvoran::cli
