/*
 * Runs PlanBatch on small folders of sample drawings and checks, item by item, which are to be
 * converted, skipped, refused or failed, and why. Each source comes with its place under the
 * output folder and, where it has already failed, the reason. The tests centre on clashes: two
 * items with one output, two outputs with one backup, an output that is itself a source, and one
 * file named in several ways. Real files are laid out before each plan, and CaseFoldingFs stands
 * between the plan and the disk to imitate a folder that ignores case.
 */
#include "conversion/batch_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::FolderEntries;
using testing::ScratchFolder;

std::string Sample(const char* rel) { return std::string(KELVORAN_SOURCE_DIR) + "/samples/" + rel; }

// A failed copy throws, as no error code is passed, so the test ends there instead of planning
// with missing files.
void CopySample(const char* rel, const std::string& to) {
  std::filesystem::copy_file(Sample(rel), to, std::filesystem::copy_options::overwrite_existing);
}

struct Expect {
  ItemResult Verdict;
  std::string ReasonPart;  // empty: no reason expected
};

void ExpectPlan(const std::vector<PlannedItem>& plan, const std::vector<Expect>& expected) {
  // Leaves this helper when the sizes differ, since the loop reads both lists by one index. The
  // calling test still goes on.
  ASSERT_EQ(plan.size(), expected.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].Verdict, expected[i].Verdict) << i << ": " << plan[i].Source << " " << plan[i].Reason;
    // The expected reason is only a part of the text, as messages can hold paths of the scratch
    // folder. An empty one demands that the item has no reason at all.
    if (!expected[i].ReasonPart.empty())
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
  // All three claim a.jww in the output folder. The second is a different drawing and is refused,
  // so that it cannot replace the first one's output; the third is the first source again, so
  // skipping it loses nothing.
  auto plan = PlanBatch({{d1 + "a.jww", "a.jww", ""}, {d2 + "a.jww", "a.jww", ""}, {d1 + "a.jww", "a.jww", ""}}, out, SystemFileSystem());
  ExpectPlan(plan, {{ItemResult::Converted, ""},
                    {ItemResult::Refused, "already the output of"},
                    {ItemResult::Skipped, "named twice"}});
  EXPECT_NE(plan[1].Reason.find(d1 + "a.jww"), std::string::npos) << "names the owner: " << plan[1].Reason;
  EXPECT_EQ(plan[0].Output, out + "a.jww");
}

// The outputs a.jww and a.jws are separate files, but their backups share one name, because it
// does not keep the drawing's own extension.
TEST(PlanBatch, SharedBackupNameIsClaimedOnlyWhenBothOutputsExist) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  CopySample("jww/site-v700.jww", in + "a.jww");
  CopySample("jws/door.jws", in + "a.jws");
  std::vector<BatchSource> sources = {{in + "a.jww", "a.jww", ""}, {in + "a.jws", "a.jws", ""}};
  // Only one previous output: one backup is made, nothing to lose.
  ASSERT_TRUE(WriteWholeFile(out + "a.jww", "previous drawing", SystemFileSystem()));
  auto plan = PlanBatch(sources, out, SystemFileSystem());
  ExpectPlan(plan, {{ItemResult::Converted, ""}, {ItemResult::Converted, ""}});
  EXPECT_EQ(plan[0].Chain, plan[1].Chain) << "one backup name: converted in order on one worker";
  // Both exist: the second backup would replace the first, the user's previous a.jww.
  ASSERT_TRUE(WriteWholeFile(out + "a.jws", "previous symbol", SystemFileSystem()));
  ExpectPlan(PlanBatch(sources, out, SystemFileSystem()), {{ItemResult::Converted, ""}, {ItemResult::Refused, "the backup made for"}});
}

