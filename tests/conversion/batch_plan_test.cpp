#include "conversion/batch_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::ScratchFolder;

std::string Sample(const char* rel) { return std::string(KELVORAN_SOURCE_DIR) + "/samples/" + rel; }

void CopySample(const char* rel, const std::string& to) {
  std::filesystem::copy_file(Sample(rel), to, std::filesystem::copy_options::overwrite_existing);
}

struct Expect {
  ItemResult Verdict;
  const char* ReasonPart;  // empty: no reason expected
};

void ExpectPlan(const std::vector<PlannedItem>& plan, const std::vector<Expect>& expected) {
  ASSERT_EQ(plan.size(), expected.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].Verdict, expected[i].Verdict) << i << ": " << plan[i].Source << " " << plan[i].Reason;
    if (*expected[i].ReasonPart)
      EXPECT_NE(plan[i].Reason.find(expected[i].ReasonPart), std::string::npos) << i << ": " << plan[i].Reason;
    else
      EXPECT_TRUE(plan[i].Reason.empty()) << i << ": " << plan[i].Reason;
  }
}

TEST(PlanBatch, EachOutputHasOneOwner) {
  ScratchFolder f;
  std::string d1 = f.MakeFolder("d1"), d2 = f.MakeFolder("d2"), out = f.MakeFolder("out");
  CopySample("jww/site-v700.jww", d1 + "a.jww");
  CopySample("jww/plan-v600.jww", d2 + "a.jww");
  auto plan = PlanBatch({{d1 + "a.jww", "a.jww", ""}, {d2 + "a.jww", "a.jww", ""}, {d1 + "a.jww", "a.jww", ""}}, out);
  ExpectPlan(plan, {{ItemResult::Converted, ""},
                    {ItemResult::Refused, "already the output of"},
                    {ItemResult::Skipped, "named twice"}});
  EXPECT_NE(plan[1].Reason.find(d1 + "a.jww"), std::string::npos) << "names the owner: " << plan[1].Reason;
  EXPECT_EQ(plan[0].Output, out + "a.jww");
}

TEST(PlanBatch, SharedBackupNameIsClaimedOnlyWhenBothOutputsExist) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  CopySample("jww/site-v700.jww", in + "a.jww");
  CopySample("jws/door.jws", in + "a.jws");
  std::vector<BatchSource> sources = {{in + "a.jww", "a.jww", ""}, {in + "a.jws", "a.jws", ""}};
  // Only one previous output: one backup is made, nothing to lose.
  ASSERT_TRUE(WriteWholeFile(out + "a.jww", "previous drawing"));
  auto plan = PlanBatch(sources, out);
  ExpectPlan(plan, {{ItemResult::Converted, ""}, {ItemResult::Converted, ""}});
  EXPECT_EQ(plan[0].Chain, plan[1].Chain) << "one backup name: converted in order on one worker";
  // Both exist: the second backup would replace the first, the user's previous a.jww.
  ASSERT_TRUE(WriteWholeFile(out + "a.jws", "previous symbol"));
  ExpectPlan(PlanBatch(sources, out), {{ItemResult::Converted, ""}, {ItemResult::Refused, "the backup made for"}});
}

TEST(PlanBatch, NoOutputOrBackupMayBeASourceOfTheBatch) {
  // -o B A B: B's files are the outputs of A's files of the same name.
  ScratchFolder f;
  std::string a = f.MakeFolder("A"), b = f.MakeFolder("B");
  CopySample("jws/door.jws", a + "x.jws");
  CopySample("jww/site-v700.jww", a + "x.jww");
  CopySample("jws/door.jws", b + "x.jws");
  std::filesystem::create_directory_symlink(b, f / "linkB");
  auto plan = PlanBatch({{a + "x.jws", "x.jws", ""}, {a + "x.jww", "x.jww", ""}, {b + "x.jws", "x.jws", ""}},
                        f / "linkB");
  ExpectPlan(plan, {{ItemResult::Refused, "a source of this batch"},
                    {ItemResult::Converted, ""},
                    {ItemResult::Refused, "would replace the source file"}});
}

TEST(PlanBatch, DecidesWhatNeedsNoReading) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  CopySample("other/notes.txt", in + "notes.txt");
  CopySample("other/renamed.jwc", in + "renamed.jwc");
  CopySample("jwk/north.jwk", in + "sub-north.jwk");
  CopySample("jwk/north.jwk", in + "new-north.jwk");
  std::filesystem::create_directory(f / "elsewhere");
  std::filesystem::create_directory_symlink(f / "elsewhere", out + "sub");
  auto plan = PlanBatch({{in + "notes.txt", "notes.txt", ""},
                         {in + "renamed.jwc", "renamed.jwc", ""},
                         {in + "gone.jww", "gone.jww", "no such file or folder"},
                         {in + "sub-north.jwk", "sub/north.jwk", ""},
                         {in + "new-north.jwk", "new/deeper/north.jwk", ""}},
                        out);
  ExpectPlan(plan, {{ItemResult::Skipped, "not a drawing"},
                    {ItemResult::Skipped, "wrong signature for JWC"},
                    {ItemResult::Failed, "no such file or folder"},
                    {ItemResult::Failed, "is a symbolic link"},
                    {ItemResult::Converted, ""}});
  EXPECT_FALSE(std::filesystem::exists(out + "new")) << "planning creates nothing";
}

}  // namespace
}  // namespace kelvoran
