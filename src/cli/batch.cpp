#include "cli/batch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/file_walk.h"
#include "conversion/conversion.h"
#include "conversion/drawing_format.h"
#include "conversion/output_file.h"
#include "util/file_io.h"

namespace kelvoran::cli {

namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void OnSignal(int) { g_interrupted = true; }

enum class Outcome { Converted, Planned, Skipped, Failed };

struct ItemResult {
  Outcome Kind = Outcome::Failed;
  std::string Line;  // the line printed for the file, without its newline
};

// A private folder for the bound images of one run, removed with everything in it when
// the run ends, whatever happened.
class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvoran-pack-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data())) path_ = name.data();  // mkdtemp creates it with mode 0700
  }
  ~TempFolder() {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool Ok() const { return !path_.empty(); }
  // One sub-folder per worker, so parallel conversions never share an image name.
  std::string Worker(int index) const {
    std::string dir = path_ + "/w" + std::to_string(index) + "/";
    ::mkdir(dir.c_str(), 0700);
    return dir;
  }

 private:
  std::string path_;
};

bool MakeFolders(const std::string& folder) {
  if (folder.empty() || DirectoryExists(folder)) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return DirectoryExists(folder);
}

std::string PackingMapText(const LayerPacker& p) {
  std::string text;
  for (int g = 0; g < 16; ++g) {
    if (p.GroupUsage[g].NewIndex < 0) continue;
    text += "\n  group " + std::to_string(g) + " -> " + std::to_string(p.GroupUsage[g].NewIndex) + ":";
    const char* sep = " ";
    for (int l = 0; l < 16; ++l) {
      int n = p.LayerUsage[g * 16 + l].NewIndex;
      if (n < 0) continue;
      text += sep + std::string("layer ") + std::to_string(l) + " -> " + std::to_string(n % 16);
      sep = ", ";
    }
  }
  return text.empty() ? "\n  no entities: nothing moves" : text;
}

ItemResult Process(const BatchItem& item, const Options& o, const std::string& image_folder) {
  const std::string& src = item.Source;
  if (!item.Error.empty()) return {Outcome::Failed, "failed " + src + ": " + item.Error};
  auto format = FormatForFileName(src);
  if (!format) return {Outcome::Skipped, "skipped " + src + ": not a drawing"};
  std::string kind = FormatName(*format);
  int fd = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {Outcome::Failed, "failed " + src + ": read error (" + std::strerror(errno) + ")"};
  ::close(fd);
  if (!HasFormatSignature(*format, src))
    return {Outcome::Skipped, "skipped " + src + ": wrong signature for " + kind};

  std::string output = o.OutputDir;
  if (output.back() != '/') output += '/';
  output += item.Relative;

  if (o.DryRun) {
    if (IsSameFile(src, output) || IsSameFile(src, BackupPathOf(output)))
      return {Outcome::Failed, "failed " + src + ": the output would replace the source file"};
    LayerPacker packer;
    if (!PlanPacking(*format, src, packer))
      return {Outcome::Failed, "failed " + src + ": read error (not a readable " + kind + " file)"};
    return {Outcome::Planned, "planned " + src + " (" + kind + ")" + PackingMapText(packer)};
  }

  if (!MakeFolders(FolderOf(output)))
    return {Outcome::Failed, "failed " + src + ": write error (cannot create " + FolderOf(output) + ")"};
  ConvertOptions options;
  options.Images.TempImageFolder = image_folder;
  switch (ConvertFile(*format, src, output, nullptr, options)) {
    case ConvertResult::Converted:
      return {Outcome::Converted, "converted " + src + " -> " + output};
    case ConvertResult::ReadFailed:
      return {Outcome::Failed, "failed " + src + ": read error (not a readable " + kind + " file)"};
    case ConvertResult::WriteFailed:
      return {Outcome::Failed, "failed " + src + ": write error (" + output + " not written)"};
    case ConvertResult::SameAsSource:
      return {Outcome::Failed, "failed " + src + ": refused, the output would replace the source file"};
  }
  return {Outcome::Failed, "failed " + src};
}