TEST(PlanBatch, NoOutputOrBackupMayBeASourceOfTheBatch) {
  // -o B A B: B's files are the outputs of A's files of the same name.
  ScratchFolder f;
  std::string a = f.MakeFolder("A"), b = f.MakeFolder("B");
  CopySample("jws/door.jws", a + "x.jws");
  CopySample("jww/site-v700.jww", a + "x.jww");
  // B gets x.jws but no x.jww, so only A's x.jww finds a free place there. A's x.jws would
  // overwrite the third source, and the third source would be converted onto itself.
  CopySample("jws/door.jws", b + "x.jws");
  // B reached through a link where the system lets the test make one (Wine does not).
  std::error_code no_link;
  // Through the link, the output path is spelt differently from the source b + "x.jws", so
  // comparing the text could not reveal that they are one file. A failure sets no_link instead of
  // throwing, and the plan then uses b directly.
  std::filesystem::create_directory_symlink(b, f / "linkB", no_link);
  auto plan = PlanBatch({{a + "x.jws", "x.jws", ""}, {a + "x.jww", "x.jww", ""}, {b + "x.jws", "x.jws", ""}},
                        no_link ? b : f / "linkB", SystemFileSystem());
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
  std::error_code no_link;
  // The link sits where the output sub/north.jwk needs a folder. Following it would write into
  // elsewhere, outside the output folder, so that item must fail.
  std::filesystem::create_directory_symlink(f / "elsewhere", out + "sub", no_link);
  if (no_link) GTEST_SKIP() << "this system makes no links here (Wine; Windows without the privilege)";
  // The third source arrives with its reason already set, and the plan reports it as failed with
  // that reason. The last one needs two folders that do not exist yet, new and new/deeper, and is
  // still accepted.
  auto plan = PlanBatch({{in + "notes.txt", "notes.txt", ""},
                         {in + "renamed.jwc", "renamed.jwc", ""},
                         {in + "gone.jww", "gone.jww", "no such file or folder"},
                         {in + "sub-north.jwk", "sub/north.jwk", ""},
                         {in + "new-north.jwk", "new/deeper/north.jwk", ""}},
                        out, SystemFileSystem());
  ExpectPlan(plan, {{ItemResult::Skipped, "not a drawing"},
                    {ItemResult::Skipped, "wrong signature for JWC"},
                    {ItemResult::Failed, "no such file or folder"},
                    {ItemResult::Failed, "is a symbolic link"},
                    {ItemResult::Converted, ""}});
  EXPECT_FALSE(std::filesystem::exists(out + "new")) << "planning creates nothing";
}

// A file system that, below root, takes names differing only in ASCII case for one, as
// exFAT, FAT, NTFS and SMB shares do: every path below root is stored and looked up in
// lower case. The test's own names below root are lower case already.
class CaseFoldingFs : public FileSystem {
 public:
  explicit CaseFoldingFs(std::string root) : root_(std::move(root)) {}
  SystemHandle OpenForReading(const std::string& path, Links links) override {
    return FileSystem::OpenForReading(Fold(path), links);
  }
  SystemHandle OpenForWriting(const std::string& path, uint32_t permissions, Links links) override {
    return FileSystem::OpenForWriting(Fold(path), permissions, links);
  }
  SystemHandle OpenFolder(const std::string& path) override { return FileSystem::OpenFolder(Fold(path)); }
  bool Info(const std::string& path, Links links, FileInfo& info) override {
    return FileSystem::Info(Fold(path), links, info);
  }
  bool Remove(const std::string& path) override { return FileSystem::Remove(Fold(path)); }
  bool MakeFolder(const std::string& path, uint32_t permissions) override {
    return FileSystem::MakeFolder(Fold(path), permissions);
  }
  bool Move(const std::string& from, const std::string& to) override {
    return FileSystem::Move(Fold(from), Fold(to));
  }
  bool PutInPlace(SystemHandle temporary, const std::string& from, const std::string& to) override {
    return FileSystem::PutInPlace(temporary, Fold(from), Fold(to));
  }
  bool Discard(SystemHandle temporary, const std::string& path) override {
    return FileSystem::Discard(temporary, Fold(path));
  }
  SystemHandle CreateTemporary(std::string& name_template, uint32_t permissions) override {
    // name_template comes back holding the name that was made, which may have capitals. Moving the
    // file to the folded name lets later calls find it, since they fold the same name again; the
    // caller keeps the name as made.
    const SystemHandle file = FileSystem::CreateTemporary(name_template, permissions);  // the random name as made
    if (file != kNoHandle) FileSystem::Move(name_template, Fold(name_template));  // kept folded
    return file;
  }
  // Counts folded paths that carry the mark of a temporary file, not the files themselves: one
  // file adds to it in each call that names it. The test therefore asks only whether it is above
  // 0.
  int probes = 0;

 private:
  std::string Fold(const std::string& path) {
    std::string s = path;
    if (s.compare(0, root_.size(), root_) != 0) return s;
    if (s.find(".kelvoran-tmp-") != std::string::npos) ++probes;
    // Only the bytes A to Z after root change: Sub/A.JWW below root becomes sub/a.jww. Root itself
    // and the bytes of other letters are left alone.
    for (size_t i = root_.size(); i < s.size(); ++i)
      if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
    return s;
  }
  std::string root_;
};

