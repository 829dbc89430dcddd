#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "conversion/batch_engine.h"
#include "conversion/image_folder.h"
#include "conversion/output_file.h"
#include "failing_file_system.h"
#include "scratch_folder.h"
#include "util/file_system.h"

namespace kelvoran {
namespace {

using testing::FailingFileSystem;
using testing::FileContent;
using testing::FolderEntries;
using testing::ScratchFolder;

std::string SamplePath(const char* rel) { return std::string(KELVORAN_SOURCE_DIR) + "/samples/" + rel; }

const char* const kSamples[] = {"jww/site-v700.jww", "jws/door.jws", "jwc/floor.jwc", "jwk/north.jwk"};

// copies sample copies of the four samples into folder, named "00-site-v700.jww" and so on
// (in batch order), and returns the names.
std::vector<std::string> CopySamples(const std::string& folder, int copies) {
  std::vector<std::string> names;
  for (int k = 0; k < copies; ++k)
    for (const char* sample : kSamples) {
      const std::string name = std::to_string(10 + names.size()) + "-" +
                               std::filesystem::path(sample).filename().string();
      std::filesystem::copy_file(SamplePath(sample), folder + name);
      names.push_back(name);
    }
  return names;
}

std::vector<BatchSource> SourcesOf(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<BatchSource> sources;
  for (const std::string& name : names) sources.push_back({folder + name, name, {}});
  return sources;
}

// Keeps what the engine tells, and checks as it goes that each item comes once, in batch
// order.
class Recorder : public BatchObserver {
 public:
  void Planned(const BatchPlanned& plan) override { plan_ = plan; }
  void Starting(size_t number, size_t total, const PlannedItem& item) override {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(total, plan_.ToConvert);
    numbers_.push_back(number);
    started_.insert(item.Output);
    if (StopAfter > 0 && numbers_.size() >= StopAfter) stop_ = true;
  }
  void Done(size_t index, const PlannedItem& item, const BatchItemDone& done) override {
    EXPECT_EQ(index, Items.size()) << "out of order";
    Items.push_back(done);
    Outputs.push_back(item.Output);
  }
  bool StopRequested() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
  }
  // The conversions begun, each numbered once from 1.
  std::vector<size_t> Numbers() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<size_t> sorted = numbers_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
  bool Began(const std::string& output) {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_.count(output) > 0;
  }

  size_t StopAfter = 0;  // asks for the stop once this many conversions have begun
  std::vector<BatchItemDone> Items;
  std::vector<std::string> Outputs;

 private:
  std::mutex mutex_;
  BatchPlanned plan_;
  std::vector<size_t> numbers_;
  std::set<std::string> started_;
  bool stop_ = false;
};

std::vector<size_t> OneTo(size_t n) {
  std::vector<size_t> all;
  for (size_t k = 1; k <= n; ++k) all.push_back(k);
  return all;
}

// For N = 1, 2, 3, ... the Nth file-system call of a batch of several groups fails, the
// plan's looks and the group commits included. Whatever fails, every item is told once and
// in order, each output name holds the previous output or the whole new file (and then
// the previous one is its backup), an item is converted exactly when its new file is in
// place, and the sources are untouched.
TEST(BatchEngine, EveryFailedCallLeavesEachDrawingOldOrNewAndEachItemToldOnce) {
  ScratchFolder f;
  const std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  const std::vector<std::string> names = CopySamples(in, 2);
  const BatchSourceVector sources(SourcesOf(in, names));
  std::map<std::string, ByteString> originals;
  for (const std::string& name : names) originals[name] = FileContent(in + name);
  bool reached = true;
  int converted_somewhere = 0;
  for (int n = 1; n < 3000 && reached; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    for (const std::string& name : names) {
      ASSERT_TRUE(WriteWholeFile(out + name, "previous output", SystemFileSystem()));
      std::filesystem::remove(BackupPathOf(out + name));
    }
    const std::string images = f.MakeFolder("images");
    FailingFileSystem fs(n);
    BatchSettings settings;
    settings.OutputDir = out;
    settings.Workers = 1;  // the calls in one order, so that each one fails in turn
    settings.GroupFiles = 3;
    settings.ImageParent = images;
    settings.MapSourcesFrom = 0;  // the mapping is one of the calls that may fail
    Recorder recorder;
    BatchEngine(sources, settings, fs).Run(recorder);
    reached = n <= fs.Calls();

    ASSERT_EQ(recorder.Items.size(), names.size());
    for (size_t k = 0; k < names.size(); ++k) {
      SCOPED_TRACE(names[k]);
      const BatchItemDone& item = recorder.Items[k];
      EXPECT_TRUE(item.Started);
      EXPECT_EQ(FileContent(in + names[k]), originals[names[k]]);
      const ByteString now = FileContent(out + names[k]);
      if (item.Result == ItemResult::Converted) {
        ++converted_somewhere;
        EXPECT_NE(now, "previous output");
        EXPECT_EQ(FileContent(BackupPathOf(out + names[k])), "previous output");
      } else {
        EXPECT_EQ(item.Result, ItemResult::Failed);
        EXPECT_FALSE(item.Reason.empty());
        EXPECT_EQ(now, "previous output");
      }
      if (!reached) {
        EXPECT_EQ(item.Result, ItemResult::Converted) << item.Reason;
      }
    }
    std::set<std::string> expected;
    for (const std::string& name : names) {
      expected.insert(name);
      expected.insert(std::filesystem::path(BackupPathOf(out + name)).filename().string());
    }
    for (const std::string& e : FolderEntries(out)) EXPECT_TRUE(expected.count(e)) << "left behind: " << e;
    EXPECT_EQ(FolderEntries(in).size(), names.size());
    if (!reached) {
      EXPECT_TRUE(FolderEntries(images).empty());
    }
  }
  EXPECT_FALSE(reached);
  EXPECT_GT(converted_somewhere, 0);
}

// Refuses to open chosen sources for the conversion (their first open is the plan's
// look) with the error given, a number of times, as a batch short of descriptors or
// memory would; and notes whether any other source was open at the time.
class ScarceFileSystem : public FileSystem {
 public:
  ScarceFileSystem(std::map<std::string, int> refusals, int error) : refusals_(std::move(refusals)), error_(error) {}