// Files whose outputs share a backup name (same output, or same name with another drawing
// extension) must be converted in their order; each such chain runs on one worker.
std::vector<std::vector<size_t>> Chains(const std::vector<BatchItem>& items, const Options& o) {
  std::map<std::string, size_t> chain_of;
  std::vector<std::vector<size_t>> chains;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string key = BackupPathOf(o.OutputDir + "/" + items[i].Relative);
    auto [it, added] = chain_of.emplace(key, chains.size());
    if (added) chains.emplace_back();
    chains[it->second].push_back(i);
  }
  return chains;
}

}  // namespace

int RunBatch(const Options& o, std::FILE* out, std::FILE* err) {
  std::vector<BatchItem> items = CollectBatch(o.Paths, o.Recursive, o.OutputDir);
  TempFolder temp;
  if (!temp.Ok() && !o.DryRun) {
    std::fprintf(err, "kelvoran-pack: cannot create a temporary folder\n");
    return kExitFailures;
  }

  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Past a file-size limit, a write must fail like a full disk instead of killing the
  // process in the middle of a batch.
  signal(SIGXFSZ, SIG_IGN);

  // Temporary outputs left by a killed earlier run are removed before writing there.
  if (!o.DryRun) {
    std::set<std::string> folders;
    for (const BatchItem& item : items) folders.insert(FolderOf(o.OutputDir + "/" + item.Relative));
    for (const std::string& f : folders)
      if (DirectoryExists(f)) RemoveStaleOutputTemps(f);
  }

  std::vector<ItemResult> results(items.size());
  std::vector<bool> done(items.size(), false);
  std::mutex mutex;
  std::condition_variable ready;
  auto chains = Chains(items, o);
  std::atomic<size_t> next_chain{0};
  int jobs = std::max(1, std::min<int>(o.Jobs, static_cast<int>(chains.size())));

  auto worker = [&](int index) {
    std::string images = o.DryRun ? std::string() : temp.Worker(index);
    for (size_t c; (c = next_chain++) < chains.size();) {
      for (size_t i : chains[c]) {
        ItemResult r = g_interrupted ? ItemResult{Outcome::Failed, ""} : Process(items[i], o, images);
        std::lock_guard<std::mutex> lock(mutex);
        results[i] = std::move(r);
        done[i] = true;
        ready.notify_all();
      }
    }
  };
  std::vector<std::thread> threads;
  for (int k = 1; k < jobs; ++k) threads.emplace_back(worker, k);
  std::thread main_worker(worker, 0);

  // Lines come out in batch order, whichever worker finished first.
  bool progress = ::isatty(::fileno(err)) && !o.Quiet && items.size() > 1;
  size_t counts[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < items.size(); ++i) {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return done[i]; });
    const ItemResult& r = results[i];
    lock.unlock();
    if (r.Line.empty()) continue;  // not started after an interruption
    ++counts[static_cast<int>(r.Kind)];
    if (progress) std::fprintf(err, "\r\033[K");
    if (!o.Quiet || r.Kind == Outcome::Failed) std::fprintf(out, "%s\n", r.Line.c_str());
    std::fflush(out);
    if (progress) std::fprintf(err, "[%zu/%zu] %s", i + 1, items.size(), items[i].Source.c_str());
  }
  main_worker.join();
  for (auto& t : threads) t.join();
  if (progress) std::fprintf(err, "\r\033[K");

  size_t finished = o.DryRun ? counts[static_cast<int>(Outcome::Planned)]
                             : counts[static_cast<int>(Outcome::Converted)];
  std::fprintf(out, "%zu %s, %zu skipped, %zu failed\n", finished, o.DryRun ? "planned" : "converted",
               counts[static_cast<int>(Outcome::Skipped)], counts[static_cast<int>(Outcome::Failed)]);
  if (g_interrupted) {
    std::fprintf(err, "kelvoran-pack: interrupted; files not yet started were left alone\n");
    return kExitFailures;
  }
  return counts[static_cast<int>(Outcome::Failed)] > 0 ? kExitFailures : kExitOk;
}

}  // namespace kelvoran::cli