// The same four sources are planned against a folder that folds case, against the machine's own
// disk, and without leave to ask the folder. The third and fourth differ only in their folder, Sub
// and sub, so the case of folder names counts as well as that of file names.
TEST(PlanBatch, AFolderThatIgnoresCaseHasNamesDifferingInCaseClaimedAsOne) {
  ScratchFolder f;
  std::string d1 = f.MakeFolder("d1"), d2 = f.MakeFolder("d2"), out = f.MakeFolder("out");
  CopySample("jww/site-v700.jww", d1 + "a.jww");
  CopySample("jww/plan-v600.jww", d2 + "A.JWW");
  CopySample("jws/door.jws", d2 + "A.JWS");
  CopySample("jwc/floor.jwc", d1 + "x.jwc");
  CopySample("jwc/floor.jwc", d2 + "x.jwc");
  const std::vector<BatchSource> sources = {{d1 + "a.jww", "a.jww", ""},
                                            {d2 + "A.JWW", "A.JWW", ""},
                                            {d1 + "x.jwc", "Sub/x.jwc", ""},
                                            {d2 + "x.jwc", "sub/x.jwc", ""}};
  CaseFoldingFs folding(out);
  ExpectPlan(PlanBatch(sources, out, folding), {{ItemResult::Converted, ""},
                                                {ItemResult::Refused, "is already the output of " + d1 + "a.jww"},
                                                {ItemResult::Converted, ""},
                                                {ItemResult::Refused, "differ only in case"}});
  EXPECT_EQ(folding.probes > 0, true) << "the folder itself was asked";
  // Checked before the previous outputs are written below, while out should still be empty.
  EXPECT_EQ(FolderEntries(out), std::vector<std::string>{}) << "the probe is gone";
#ifdef _WIN32
  // The machine's own disk takes names differing in case for one, as Windows disks do.
  ExpectPlan(PlanBatch(sources, out, SystemFileSystem()),
             {{ItemResult::Converted, ""}, {ItemResult::Refused, "differ only in case"}, {ItemResult::Converted, ""},
              {ItemResult::Refused, "differ only in case"}});
#else
  // The machine's own disk tells the names apart: nothing to refuse.
  ExpectPlan(PlanBatch(sources, out, SystemFileSystem()),
             {{ItemResult::Converted, ""}, {ItemResult::Converted, ""}, {ItemResult::Converted, ""},
              {ItemResult::Converted, ""}});
#endif
  // Where the folder may not be asked (a dry run), names are compared without case.
  ExpectPlan(PlanBatch(sources, out, SystemFileSystem(), false),
             {{ItemResult::Converted, ""}, {ItemResult::Refused, "already the output of"},
              {ItemResult::Converted, ""}, {ItemResult::Refused, "already the output of"}});

  // The user's previous a.jww and a.jws: the second item's backup A.BAK is the first's a.BAK.
  ASSERT_TRUE(WriteWholeFile(out + "a.jww", "previous drawing", SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(out + "a.jws", "previous symbol", SystemFileSystem()));
  // Here the output A.JWS is the a.jws on disk, so both items have a previous output to back up,
  // and the second backup would replace the first.
  ExpectPlan(PlanBatch({{d1 + "a.jww", "a.jww", ""}, {d2 + "A.JWS", "A.JWS", ""}}, out, folding),
             {{ItemResult::Converted, ""}, {ItemResult::Refused, "the backup made for " + d1 + "a.jww"}});
}

TEST(PlanBatch, TheSameSourceNamedTwiceIsConvertedOnce) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  CopySample("jww/site-v700.jww", in + "x.jww");
  // A hard link gives the file a second name of equal standing, so only the file's identity can
  // show that y.jww is x.jww.
  std::filesystem::create_hard_link(in + "x.jww", in + "y.jww");
  // The third and fourth items have output places of their own, y.jww and sub/x.jww, and are
  // skipped all the same: what counts is that the source is the same, not that outputs clash.
  auto plan = PlanBatch({{in + "x.jww", "x.jww", ""},
                         {in + "../in/x.jww", "x.jww", ""},  // another spelling
                         {in + "y.jww", "y.jww", ""},        // another name of the same file
                         {in + "x.jww", "sub/x.jww", ""},    // a folder and a file in it
                         {in, "", "", true}},                // a folder named again
                        out, SystemFileSystem());
  ExpectPlan(plan, {{ItemResult::Converted, ""},
                    {ItemResult::Skipped, "named twice, first as " + in + "x.jww"},
                    {ItemResult::Skipped, "named twice, first as " + in + "x.jww"},
                    {ItemResult::Skipped, "named twice"},
                    {ItemResult::Skipped, "named twice"}});
  // The cause is a value of its own, so it can be told without reading the wording of the reason.
  EXPECT_EQ(plan[1].Why, Cause::NamedTwice);
}

}  // namespace
}  // namespace kelvoran
