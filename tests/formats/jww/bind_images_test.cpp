#include "formats/jww/bind_images.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/jww/archive.h"
#include "formats/jww/jww_document.h"
#include "formats/jww/jww_test_support.h"

namespace kelvoran {
namespace {

using jww_testing::Exists;
using jww_testing::GetFile;
using jww_testing::ListFolder;
using jww_testing::PutFile;
using jww_testing::ScratchFolder;
using Names = std::vector<std::string>;

struct Entry {
  ByteString name;
  int32_t size;
  ByteString data;  // as much as the section carries
};

ByteString Section(int32_t count, const std::vector<Entry>& entries) {
  ByteWriter out;
  out.I32(count);
  for (const Entry& e : entries) {
    WriteArchiveString(out, e.name);
    out.I32(e.size);
    out.Bytes(e.data);
  }
  return out.Buffer();
}

ByteString Section(const std::vector<Entry>& entries) {
  return Section(static_cast<int32_t>(entries.size()), entries);
}

class BindImagesTest : public ::testing::Test {
 protected:
  BindImagesTest() : doc_(std::make_unique<TJwwDocument>()) {
    temp_ = scratch_.MakeFolder("temp");
    options_.TempImageFolder = temp_;
  }

  // Reads a section; true when it was accepted.
  bool ReadSection(const ByteString& bytes, size_t* position = nullptr) {
    ByteReader in(bytes);
    bool ok = true;
    try {
      ReadBindImages(in, *doc_, options_);
    } catch (const InputError&) {
      ok = false;
    }
    if (position) *position = in.Position();
    return ok;
  }

  void AddImage(const ByteString& name, int32_t size) {
    doc_->BindImages.push_back({name, size, false});
  }

  void AddText(TEntityLists& lists, const ByteString& text) {
    TEntMoji moji;
    moji.Text = text;
    AppendEntity(lists, moji);
  }

