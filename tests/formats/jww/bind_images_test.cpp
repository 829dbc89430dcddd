/*
 * Checks the bound-image section of a JWW document: reading it, marking the images that texts
 * refer to, and writing it back. The fixture holds one document, and the three steps meet in its
 * BindImages list: reading fills it with unmarked rows, marking sets Used from the reference
 * texts, and writing stores just the used rows. Input bytes and expected output both come from
 * Section(), so the reader and the writer are held to the same hand-made layout.
 */
#include "formats/jww/bind_images.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/archive/archive.h"
#include "formats/jww/image_section.h"
#include "formats/jww/jww_document.h"
#include "util/text.h"

namespace kelvoran {
namespace {

using jww_testing::Entry;
using jww_testing::Section;

void AddText(TEntityLists& lists, const ByteString& text) {
  TEntMoji moji;
  moji.Text = text;
  AppendEntity(lists, moji);
}

std::vector<bool> UsedFlags(const TJwwDocument& doc) {
  std::vector<bool> used;
  for (const TBindImageType& image : doc.BindImages) used.push_back(image.Used);
  return used;
}

class BindImagesTest : public ::testing::Test {
 protected:
  // Reads a section; true when it was accepted.
  bool ReadSection(const ByteString& bytes, size_t* position = nullptr) {
    ByteReader in(bytes);
    bool ok = true;
    // InputError alone counts as a refusal; another exception escapes and fails the test. The
    // position is recorded after a refusal too.
    try {
      ReadBindImages(in, *doc_);
    } catch (const InputError&) {
      ok = false;
    }
    if (position) *position = in.Position();
    return ok;
  }

  // Size 99 matches no data length passed to this helper, so a writer that copied Size instead of
  // measuring Data would be noticed.
  void AddImage(const ByteString& name, const ByteString& data = {}) {
    doc_->BindImages.push_back({name, 99, false, data});
  }

