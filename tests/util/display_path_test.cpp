#include "util/display_path.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace kelvoran {
namespace {

// "2024年度" and "平面図" in Shift-JIS (CP932), as folders copied from Windows keep them.
constexpr char kYearCp932[] = "2024\x94\x4e\x93\x78";
constexpr char kPlanCp932[] = "\x95\xbd\x96\xca\x90\x7d";

struct Case {
  const char* Name;
  std::string Path;
  std::string Shown;
};

TEST(DisplayPathTest, EachNameIsDecodedOnItsOwn) {
  const Case cases[] = {
      {"all UTF-8", "/srv/図面/2024年度/平面図.jww", "/srv/図面/2024年度/平面図.jww"},
      {"all CP932", std::string("/srv/") + kYearCp932 + "/" + kPlanCp932 + "/",
       "/srv/2024年度/平面図/"},
      // The fault this mends: one CP932 name made the whole path read as CP932, so the
      // UTF-8 names became "蟷ｴ蠎ｦ"-like rows.
      {"CP932 folder between UTF-8 ones", std::string("/srv/図面/") + kYearCp932 + "/平面図/a.jww",
       "/srv/図面/2024年度/平面図/a.jww"},
      {"UTF-8 folder between CP932 ones",
       std::string("/") + kYearCp932 + "/図面/" + kPlanCp932 + ".jww", "/2024年度/図面/平面図.jww"},
      {"trail byte 0x5C stays with its character", "/a/\x95\x5C/b", "/a/表/b"},
      // A UTF-8 character cut short is no UTF-8; its bytes are read as CP932 then.
      {"cut UTF-8 in one name only", "/図面/\xE5\x9B/x", "/図面/蝗/x"},
      {"neither: stray bytes as U+FFFD", "/図面/a\xFF" "b/", "/図面/a\uFFFDb/"},
      {"empty names and no separator", "//x//", "//x//"},
      {"a name alone", kPlanCp932, "平面図"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    const std::string shown = DisplayPath(c.Path);
    EXPECT_EQ(shown, c.Shown) << c.Name;
    EXPECT_TRUE(IsValidUtf8(shown)) << c.Name;
  }
}

}  // namespace
}  // namespace kelvoran
