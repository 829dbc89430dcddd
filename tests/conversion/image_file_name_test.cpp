#include "conversion/image_file_name.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "util/file_io.h"

namespace kelvoran {
namespace {

// What becomes of one name on each disk: the file's name, or why there is none.
TEST(ImageFileName, EachDiskTakesTheNamesItCanHoldApart) {
  const std::string zumen = "\x90\x7D\x96\xCA";  // 図面
  std::string zu_200, zu_200_utf8;  // 200 characters in 400 bytes of CP932
  for (int i = 0; i < 200; ++i) {
    zu_200 += "\x90\x7D";
    zu_200_utf8 += "図";
  }
  // As the POSIX build says today: the system's texts of the errors.
  const std::string too_long = "!" + ErrnoText(ENAMETOOLONG), invalid = "!" + ErrnoText(EINVAL);
  struct Case {
    std::string name;
    std::string posix;  // the file's name, or "!" and why
    std::string windows;
  } cases[] = {
      {"a.bmp", "a.bmp", "a.bmp"},
      {zumen + ".bmp", zumen + ".bmp", "図面.bmp"},
      {"\x83\x5C.png", "\x83\x5C.png", "ソ.png"},           // 0x5C as a second byte is no backslash
      {"\x81\x5F.jpg", "\x81\x5F.jpg", "\uFF3C.jpg"},       // nor is the full-width one
      {"\x82\x60\x82\x81 ~1.bmp", "\x82\x60\x82\x81 ~1.bmp", "Ａａ ~1.bmp"},
      {"\x80.bmp", "\x80.bmp", "!its name is not Shift-JIS text"},
      {"a\x82", "a\x82", "!its name is not Shift-JIS text"},
      // Devices, with any extension and in any case.
      {"CON", "CON", "!CON is the name of a device on Windows"},
      {"con.png", "con.png", "!CON is the name of a device on Windows"},
      {"Nul.tar.gz", "Nul.tar.gz", "!NUL is the name of a device on Windows"},
      {"aux .bmp", "aux .bmp", "!AUX is the name of a device on Windows"},
      {"com1.bmp", "com1.bmp", "!COM1 is the name of a device on Windows"},
      {"LPT0", "LPT0", "!LPT0 is the name of a device on Windows"},
      {"conout$.x", "conout$.x", "!CONOUT$ is the name of a device on Windows"},
      {"COM10.bmp", "COM10.bmp", "COM10.bmp"},
      {"CONSOLE.bmp", "CONSOLE.bmp", "CONSOLE.bmp"},
      {"\x82\x62\x82\x6E\x82\x6D.bmp", "\x82\x62\x82\x6E\x82\x6D.bmp", "ＣＯＮ.bmp"},  // full-width letters
      {"a.bmp.", "a.bmp.", "!its name ends in a dot or a space, which Windows leaves out"},
      {"a.bmp ", "a.bmp ", "!its name ends in a dot or a space, which Windows leaves out"},
      {"a<b.bmp", "a<b.bmp", "!its name holds '<', which Windows does not allow in a file name"},
      {"a\"b.bmp", "a\"b.bmp", "!its name holds '\"', which Windows does not allow in a file name"},
      {"a|b?.bmp", "a|b?.bmp", "!its name holds '|', which Windows does not allow in a file name"},
      {"*.bmp", "*.bmp", "!its name holds '*', which Windows does not allow in a file name"},
      {"a\tb.bmp", "a\tb.bmp", "!its name holds a control character"},
      {std::string("a\0b", 3), invalid, "!its name holds a control character"},
      // NAME_MAX counts bytes; Windows counts UTF-16 units, one a character here.
      {std::string(255, 'n'), std::string(255, 'n'), std::string(255, 'n')},
      {std::string(256, 'n'), too_long, "!its name has 256 characters, more than Windows allows"},
      {zu_200, too_long, zu_200_utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (DiskNames disk : {DiskNames::Posix, DiskNames::Windows}) {
      const std::string& expected = disk == DiskNames::Posix ? c.posix : c.windows;
      std::string why;
      const std::string file = ImageFileName(c.name, disk, why);
      EXPECT_EQ(file.empty() ? "!" + why : file, expected) << (disk == DiskNames::Posix ? "POSIX" : "Windows");
    }
  }
}

// Which of a drawing's names would land in another image's file on Windows; on POSIX
// systems every name that differs is a file of its own.
TEST(ImageFileName, NamesOneFileOnWindowsAreFound) {
  struct Case {
    std::vector<ByteView> names;
    size_t clash;  // on Windows; 99: none
    std::string why;
  } cases[] = {
      {{"a.bmp", "b.bmp", "A.BMP"}, 2, "on Windows it is the same file as the image a.bmp"},
      {{"a.bmp", "a.bmp"}, 99, ""},  // one name: the later image wins everywhere
      {{"\x82\x81.bmp", "\x82\x60.bmp"}, 1, "on Windows it is the same file as the image \x82\x81.bmp"},  // ａ Ａ
      {{"\x87\x90.bmp", "\x81\xE0.bmp"}, 1, "on Windows it is the same file as the image \x87\x90.bmp"},  // ≒ twice
      {{"c<.bmp", "C<.BMP"}, 99, ""},  // no file for either: ImageFileName says why
      // A long name may get the short name that another image carries, in either order.
      {{"photograph.bmp", "PHOTOG~1.BMP"}, 1, "on Windows it may be the short name of the image photograph.bmp"},
      {{"PHOTOG~1.BMP", "X.BMP", "\x90\x7D.bmp"}, 0, "on Windows it may be the short name of the image \x90\x7D.bmp"},
      {{"photo~1.bmp", "photo~1.bmp", "photo .bmp"}, 0, "on Windows it may be the short name of the image photo .bmp"},
      {{"PHOTOG~1.BMP", "PHOTOG~1.BMP", "OTHER.BMP", "A~B.BMP"}, 99, ""},  // no long name
      {{"photograph.bmp", "PHOTOGRA.BMP", "PHOTO~X.BMP"}, 99, ""},  // no short-name shape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.names.front()) + "...");
    std::string why;
    EXPECT_EQ(ClashingImageName(c.names, DiskNames::Posix, why), c.names.size());
    const size_t clash = ClashingImageName(c.names, DiskNames::Windows, why);
    EXPECT_EQ(clash == c.names.size() ? 99 : clash, c.clash);
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
}  // namespace kelvoran