  std::unique_ptr<TJwwDocument> doc_ = std::make_unique<TJwwDocument>();
};

TEST_F(BindImagesTest, ReadKeepsTheBytesEachEntryCarries) {
  ByteString bytes = Section({
      {"a.bmp", 3, "abc"},
      {"", 500, ""},  // an empty name carries no data, whatever its size
      {"B.JPG", -1, ""},
      {"zero.png", 0, ""},
      {"../x", 2, "zz"},
      {"c.gif", 10, "short"},  // cut short by the end of the file
  });
  // A row from an earlier read has to be gone afterwards: the result holds 6 rows, not 7.
  doc_->BindImages = {{"left over", 1, true, "x"}};
  size_t position = 0;
  ASSERT_TRUE(ReadSection(bytes, &position));
  EXPECT_EQ(position, bytes.size());
  EXPECT_EQ(doc_->BindImageCount, 6);
  ASSERT_EQ(doc_->BindImages.size(), 6u);
  const std::vector<ByteString> names = {"a.bmp", "", "B.JPG", "zero.png", "../x", "c.gif"};
  const std::vector<int32_t> sizes = {3, 500, -1, 0, 2, 10};
  const std::vector<ByteString> data = {"abc", "", "", "", "zz", "short"};
  for (size_t i = 0; i < 6; ++i) {
    const TBindImageType& image = doc_->BindImages[i];
    EXPECT_EQ(image.Name, names[i]) << i;
    EXPECT_EQ(image.Size, sizes[i]) << i;
    EXPECT_EQ(image.Data, data[i]) << i;
    EXPECT_FALSE(image.Used) << i;
  }
}

TEST_F(BindImagesTest, CountsOfZeroOrLessHaveNoEntriesAndShortSectionsFail) {
  size_t position = 0;
  // Just the 4-byte count is consumed, so the tail is left for whatever follows, and the negative
  // count is kept as read.
  ASSERT_TRUE(ReadSection(Section(-3, {}) + "tail", &position));
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(doc_->BindImageCount, -3);
  EXPECT_TRUE(doc_->BindImages.empty());

  // The count promises far more entries than the one present, so the read fails at the second.
  EXPECT_FALSE(ReadSection(Section(0x7FFFFFFF, {{"a", 1, "a"}})));
  // The second name declares 9 bytes, but 3 follow.
  EXPECT_FALSE(ReadSection(Section(2, {{"first.png", 1, "f"}}) + "\x09" "sec"));
  // Here the second name is whole, but 1 byte is left where its 4-byte size belongs.
  EXPECT_FALSE(ReadSection(Section(2, {{"first.png", 1, "f"}}) + "\x01" "s" "\x01"));
}

TEST_F(BindImagesTest, PlainImageNames) {
  struct Case {
    ByteString name;
    bool plain;
  } cases[] = {
      {"ok.png", true},
      {"\x95\x5C.bmp", true},  // a double-byte character ending in 0x5C is no backslash
      {"", false},           {".", false},       {"..", false},    {"../x", false},
      {"..\\y", false},      {"c:z", false},     {"sub/w", false}, {"a\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainImageName(c.name), c.plain) << c.name;
}

TEST_F(BindImagesTest, MarkingFollowsTheReferenceRule) {
  for (const char* name : {"a.bmp", "pic1.png", "pic2.png", "blk.png", "dim.png", "gone.png",
                           "neg.png", "../x", "unref.png"})
    AddImage(name);
  doc_->BindImages.back().Used = true;  // a mark from before does not stay
  TEntityLists& top = doc_->Drawing.Entities;
  AddText(top, "^@BM%temp%A.BMP,1,2");  // names match without regard to case
  AddText(top, "^@BM%temp%a.bmp,3");
  AddText(top, "^@BM%temp%PIC,4");  // the first name that begins with it
  AddText(top, "^@BM%temp%gone.png,5");
  AddText(top, "^@BM%temp%../x,6");
  AddText(top, "^@BM%temp%NEG.PNG,7");
  AddText(top, "^@BM%temp%,pic2.png");  // no name before the comma
  AddText(top, "^@BM%temp%unref.png");  // no comma at all
  AddText(top, "^@BM%temp");
  AddText(top, "x^@BM%temp%pic2.png,1");
  TEntSunpo dimension;
  dimension.Label.Text = "^@BM%temp%dim.png,8";  // labels place no images
  AppendEntity(top, dimension);
  doc_->Drawing.BlockDefs.emplace_back();
  AddText(doc_->Drawing.BlockDefs[0].Entities, "^@BM%temp%blk.png,9");

  MarkReferencedImages(*doc_);
  // Rows 2, 4 and 8 stay unmarked: PIC stops at pic1.png before it reaches pic2.png, dim.png
  // appears only in a dimension label, and unref.png loses its old mark because its text has no
  // comma.
  EXPECT_EQ(UsedFlags(*doc_),
            (std::vector<bool>{true, true, false, true, false, true, true, true, false}));
}

// The first row in list order wins, not the first name in sorted order: checked against
// a walk of the list, on names that are prefixes of one another in every order.
TEST_F(BindImagesTest, MarkingFindsTheFirstRowWithThePrefix) {
  // The fixed seed gives the same names on every run. Six characters and short lengths make shared
  // prefixes frequent.
  std::mt19937 random(7);
  auto name = [&](size_t max_length) {
    ByteString s(1 + random() % max_length, ' ');
    for (char& c : s) c = "abAB\x95\x5C"[random() % 6];
    return s;
  };
  for (int round = 0; round < 20; ++round) {
    doc_ = std::make_unique<TJwwDocument>();
    for (int i = 0; i < 60; ++i) AddImage(name(4));
    std::vector<ByteString> references;
    for (int i = 0; i < 30; ++i) references.push_back(name(3));
    for (const ByteString& r : references) AddText(doc_->Drawing.Entities, "^@BM%temp%" + r + ",1");

    std::vector<bool> expected(doc_->BindImages.size(), false);
    for (const ByteString& r : references) {
      // Both sides are upper-cased because marking ignores case. With the list b, ab, a, the
      // reference A marks row 1, though a would sort first.
      ByteString wanted = AsciiUpper(r);
      for (size_t i = 0; i < doc_->BindImages.size(); ++i) {
        if (ByteView(AsciiUpper(doc_->BindImages[i].Name)).starts_with(wanted)) {
          expected[i] = true;
          break;
        }
      }
    }
    MarkReferencedImages(*doc_);
    ASSERT_EQ(UsedFlags(*doc_), expected) << round;
  }
}

TEST_F(BindImagesTest, WriteStoresTheUsedRowsWithTheLengthOfTheirBytes) {
  AddImage("a.bmp", "data of a");
  AddImage("skipped.png", "not used");
  AddImage("neg.png");  // read with size -1: stored with size 0
  AddImage("../x", "used all the same");
  for (size_t i : {0, 2, 3}) doc_->BindImages[i].Used = true;
  ByteWriter out;
  // The held Size of 99 is ignored: the 9 bytes of "data of a" give size 9. Row 1 is dropped and
  // the others keep their order.
  WriteBindImages(out, *doc_);
  EXPECT_EQ(out.Buffer(), Section({
                              {"a.bmp", 9, "data of a"},
                              {"neg.png", 0, ""},
                              {"../x", 17, "used all the same"},
                          }));

  doc_->BindImages.clear();
  ByteWriter empty;
  WriteBindImages(empty, *doc_);
  // An empty list still writes its count of 0, so a reader finds a section without entries.
  EXPECT_EQ(empty.Buffer(), Section({}));
}

}  // namespace
}  // namespace kelvoran