  ScratchFolder scratch_;
  std::string temp_;
  BindImageOptions options_;
  std::unique_ptr<TJwwDocument> doc_;
};

TEST_F(BindImagesTest, ReadExtractsEveryImageIntoItsTemporaryFile) {
  ByteString bytes = Section({
      {"a.bmp", 3, "abc"},
      {"", 500, ""},  // an empty name carries no data, whatever its size
      {"B.JPG", -1, ""},
      {"zero.png", 0, ""},
      {"c.gif", 10, "short"},  // cut short by the end of the file
  });
  size_t position = 0;
  ASSERT_TRUE(ReadSection(bytes, &position));
  EXPECT_EQ(position, bytes.size());
  EXPECT_EQ(doc_->BindImageCount, 5);
  ASSERT_EQ(doc_->BindImages.size(), 5u);
  EXPECT_EQ(doc_->BindImages[1].Name, "");
  EXPECT_EQ(doc_->BindImages[1].Size, 500);
  EXPECT_EQ(doc_->BindImages[2].Size, -1);
  EXPECT_EQ(doc_->BindImages[4].Size, 10);
  EXPECT_EQ(ListFolder(temp_), (Names{"B.JPG", "a.bmp", "c.gif"}));
  EXPECT_EQ(GetFile(temp_ + "a.bmp"), "abc");
  EXPECT_EQ(GetFile(temp_ + "B.JPG"), "");
  EXPECT_EQ(GetFile(temp_ + "c.gif"), "short");
}

TEST_F(BindImagesTest, NamesThatAreNoPlainFileNamesAreSkippedWithoutTouchingAnyFile) {
  PutFile(scratch_ / "x", "outside");
  ByteString bytes = Section({
      {"../x", 2, "zz"},
      {"..\\y", 2, "zz"},
      {"c:z", 2, "zz"},
      {"sub/w", 2, "zz"},
      {".", 2, "zz"},
      {"..", 2, "zz"},
      {"\x95\x5C.bmp", 1, "j"},  // a double-byte character ending in 0x5C is no backslash
      {"ok.png", 1, "k"},
  });
  ASSERT_TRUE(ReadSection(bytes));
  EXPECT_EQ(ListFolder(temp_), (Names{"ok.png", "\x95\x5C.bmp"}));
  EXPECT_EQ(ListFolder(scratch_.Path()), (Names{"temp", "x"}));
  EXPECT_EQ(GetFile(scratch_ / "x"), "outside");
  EXPECT_EQ(GetFile(temp_ + "ok.png"), "k");
}

TEST_F(BindImagesTest, SwitchedOffExtractionReadsTheSectionWithoutFiles) {
  ByteString bytes = Section({{"a.bmp", 3, "abc"}, {"b.bmp", 1, "b"}});
  options_.ExtractBindImages = false;
  size_t position = 0;
  ASSERT_TRUE(ReadSection(bytes, &position));
  EXPECT_EQ(position, bytes.size());
  EXPECT_EQ(doc_->BindImages.size(), 2u);
  EXPECT_EQ(ListFolder(temp_), Names{});

  options_.LoadBindImages = false;
  ASSERT_TRUE(ReadSection(bytes, &position));
  EXPECT_EQ(position, 0u);
  EXPECT_TRUE(doc_->BindImages.empty());
  EXPECT_EQ(doc_->BindImageCount, 0);
}

TEST_F(BindImagesTest, CountsOfZeroOrLessHaveNoEntriesAndHugeCountsFail) {
  size_t position = 0;
  ASSERT_TRUE(ReadSection(Section(-3, {}) + "tail", &position));
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(doc_->BindImageCount, -3);
  EXPECT_TRUE(doc_->BindImages.empty());
  EXPECT_FALSE(ReadSection(Section(0x7FFFFFFF, {{"a", 1, "a"}})));
}

TEST_F(BindImagesTest, FailedReadRemovesTheImagesItExtracted) {
  PutFile(temp_ + "other.png", "of another drawing");
  ByteString cut_in_name = Section(2, {{"first.png", 1, "f"}}) + "\x09" "sec";
  ByteString cut_in_size = Section(2, {{"first.png", 1, "f"}}) + "\x01" "s" "\x01";
  ByteString zero_byte = Section({{"first.png", 1, "f"}, {ByteString("a\0b", 3), 1, "x"}});
  ByteString too_long = Section({{"first.png", 1, "f"}, {ByteString(300, 'n'), 1, "x"}});
  for (const ByteString& bytes : {cut_in_name, cut_in_size, zero_byte, too_long}) {
    EXPECT_FALSE(ReadSection(bytes));
    EXPECT_EQ(ListFolder(temp_), Names{"other.png"});
  }
}

TEST_F(BindImagesTest, PlantedSymbolicLinkIsNotFollowed) {
  PutFile(scratch_ / "target", "keep");
  ASSERT_EQ(::symlink((scratch_ / "target").c_str(), (temp_ + "a.bmp").c_str()), 0);
  EXPECT_FALSE(ReadSection(Section({{"a.bmp", 3, "abc"}})));
  EXPECT_EQ(GetFile(scratch_ / "target"), "keep");
}

TEST_F(BindImagesTest, WriteStoresEachReferencedImageOnce) {
  PutFile(scratch_ / "x", "outside");
  for (const char* name : {"a.bmp", "pic1.png", "pic2.png", "blk.png", "dim.png", "unref.png"})
    PutFile(temp_ + name, std::string("data of ") + name);
  PutFile(temp_ + "neg.png", "");
  for (const char* name :
       {"a.bmp", "pic1.png", "pic2.png", "blk.png", "dim.png", "gone.png", "neg.png", "../x",
        "unref.png"})
    AddImage(name, 99);
  TEntityLists& top = doc_->Drawing.Entities;
  AddText(top, "^@BM%temp%A.BMP,1,2");  // names match without regard to case
  AddText(top, "^@BM%temp%a.bmp,3");
  AddText(top, "^@BM%temp%PIC,4");  // the first name that begins with it
  AddText(top, "^@BM%temp%gone.png,5");
  AddText(top, "^@BM%temp%../x,6");
  AddText(top, "^@BM%temp%NEG.PNG,7");
  AddText(top, "^@BM%temp%,pic2.png");
  AddText(top, "^@BM%temp%unref.png");
  TEntSunpo dimension;
  dimension.Label.Text = "^@BM%temp%dim.png,8";
  AppendEntity(top, dimension);
  doc_->Drawing.BlockDefs.emplace_back();
  AddText(doc_->Drawing.BlockDefs[0].Entities, "^@BM%temp%blk.png,9");

  ByteWriter out;
  WriteBindImages(out, *doc_, options_);
  ByteString expected = Section({
      {"a.bmp", 13, "data of a.bmp"},
      {"pic1.png", 16, "data of pic1.png"},
      {"blk.png", 15, "data of blk.png"},
      {"neg.png", 0, ""},
  });
  EXPECT_EQ(out.Buffer(), expected);
  std::vector<bool> used;
  for (const TBindImageType& image : doc_->BindImages) used.push_back(image.Used);
  EXPECT_EQ(used, (std::vector<bool>{true, true, false, true, false, false, true, false, false}));
}

TEST_F(BindImagesTest, WriteWithExtractionOffStoresNothing) {
  PutFile(temp_ + "a.bmp", "a");
  AddImage("a.bmp", 1);
  doc_->BindImages[0].Used = true;
  AddText(doc_->Drawing.Entities, "^@BM%temp%a.bmp,1");
  options_.ExtractBindImages = false;
  ByteWriter out;
  WriteBindImages(out, *doc_, options_);
  EXPECT_EQ(out.Buffer(), Section({}));
  EXPECT_FALSE(doc_->BindImages[0].Used);
}

TEST_F(BindImagesTest, WriteFailsWhenATemporaryFileCannotBeRead) {
  PutFile(scratch_ / "target", "secret");
  ASSERT_EQ(::symlink((scratch_ / "target").c_str(), (temp_ + "a.bmp").c_str()), 0);
  AddImage("a.bmp", 1);
  AddText(doc_->Drawing.Entities, "^@BM%temp%a.bmp,1");
  ByteWriter out;
  EXPECT_THROW(WriteBindImages(out, *doc_, options_), OutputError);
}

TEST_F(BindImagesTest, DeleteRemovesOnlyTheListedTemporaryFiles) {
  PutFile(scratch_ / "x", "outside");
  for (const char* name : {"a.bmp", "a", "other.png"}) PutFile(temp_ + name, "d");
  for (const ByteString& name :
       {ByteString("a.bmp"), ByteString("../x"), ByteString("a\0b", 3), ByteString("missing"),
        ByteString()})
    AddImage(name, 1);
  DeleteTempImages(*doc_, options_);
  EXPECT_EQ(ListFolder(temp_), (Names{"a", "other.png"}));
  EXPECT_TRUE(Exists(scratch_ / "x"));

  ClearBindImages(*doc_);
  EXPECT_TRUE(doc_->BindImages.empty());
  EXPECT_EQ(doc_->BindImageCount, 0);
  EXPECT_EQ(ListFolder(temp_), (Names{"a", "other.png"}));
}

}  // namespace
}  // namespace kelvoran