  SystemHandle OpenForReading(const std::string& p, Links l) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const int opened = ++opens_[p];
    if (auto r = refusals_.find(p); r != refusals_.end() && opened >= 2 && r->second > 0) {
      --r->second;
      errno = error_;
      return kNoHandle;
    }
    if (refusals_.count(p) && opened > 2 && !open_.empty()) OthersOpenAtARetry = true;
    const SystemHandle h = FileSystem::OpenForReading(p, l);
    if (h != kNoHandle) open_[h] = p;
    return h;
  }
  bool Close(SystemHandle h) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_.erase(h);
    }
    return FileSystem::Close(h);
  }
  int Opens(const std::string& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_[p];
  }

  bool OthersOpenAtARetry = false;

 private:
  std::mutex mutex_;
  std::map<std::string, int> refusals_;
  const int error_;
  std::map<std::string, int> opens_;
  std::map<SystemHandle, std::string> open_;
};

// A file refused for want of descriptors or memory beside the others is tried once more
// with no other conversion running; refused again, it fails and the batch goes on.
TEST(BatchEngine, AScarceRefusalIsTriedOnceMoreAlone) {
  struct Case {
    const char* Name;
    int Error;
    int Refusals;  // of the file's conversion
    ItemResult Result;
  };
  const Case cases[] = {
      {"descriptors, then room", EMFILE, 1, ItemResult::Converted},
      {"memory, then room", ENOMEM, 1, ItemResult::Converted},
      {"descriptors twice", EMFILE, 2, ItemResult::Failed},
      {"memory twice", ENOMEM, 2, ItemResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScratchFolder f;
    const std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
    const std::vector<std::string> names = CopySamples(in, 4);
    const std::string refused = in + names[5], other = in + names[9];
    ScarceFileSystem fs({{refused, c.Refusals}, {other, c.Refusals}}, c.Error);
    BatchSettings settings;
    settings.OutputDir = out;
    settings.Workers = 4;
    settings.GroupFiles = 2;
    Recorder recorder;
    BatchEngine(BatchSourceVector(SourcesOf(in, names)), settings, fs).Run(recorder);
    ASSERT_EQ(recorder.Items.size(), names.size());
    for (size_t k = 0; k < names.size(); ++k) {
      const bool scarce = k == 5 || k == 9;
      EXPECT_EQ(recorder.Items[k].Result, scarce ? c.Result : ItemResult::Converted) << names[k];
      EXPECT_EQ(std::filesystem::exists(out + names[k]), !scarce || c.Result == ItemResult::Converted);
    }
    EXPECT_EQ(fs.Opens(refused), 3);  // the plan's look, the conversion and its one retry
    EXPECT_EQ(fs.Opens(other), 3);
    EXPECT_FALSE(fs.OthersOpenAtARetry);
    if (c.Result == ItemResult::Failed) {
      EXPECT_EQ(recorder.Items[5].Reason, "cannot open the file: " + ErrnoText(c.Error));
    }
  }
}

// Once a stop is asked for no further conversion begins; those under way finish and
// their groups are put in place, and every item is still told, the ones never begun as
// not started. With several workers the others' files under way finish too.
TEST(BatchEngine, AStopLeavesTheFilesNotBegunAndPutsTheGroupsUnderWayInPlace) {
  struct Case {
    int Workers;
    size_t StopAfter;
  };
  for (const Case c : {Case{1, 1}, Case{1, 5}, Case{4, 3}}) {
    SCOPED_TRACE("workers " + std::to_string(c.Workers) + ", stop after " + std::to_string(c.StopAfter));
    ScratchFolder f;
    const std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
    const std::vector<std::string> names = CopySamples(in, 4);
    BatchSettings settings;
    settings.OutputDir = out;
    settings.Workers = c.Workers;
    settings.GroupFiles = 4;
    Recorder recorder;
    recorder.StopAfter = c.StopAfter;
    BatchEngine(BatchSourceVector(SourcesOf(in, names)), settings, SystemFileSystem()).Run(recorder);
    ASSERT_EQ(recorder.Items.size(), names.size());
    size_t started = 0;
    for (size_t k = 0; k < names.size(); ++k) {
      const BatchItemDone& item = recorder.Items[k];
      EXPECT_EQ(item.Started, recorder.Began(recorder.Outputs[k])) << names[k];
      EXPECT_EQ(item.Started && item.Result == ItemResult::Converted, std::filesystem::exists(out + names[k]))
          << names[k];
      started += item.Started;
    }
    if (c.Workers == 1) {
      EXPECT_EQ(started, c.StopAfter);
    }
    EXPECT_GE(started, c.StopAfter);
    EXPECT_LE(started, c.StopAfter + c.Workers - 1);
    EXPECT_EQ(recorder.Numbers(), OneTo(started));
    EXPECT_EQ(FolderEntries(out).size(), started);  // no temporary file left
  }
}

// Several workers finish files in any order; the items are still told in batch order,
// the plan's own verdicts among them, and the outputs are those of one worker.
TEST(BatchEngine, SeveralWorkersTellTheItemsInBatchOrderAndWriteWhatOneWorkerWrites) {
  ScratchFolder f;
  const std::string in = f.MakeFolder("in");
  std::vector<std::string> names = CopySamples(in, 10);
  // Decided by the plan: not a drawing by its name, and one without its signature.
  ASSERT_TRUE(WriteWholeFile(in + "13-notes.txt", "text", SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(in + "27-empty.jww", "", SystemFileSystem()));
  names.insert(names.begin() + 3, "13-notes.txt");
  names.insert(names.begin() + 17, "27-empty.jww");
  std::map<int, std::vector<ByteString>> written;
  for (int workers : {1, 4}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    const std::string out = f.MakeFolder("out" + std::to_string(workers));
    BatchSettings settings;
    settings.OutputDir = out;
    settings.Workers = workers;
    settings.GroupFiles = 3;
    Recorder recorder;
    BatchEngine(BatchSourceVector(SourcesOf(in, names)), settings, SystemFileSystem()).Run(recorder);
    ASSERT_EQ(recorder.Items.size(), names.size());
    for (size_t k = 0; k < names.size(); ++k) {
      EXPECT_EQ(recorder.Outputs[k], out + names[k]);
      const bool decided = k == 3 || k == 17;
      EXPECT_EQ(recorder.Items[k].Decided, decided) << names[k];
      EXPECT_EQ(recorder.Items[k].Result, decided ? ItemResult::Skipped : ItemResult::Converted) << names[k];
      written[workers].push_back(decided ? ByteString() : FileContent(out + names[k]));
    }
    EXPECT_EQ(recorder.Numbers(), OneTo(names.size() - 2));
  }
  EXPECT_EQ(written[1], written[4]);
}

// A worker's folder for bound images is made inside the folder it is given (the window's
// own temporary folder), one of its own, and goes with what it holds.
TEST(PrivateImageFolder, IsMadeInsideTheFolderGivenAndGoesWithWhatItHolds) {
  ScratchFolder f;
  const std::string parent = f.MakeFolder("temp");
  for (const std::string& given : {parent, parent.substr(0, parent.size() - 1)}) {
    SCOPED_TRACE(given);
    std::string first, second, reason;
    {
      PrivateImageFolder images(SystemFileSystem(), given), others(SystemFileSystem(), given);
      ASSERT_TRUE(images.Folder(first, reason)) << reason;
      ASSERT_TRUE(others.Folder(second, reason)) << reason;
      EXPECT_EQ(first.rfind(parent, 0), 0u) << first;
      EXPECT_NE(first, second);
      ASSERT_TRUE(WriteWholeFile(first + "A.BMP", "image", SystemFileSystem()));
      EXPECT_EQ(FolderEntries(parent).size(), 2u);
    }
    EXPECT_TRUE(FolderEntries(parent).empty());
  }
  PrivateImageFolder missing(SystemFileSystem(), f.Path() + "gone/");
  std::string path, reason;
  EXPECT_FALSE(missing.Folder(path, reason));
  EXPECT_NE(reason.find(f.Path() + "gone"), std::string::npos) << reason;
}

}  // namespace
}  // namespace kelvoran
