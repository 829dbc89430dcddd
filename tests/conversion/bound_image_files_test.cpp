/*
 * Takes the images stored in a JWW drawing through their stages: unpacked into a folder, taken
 * back when the drawing is written, and deleted. The first tests call the three steps directly on
 * a document whose image rows and texts are set by hand; the later ones run ConvertItem on source
 * files built from a serialized drawing and a hand-made image section. Classes derived from
 * FileSystem stand between the code and the disk, to make a step fail, to hold files in memory, or
 * to act when the output is created. Folder paths carry their trailing slash, because file names
 * are appended to them directly.
 */
#include "conversion/bound_image_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "conversion/convert.h"
#include "conversion/document_conversion.h"
#include "conversion/image_folder.h"
#include "tools/drawing_files/jww_files.h"
#include "formats/archive/archive.h"
#include "formats/jww/image_section.h"
#include "scratch_folder.h"

namespace kelvoran {
namespace {

using testing::FileContent;
using testing::FolderEntries;
using testing::ScratchFolder;
using Names = std::vector<std::string>;

using jww_testing::Entry;
using jww_testing::Section;

// The rows a read of these entries gives.
std::vector<TBindImageType> Rows(const std::vector<Entry>& entries) {
  // Sizes are copied as given, even where they disagree with the data, so a test can state -1
  // bytes, or 10 bytes for a five-byte image.
  std::vector<TBindImageType> rows;
  for (const Entry& e : entries) rows.push_back({e.name, e.size, false, e.data});
  return rows;
}

// The files of a folder with their contents.
std::map<std::string, ByteString> FilesIn(const std::string& folder) {
  // The map sorts by name, so comparisons do not depend on the order in which the folder is
  // listed. The folder needs its trailing slash.
  std::map<std::string, ByteString> files;
  for (const std::string& name : FolderEntries(folder)) files[name] = FileContent(folder + name);
  return files;
}

// A text of the form "^@BM%temp%name,..." is what places an image in the drawing; the reload looks
// for such texts to decide which images to store.
void AddText(TEntityLists& lists, const ByteString& text) {
  TEntMoji moji;
  moji.Text = text;
  AppendEntity(lists, moji);
}

// Fails every write with the given errno once `after` writes have gone through.
class FailingWrites : public FileSystem {
 public:
  FailingWrites(int after, int error) : after_(after), error_(error) {}
  int64_t Write(SystemHandle file, const void* b, size_t n) override {
    // With after = 2 the count is seen as 2 and then 1, so two writes pass; the third sees 0 and
    // fails. The count keeps falling, so later writes fail too.
    if (after_-- > 0) return FileSystem::Write(file, b, n);
    errno = error_;
    return -1;
  }

 private:
  // Counts calls of Write, not files or bytes.
  int after_;
  int error_;
};

// Gives each test a fresh temporary folder that already holds other.png, a file no document lists.
// Finding it unchanged at the end shows that a step touched no more than its own images.
class BoundImageFilesTest : public ::testing::Test {
 protected:
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  BoundImageFilesTest() : temp_(scratch_.MakeFolder("temp")) {
    EXPECT_TRUE(WriteWholeFile(temp_ + "other.png", "of another drawing", SystemFileSystem()));
  }

  // Must stay declared before temp_: members are initialized in declaration order, and temp_ is
  // made inside this folder.
  ScratchFolder scratch_;
  std::string temp_;
  std::unique_ptr<TJwwDocument> doc_ = std::make_unique<TJwwDocument>();
};

// The file of the image named "\x95\x5C.bmp" (表.bmp in Shift-JIS): the name's bytes on POSIX
// systems; in UTF-8 on Windows, whose disks hold names in UTF-16.
#ifdef _WIN32
const char* const kShiftJisImageFile = "\xE8\xA1\xA8.bmp";
#else
// The second byte, 0x5C, is also the ASCII backslash. A name check that works byte by byte would
// take it for a path separator and drop a legitimate image.
const char* const kShiftJisImageFile = "\x95\x5C.bmp";
#endif

// Names that are empty or lead out of the folder are passed over without failing the whole
// unpacking. A size of 0 gives no file, while -1 gives an empty one.
TEST_F(BoundImageFilesTest, UnpackWritesEveryImageWithAPlainName) {
  // This is where "../x" would land when appended to temp_, so changed content here would show
  // that an image had escaped the folder.
  ASSERT_TRUE(WriteWholeFile(scratch_ / "x", "outside", SystemFileSystem()));
  // An image of the same name takes the place of this file; its old content must not survive even
  // though the new image has no bytes.
  ASSERT_TRUE(WriteWholeFile(temp_ + "B.JPG", "replaced", SystemFileSystem()));
  doc_->BindImages = Rows({
      {"a.bmp", 3, "abc"},
      {"", 500, ""},
      {"B.JPG", -1, ""},  // no data, but a file all the same
      {"zero.png", 0, ""},
      {"../x", 2, "zz"},
      {"..", 2, "zz"},
      {"\x95\x5C.bmp", 1, "j"},
      {"dup.png", 3, "one"},
      {"dup.png", 3, "two"},  // the later image of a name wins
      {"c.gif", 10, "short"},
  });
  std::string reason;
  ASSERT_TRUE(UnpackBindImages(*doc_, temp_, SystemFileSystem(), &reason)) << reason;
  EXPECT_EQ(FilesIn(temp_), (std::map<std::string, ByteString>{{"B.JPG", ""},
                                                             {"a.bmp", "abc"},
                                                             {"c.gif", "short"},
                                                             {"dup.png", "two"},
                                                             {"other.png", "of another drawing"},
                                                             {kShiftJisImageFile, "j"}}));
  EXPECT_EQ(FileContent(scratch_ / "x"), "outside");
  // Once unpacked, the bytes are held by the files alone. A reload therefore has to read the
  // folder and cannot fall back on the document.
  for (const TBindImageType& image : doc_->BindImages) EXPECT_EQ(image.Data, "") << image.Name;

  // The rows still include "../x" and "..", so the deletion must pass over the same names as the
  // unpacking did.
  DeleteTempImages(*doc_, temp_, SystemFileSystem());
  EXPECT_EQ(FolderEntries(temp_), Names{"other.png"});
  EXPECT_EQ(FileContent(scratch_ / "x"), "outside");
}

// Whatever stops the unpacking, the images it wrote are gone again and the reason names
// the image and the cause; files of other drawings and whatever squats a name stay.
TEST_F(BoundImageFilesTest, FailedUnpackRemovesWhatItWroteAndSaysWhy) {
  // The link made below points here. If the unpacking followed it, this file would be overwritten.
  ASSERT_TRUE(WriteWholeFile(scratch_ / "target", "keep", SystemFileSystem()));
  struct Case {
    Entry bad;
    std::string reason;
    // A negative value means the disk does not fill up in this case.
    int writes_before_disk_full = -1;
  } cases[] = {
#ifdef _WIN32  // a Windows disk's own rules come first
      {{ByteString("a\0b", 3), 1, "x"}, "cannot unpack bound image ab: its name holds a control character"},
      {{ByteString(300, 'n'), 1, "x"},
       "cannot unpack bound image " + std::string(300, 'n') + ": its name has 300 characters, more than Windows allows"},
#else
      {{ByteString("a\0b", 3), 1, "x"}, "cannot unpack bound image ab: Invalid argument"},
      {{ByteString(300, 'n'), 1, "x"},
       "cannot unpack bound image " + std::string(300, 'n') + ": File name too long"},
#endif
#ifndef _WIN32  // links are a privilege on Windows; the seam's own test covers reparse points
      {{"link.png", 1, "x"}, "cannot unpack bound image link.png: Too many levels of symbolic links"},
#endif
      {{"folder.png", 1, "x"}, "cannot unpack bound image folder.png: Is a directory"},
      {{"full.png", 1, "x"}, "cannot unpack bound image full.png: No space left on device", 2},
  };
#ifndef _WIN32
  ASSERT_EQ(::symlink((scratch_ / "target").c_str(), (temp_ + "link.png").c_str()), 0);
#endif
  // A folder already holds the name, so the image cannot be opened for writing; the clean-up must
  // leave the folder standing.
  std::filesystem::create_directory(temp_ + "folder.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The bad image comes third, so two files have already been written and must be removed again,
    // and the one after it must not appear either.
    doc_->BindImages = Rows({{"first.png", 1, "f"}, {"second.png", 1, "s"}, c.bad, {"last.png", 1, "l"}});
    // For full.png the limit is 2: first.png and second.png take one write each and the third
    // write meets the full disk. In the other cases 1000 is far more than four images need.
    FailingWrites fs(c.writes_before_disk_full < 0 ? 1000 : c.writes_before_disk_full, ENOSPC);
    std::string reason;
    EXPECT_FALSE(UnpackBindImages(*doc_, temp_, fs, &reason));
    EXPECT_EQ(reason, c.reason);
#ifdef _WIN32
    EXPECT_EQ(FolderEntries(temp_), (Names{"folder.png", "other.png"}));
#else
    EXPECT_EQ(FolderEntries(temp_), (Names{"folder.png", "link.png", "other.png"}));
#endif
  }
  EXPECT_EQ(FileContent(scratch_ / "target"), "keep");
}

// An image is stored again if a text places it and its file is there. Names match without regard
// to case (A.BMP finds a.bmp) and may lack the extension (neg finds neg.png). The file gone.png is
// missing, unref.png has no text, and "../x" is refused although a file exists at that path.
TEST_F(BoundImageFilesTest, ReloadStoresTheReferencedImagesWhoseFilesAreThere) {
  doc_->BindImages = Rows({
      {"a.bmp", 3, ""},
      {"gone.png", 3, ""},
      {"../x", 2, ""},
      {"neg.png", -1, ""},
      {"unref.png", 2, ""},
      {"blk.png", 2, ""},
  });
  ASSERT_TRUE(WriteWholeFile(temp_ + "a.bmp", "edited since the unpacking", SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(temp_ + "neg.png", "", SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(temp_ + "unref.png", "never stored", SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(temp_ + "blk.png", "block", SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(scratch_ / "x", "outside", SystemFileSystem()));
  for (const char* text : {"^@BM%temp%A.BMP,1", "^@BM%temp%gone.png,1", "^@BM%temp%../x,1",
                           "^@BM%temp%neg,1"})
    AddText(doc_->Drawing.Entities, text);
  // Only a text inside a block definition places blk.png, so a search limited to the drawing's
  // main entity lists would lose it.
  doc_->Drawing.BlockDefs.emplace_back();
  AddText(doc_->Drawing.BlockDefs[0].Entities, "^@BM%temp%blk.png,9");

  std::string reason;
  // A missing file is no failure; its image is just left out.
  ASSERT_TRUE(ReloadBindImages(*doc_, temp_, SystemFileSystem(), &reason)) << reason;
  ByteWriter out;
  WriteBindImages(out, *doc_);
  // Sizes come from the files and not from the rows: a.bmp goes from 3 to 26, neg.png from -1 to
  // 0, blk.png from 2 to 5. The order is that of the rows, not of the texts.
  EXPECT_EQ(out.Buffer(), Section({
                              {"a.bmp", 26, "edited since the unpacking"},
                              {"neg.png", 0, ""},
                              {"blk.png", 5, "block"},
                          }));
}

// Counterpart of the missing file, which is skipped: a file that exists but cannot be opened must
// stop the conversion, or the image would vanish from the output unnoticed.
TEST_F(BoundImageFilesTest, ReloadFailsWhenAFileThatIsThereCannotBeRead) {
#ifdef _WIN32
  GTEST_SKIP() << "made with a symbolic link, a privilege on Windows; the seam's own test covers reparse points";
#else
  ASSERT_TRUE(WriteWholeFile(scratch_ / "target", "secret", SystemFileSystem()));
  // The link is refused rather than followed, so the content of a file outside the folder does not
  // end up in the drawing.
  ASSERT_EQ(::symlink((scratch_ / "target").c_str(), (temp_ + "a.bmp").c_str()), 0);
  doc_->BindImages = Rows({{"a.bmp", 1, ""}});
  AddText(doc_->Drawing.Entities, "^@BM%temp%a.bmp,1");
  std::string reason;
  EXPECT_FALSE(ReloadBindImages(*doc_, temp_, SystemFileSystem(), &reason));
  EXPECT_EQ(reason, "cannot read bound image a.bmp: Too many levels of symbolic links");
#endif
}

// Each odd name has its own trap: "a\0b" cut at its zero byte would delete the file "a", an empty
// name would mean the folder itself, and dir.png is a directory.
TEST_F(BoundImageFilesTest, DeleteRemovesOnlyTheListedFiles) {
  ASSERT_TRUE(WriteWholeFile(scratch_ / "x", "outside", SystemFileSystem()));
  for (const char* name : {"a.bmp", "a"}) ASSERT_TRUE(WriteWholeFile(temp_ + name, "d", SystemFileSystem()));
  std::filesystem::create_directory(temp_ + "dir.png");
  for (const ByteString& name : {ByteString("a.bmp"), ByteString("../x"), ByteString("a\0b", 3),
                                 ByteString("missing"), ByteString(), ByteString("dir.png")})
    doc_->BindImages.push_back({name, 1, false, {}});
  DeleteTempImages(*doc_, temp_, SystemFileSystem());
  EXPECT_EQ(FolderEntries(temp_), (Names{"a", "dir.png", "other.png"}));
  EXPECT_EQ(FileContent(scratch_ / "x"), "outside");
}

// Files held in memory, for the steps' own cost without the disk's.
class MemoryFileSystem : public FileSystem {
 public:
  // Keyed by the full path exactly as the caller spells it; nothing is normalized.
  std::unordered_map<std::string, ByteString> Files;

  SystemHandle OpenForReading(const std::string& path, Links) override {
    auto it = Files.find(path);
    return it == Files.end() ? Fail(ENOENT) : Opened(it->second);
  }
  // Creates the file or empties the one there, which is why Write can simply append.
  SystemHandle OpenForWriting(const std::string& path, uint32_t, Links) override {
    ByteString& data = Files[path];
    data.clear();
    return Opened(data);
  }
  int64_t Read(SystemHandle file, void* buffer, size_t size) override {
    OpenFile& f = open_.at(file);
    // Gives 0 at the end of the file, which ends a caller's read loop. The subtraction needs
    // Position to be within the size, so a file must not be opened for writing while it is being
    // read.
    size_t n = std::min(size, f.Data->size() - f.Position);
    std::memcpy(buffer, f.Data->data() + f.Position, n);
    f.Position += n;
    return static_cast<int64_t>(n);
  }
  int64_t Write(SystemHandle file, const void* buffer, size_t size) override {
    open_.at(file).Data->append(static_cast<const char*>(buffer), size);
    return static_cast<int64_t>(size);
  }
  // Fail returns kNoHandle, so the comparison is always false: it sets errno and yields the false
  // result in one expression.
  bool Close(SystemHandle file) override { return open_.erase(file) == 1 || Fail(EBADF) != kNoHandle; }
  bool Remove(const std::string& path) override { return Files.erase(path) == 1 || Fail(ENOENT) != kNoHandle; }
  bool Info(const std::string& path, Links, FileInfo& info) override {
    auto it = Files.find(path);
    if (it == Files.end()) return Fail(ENOENT) != kNoHandle;
    info = FileInfo();
    info.Type = FileKind::File;
    info.Size = it->second.size();
    return true;
  }
  bool InfoOf(SystemHandle file, FileInfo& info) override {
    if (!open_.count(file)) return Fail(EBADF) != kNoHandle;
    // Tells only the kind of file; the size stays as FileInfo() sets it.
    info = FileInfo();
    info.Type = FileKind::File;
    return true;
  }

 private:
  struct OpenFile {
    // Points into Files. References to unordered_map elements survive a rehash, so adding files is
    // harmless, but removing a file leaves its open handles dangling.
    ByteString* Data;
    size_t Position;
  };
  SystemHandle Opened(ByteString& data) {
    // Numbers are not used again, so a handle that was closed is not mistaken for a later one.
    const SystemHandle file = next_handle_++;
    open_[file] = {&data, 0};
    return file;
  }
  static SystemHandle Fail(int error) {
    errno = error;
    return kNoHandle;
  }
  SystemHandle next_handle_ = 1 << 24;  // far from any handle the process really holds
  std::unordered_map<SystemHandle, OpenFile> open_;
};

// A drawing with 100,000 bound images, every tenth placed by a text, in reverse order:
// a step that looked each image up among the others, or walked the list for each text,
// would take a minute here.
TEST(BoundImageFiles, HundredThousandImagesGoThroughEveryStep) {
  // Each image holds its own number as its data, so a mix-up between images would show in the
  // bytes.
  constexpr int kImages = 100000;
  auto doc = std::make_unique<TJwwDocument>();
  ClearJwwDocument(*doc);
  doc->Header.Version = doc->Drawing.Version = 700;
  for (int i = 0; i < kImages; ++i) {
    std::string number = std::to_string(i);
    doc->BindImages.push_back({"img" + number + ".png", 0, false, number});
  }
  // By the name without its extension: "IMG1." is no prefix of "img10.png".
  for (int i = kImages - 10; i >= 0; i -= 10)
    AddText(doc->Drawing.Entities, "^@BM%temp%IMG" + std::to_string(i) + ".,1");
  // The writer stores the images marked as used. All are marked here, so that the source holds all
  // 100,000 and the reload has to pick out the placed ones.
  for (TBindImageType& image : doc->BindImages) image.Used = true;
  ByteString source;
  ASSERT_TRUE(SerializeJwwFile(*doc, 700, source));

  MemoryFileSystem fs;
  auto read = std::make_unique<TJwwDocument>();
  ASSERT_TRUE(ParseJwwFile(source, *read));
  std::string reason;
  ASSERT_TRUE(UnpackBindImages(*read, "/temp/", fs, &reason)) << reason;
  ASSERT_EQ(fs.Files.size(), static_cast<size_t>(kImages));
  EXPECT_EQ(fs.Files["/temp/img4711.png"], "4711");
  ASSERT_TRUE(ReloadBindImages(*read, "/temp/", fs, &reason)) << reason;
  ByteString output;
  ASSERT_TRUE(SerializeJwwFile(*read, 700, output));

  // Marks the images the texts place: the loop above ran from 99990 down to 0 in steps of 10. The
  // expected file thus holds 10,000 images, in list order although the texts came in reverse.
  for (size_t i = 0; i < doc->BindImages.size(); ++i) doc->BindImages[i].Used = i % 10 == 0;
  ByteString expected;
  ASSERT_TRUE(SerializeJwwFile(*doc, 700, expected));
  // Compared inside EXPECT_TRUE so that a mismatch does not print both files in full.
  EXPECT_TRUE(output == expected);
  // The deletion goes by the rows and not by what was stored, so the files of the 90,000 images
  // left out go as well.
  DeleteTempImages(*read, "/temp/", fs);
  EXPECT_TRUE(fs.Files.empty());
}

// The temporary folder as a conversion leaves it, seen at the moment the output is
// written and afterwards.
class SnapshotAtOutput : public FileSystem {
 public:
  explicit SnapshotAtOutput(const std::string& folder) : folder_(folder) {}
  // Stays empty if no output was begun; with several temporaries the last look is kept.
  std::map<std::string, ByteString> AtOutput;

  SystemHandle CreateTemporary(std::string& name_template, uint32_t permissions) override {
    // The output is first written to a temporary file, so this call falls after the unpacking and
    // before the images are taken back.
    AtOutput = FilesIn(folder_);
    return FileSystem::CreateTemporary(name_template, permissions);
  }

 private:
  std::string folder_;
};

// Adds source and output folders and runs whole conversions, with temp_ as the image folder. The
// base class is constructed first, so scratch_ is ready for the initializers.
class JwwConversionImagesTest : public BoundImageFilesTest {
 protected:
  JwwConversionImagesTest() : in_(scratch_.MakeFolder("in")), out_(scratch_.MakeFolder("out")) {}

  // A version 700 drawing whose texts place images, with this image section.
  void WriteSource(const std::string& name, const ByteString& section) {
    auto doc = std::make_unique<TJwwDocument>();
    ClearJwwDocument(*doc);
    doc->Header.Version = doc->Drawing.Version = 700;
    TEntSen line;
    line.Base.LayerGroup = line.Base.Layer = 3;
    AppendEntity(doc->Drawing.Entities, line);
    for (const char* text : {"^@BM%temp%A.BMP,1", "^@BM%temp%dup,2", "^@BM%temp%b.jpg,3",
                             "^@BM%temp%../x,4", "^@BM%temp%c.gif,5"})
      AddText(doc->Drawing.Entities, text);
    ByteString bytes;
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(SerializeJwwFile(*doc, 700, bytes));
    // The section comes last in the file and takes four bytes when the document has no images.
    // Cutting it off lets the caller put any section in its place, even a damaged one.
    bytes.resize(bytes.size() - 4);  // the empty image section
    ASSERT_TRUE(WriteWholeFile(in_ + name, bytes + section, SystemFileSystem()));
  }

  ItemResult Convert(const std::string& name, FileSystem& fs) {
    FixedImageFolder images(temp_, fs);
    ConvertOptions options;
    options.Images = &images;
    return ConvertItem(in_ + name, out_ + name, fs, options).Result;
  }

  std::string in_, out_;
};

TEST_F(JwwConversionImagesTest, ImagesWaitInTheTemporaryFolderUntilTheOutputIsWritten) {
  WriteSource("a.jww", Section({
                           {"a.bmp", 3, "abc"},
                           {"", 500, ""},
                           {"B.JPG", -1, ""},
                           {"zero.png", 0, ""},
                           {"../x", 2, "zz"},
                           {"dup.png", 3, "one"},
                           {"dup.png", 3, "two"},
                           {"c.gif", 10, "short"},
                       }));
  SnapshotAtOutput fs(temp_);
  ASSERT_EQ(Convert("a.jww", fs), ItemResult::Converted);
  EXPECT_EQ(fs.AtOutput, (std::map<std::string, ByteString>{{"B.JPG", ""},
                                                           {"a.bmp", "abc"},
                                                           {"c.gif", "short"},
                                                           {"dup.png", "two"},
                                                           {"other.png", "of another drawing"}}));
  // The conversion removes its images itself once the output is done, without a call from the
  // test.
  EXPECT_EQ(FolderEntries(temp_), Names{"other.png"});

  ByteString output = FileContent(out_ + "a.jww");
  // Of eight rows four remain: the empty name, zero.png and "../x" are dropped, and the two
  // dup.png become one with the later data. The sizes are those of the files, so B.JPG goes from
  // -1 to 0 and c.gif from 10 to 5.
  ByteString stored = Section({{"a.bmp", 3, "abc"}, {"B.JPG", 0, ""}, {"dup.png", 3, "two"}, {"c.gif", 5, "short"}});
  EXPECT_TRUE(output.ends_with(stored));
  auto result = std::make_unique<TJwwDocument>();
  ASSERT_TRUE(ReadJwwFile(out_ + "a.jww", *result));
  EXPECT_EQ(result->BindImageCount, 4);
}

TEST_F(JwwConversionImagesTest, FailedReadLeavesNoImagesNoOutputAndNoBackup) {
  // The section announces three images but holds two, then breaks off in a name of five bytes
  // after "c.". The literal is split because "\x05c" would be read as one longer hex escape.
  WriteSource("cut.jww", Section(3, {{"a.bmp", 3, "abc"}, {"b.bmp", 1, "b"}}) + "\x05" "c.");
  WriteSource("nul-in-name.jww", Section({{"a.bmp", 3, "abc"}, {ByteString("c\0d", 3), 1, "x"}}));
  for (const char* name : {"cut.jww", "nul-in-name.jww"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(WriteWholeFile(out_ + name, "previous output", SystemFileSystem()));
    SnapshotAtOutput fs(temp_);
    EXPECT_EQ(Convert(name, fs), ItemResult::Failed);
    EXPECT_EQ(FolderEntries(temp_), Names{"other.png"});
    // Neither a temporary file nor a backup may lie beside the previous output.
    EXPECT_EQ(FolderEntries(out_), Names{name});
    EXPECT_EQ(FileContent(out_ + name), "previous output");
    // Keeps the listing of the output folder down to one file in the next round.
    std::filesystem::remove(out_ + name);
  }
}

// Troubles of the scratch folder as a conversion meets them: the folder removed when the
// output is created (between unpacking the images and taking them back), and images that
// cannot be opened for reading.
class ImageTrouble : public FileSystem {
 public:
  // Each trouble is off while its string is empty. Unreadable is a path prefix, so a folder's path
  // covers all the files in it.
  std::string RemoveAtOutput, Unreadable;
  SystemHandle CreateTemporary(std::string& name_template, uint32_t permissions) override {
    // Runs before the temporary is created: the unpacking has succeeded by then, and the images
    // are gone when the reload wants them.
    if (!RemoveAtOutput.empty()) std::filesystem::remove_all(RemoveAtOutput);
    return FileSystem::CreateTemporary(name_template, permissions);
  }
  SystemHandle OpenForReading(const std::string& path, Links links) override {
    // Only opening for reading is refused, so the images can still be unpacked and the failure
    // comes when they are taken back.
    if (!Unreadable.empty() && path.starts_with(Unreadable)) {
      errno = EACCES;
      return kNoHandle;
    }
    return FileSystem::OpenForReading(path, links);
  }
};

// Each image step names its cause where it fails, whatever the words of the reason: the
// temporary folder, or one image (whose name may well say "temporary folder"). A failure
// in the unpacking comes before the output is opened and reports no map; one in taking the
// images back comes after and reports it. The conversion through the document agrees.
TEST_F(JwwConversionImagesTest, AnImageStepFailsWithTheCauseItMet) {
  struct Case {
    const char* What;
    Entry Image;
    // In the rows below, the first and third flags make the unpacking fail, the second and fourth
    // the reload; Mapped is true for the latter two.
    bool FolderGone, FolderRemovedAtOutput, ImageInTheWay, ImagesUnreadable;
    Cause Why;
    bool Mapped;
    const char* ReasonStart;
  } cases[] = {
      {"no folder to unpack into", {"c.gif", 5, "abcde"}, true, false, false, false, Cause::ImageFolder, false,
       "the temporary image folder "},
      {"a folder where the image goes", {"temporary folder.bmp", 3, "abc"}, false, false, true, false,
       Cause::BoundImage, false, "cannot unpack bound image temporary folder.bmp: "},
      {"the folder gone before the write", {"c.gif", 5, "abcde"}, false, true, false, false, Cause::ImageFolder,
       true, "the temporary image folder "},
      {"an image that cannot be read back", {"c.gif", 5, "abcde"}, false, false, false, true, Cause::BoundImage,
       true, "cannot read bound image c.gif: "},
  };
  WriteSource("a.jww", Section({{"c.gif", 5, "abcde"}}));
  WriteSource("b.jww", Section({{"temporary folder.bmp", 3, "abc"}}));
  for (const Case& c : cases) {
    // An empty function leaves ConvertItem its default conversion; the other goes through the
    // document. Both must give the same cause, map flag and start of the reason.
    for (NewConversionFn conversion : {NewConversionFn{}, NewDocumentConversion}) {
      SCOPED_TRACE(std::string(c.What) + (conversion ? " through the document" : ""));
      // Each run needs a folder of its own, since one case deletes it and another leaves a
      // directory in it.
      const std::string folder = scratch_.MakeFolder(std::string("scratch-") + c.What + (conversion ? "-doc" : ""));
      if (c.ImageInTheWay) std::filesystem::create_directory(folder + c.Image.name);
      ImageTrouble fs;
      if (c.FolderRemovedAtOutput) fs.RemoveAtOutput = folder;
      if (c.ImagesUnreadable) fs.Unreadable = folder;
      FixedImageFolder images(c.FolderGone ? folder + "gone/" : folder, fs);
      ConvertOptions options;
      options.Images = &images;
      options.NewConversion = conversion;
      // Chooses between the two sources written above by the image's name; a case with a third
      // name needs a source of its own.
      const std::string name = c.Image.name == "c.gif" ? "a.jww" : "b.jww";
      ItemOutcome o = ConvertItem(in_ + name, out_ + name, fs, options);
      EXPECT_EQ(o.Result, ItemResult::Failed);
      EXPECT_EQ(o.Why, c.Why);
      EXPECT_EQ(o.Mapped, c.Mapped);
      EXPECT_TRUE(o.Reason.starts_with(c.ReasonStart)) << o.Reason;
      // Holds also for the cases that fail after the output was begun: its temporary file must be
      // gone again.
      EXPECT_EQ(FolderEntries(out_), Names{});
    }
  }
}

}  // namespace
}  // namespace kelvoran
