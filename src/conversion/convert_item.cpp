#include "conversion/convert.h"


#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>

#include "conversion/image_folder.h"
#include "util/byte_writer.h"
#include "util/file_io.h"
#include "util/file_operation.h"
#include "util/mapping_cut_guard.h"
#include "util/system_limits.h"

namespace kelvoran {

const char* ItemResultName(ItemResult result) {
  switch (result) {
    case ItemResult::Converted: return "converted";
    case ItemResult::Planned: return "planned";
    case ItemResult::Skipped: return "skipped";
    case ItemResult::Failed: return "failed";
    case ItemResult::Refused: return "refused";
  }
  return "failed";
}

namespace {

// Appends up to want bytes (or to the end of the file) to out.
bool ReadInto(SystemHandle file, size_t want, ByteString& out, FileSystem& fs) {
  char chunk[65536];
  while (want > 0) {
    int64_t got = fs.Read(file, chunk, std::min(sizeof chunk, want));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    out.append(chunk, static_cast<size_t>(got));
    want -= static_cast<size_t>(got);
  }
  return true;
}

// The bytes of the source: a large source is mapped read-only where its file system can
// map it, so that no byte is copied into fresh memory before it is parsed (the copy and the
// faults on the fresh pages were most of a large conversion's time); a small one, and one
// that cannot be mapped (ENODEV and the like), is read into memory. The mapping is private
// and read-only, so the source can never be written through it; but another program can
// still rewrite the file under it, or cut it short, while it is walked. Read bytes are the
// conversion's own. For a mapped source Verify tells after each walk whether what was
// walked is still the file that was opened: a read past a new end is mended with zeros by
// the cut guard rather than ending the process with SIGBUS, and a rewrite in place shows in
// the file's size or times. Everyday drawings, the ones a user saves while a batch runs
// over their folder, are below the mapping size and are read.
class SourceBytes {
 public:
  explicit SourceBytes(FileSystem& fs) : fs_(fs) {}
  ~SourceBytes() { Release(); }
  SourceBytes(const SourceBytes&) = delete;
  SourceBytes& operator=(const SourceBytes&) = delete;

  // head holds the bytes read so far from the file's start; the rest is mapped, or read
  // onto head. opened is the file's state when it was opened, before any byte was read.
  // False with errno when the file cannot be read.
  bool Load(SystemHandle file, const FileInfo& opened, uint64_t map_from, ByteString& head) {
    head_ = &head;
    const uint64_t size = opened.Size;
    if (size > head.size() && size >= map_from) {
      // Mapped with every page read in: both walks read every page, so all are mapped in
      // one call instead of one fault per few pages.
      if (const void* map = fs_.MapReadOnly(file, static_cast<size_t>(size))) {
        map_ = map;
        map_size_ = static_cast<size_t>(size);
        if (guard_.Watch(map_, map_size_)) {
          file_ = file;
          opened_ = opened;
          return true;
        }
        Release();  // a mapping no guard watches is not read: a cut would end the process
      }
      // Room for the whole file and some growth: the read never doubles the buffer.
      head.reserve(size + size / 8 + 64 * 1024);
    }
    return ReadInto(file, static_cast<size_t>(-1), head, fs_);
  }
  ByteView View() const {
    return map_ ? ByteView(static_cast<const char*>(map_), map_size_) : ByteView(*head_);
  }
  // Cause::None when the bytes walked so far are those of the file as it was opened;
  // otherwise the failure, with its reason.
  Cause Verify(std::string& reason) const {
    if (!map_) return Cause::None;
    FileInfo now;
    if (!guard_.Cut()) {
      if (!fs_.InfoOf(file_, now)) {
        reason = "cannot read the file: " + ErrnoText(errno);
        return Cause::CannotRead;
      }
      // A rewrite in place moves the change time at least, whatever it does to the
      // modification time; a cut or a growth moves the size.
      if (now.Size == opened_.Size && now.ModifiedNs == opened_.ModifiedNs && now.ChangedNs == opened_.ChangedNs)
        return Cause::None;
    }
    reason = "the file changed while it was converted";
    return Cause::SourceChanged;
  }
  void Release() {
    guard_.Release();
    if (map_) fs_.Unmap(map_, map_size_);  // a failure only leaves the pages mapped until exit
    map_ = nullptr;
  }

 private:
  FileSystem& fs_;
  ByteString* head_ = nullptr;
  const void* map_ = nullptr;
  size_t map_size_ = 0;
  MappingCutGuard guard_;
  SystemHandle file_ = kNoHandle;
  FileInfo opened_;
};

// The most memory one file may take: the machine's physical memory, or less when the
// process's address space is limited. A larger file cannot be held, and asking for it
// could wake the kernel's out-of-memory killer instead of failing cleanly.
uint64_t MemoryLimit() { return std::min(PhysicalMemory(), AddressSpaceLimit()); }

ItemOutcome Outcome(ItemResult result, Cause why, std::string reason) {
  ItemOutcome o;
  o.Result = result;
  o.Why = why;
  o.Reason = std::move(reason);
  return o;
}

ItemOutcome Failure(Cause why, std::string reason) { return Outcome(ItemResult::Failed, why, std::move(reason)); }

// Resources that the other conversions of a batch share: a file that failed for want of
// them may well convert once it runs alone.
bool IsScarce(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

ItemOutcome WriteFailure(const std::string& why, int error) {
  ItemOutcome failed = Failure(Cause::CannotWrite, why);
  failed.Error = error;
  failed.Scarce = IsScarce(error);
  return failed;
}

// A memory failure names the limit it met, not the file: a file of 20 KB fails only when
// everything else the process holds has taken the room.
std::string NoMemoryReason() {
  if (const uint64_t limit = AddressSpaceLimit(); limit != kNoLimit)
    return "not enough memory within the process's address-space limit of " +
           std::to_string(limit >> 20) + " MB";
  return "not enough memory on this machine";
}

// The output is passed to its file in pieces of this size as the conversion writes it.
constexpr size_t kOutputChunk = 1 << 20;

// The images of a conversion live in temporary files from their unpacking on; they go
// whatever happens after.
class ImageCleanup {
 public:
  ImageCleanup(StreamConversion& conversion, ImageScratch& scratch) : conversion_(conversion), scratch_(scratch) {}
  ~ImageCleanup() { conversion_.AfterWrite(scratch_); }

 private:
  StreamConversion& conversion_;
  ImageScratch& scratch_;
};

// The source is walked once to plan and once to write. The outcome holds the map from
// the moment the output file is open; a failure before that reports none.
// A source that changed under a walk fails as such, whatever the walk made of it, and
// before its output is put in place.
ItemOutcome ConvertBytes(const FormatRow& format, const SourceBytes& bytes, const std::string& output,
                         uint32_t permissions, const ConvertOptions& options, FileSystem& fs, ItemOutcome& o) {
  const ByteView source = bytes.View();
  std::unique_ptr<StreamConversion> conversion =
      options.NewConversion ? options.NewConversion(format.Id) : format.NewStream();
  LayerPacker packer;
  std::string why;
  const bool planned = conversion->Plan(source, packer, &why);
  std::string changed;
  if (Cause c = bytes.Verify(changed); c != Cause::None) return Failure(c, changed);
  if (!planned)
    return Failure(Cause::NotReadable, std::string("not a readable ") + format.Name + " file: " + why);
  o.Version = conversion->Version();
  conversion->Names(o.Names);

  if (options.DryRun) {
    o.Packer = packer;
    o.Mapped = true;
    o.Result = ItemResult::Planned;
    return std::move(o);
  }

  PrivateImageFolder own_images(fs);
  ImageScratch& images = options.Images ? *options.Images : own_images;
  ImageCleanup cleanup(*conversion, images);  // also what a failed unpack made
  Cause cause = Cause::Unexpected;  // each image step names its own cause when it fails
  if (!conversion->AfterPlan(images, &why, &cause)) return Failure(cause, why);

  OutputTree own_tree("", fs);
  OutputTree& tree = options.Outputs ? *options.Outputs : own_tree;
  if (!tree.Prepare(output, OutputTree::Missing::Create, why)) return Failure(Cause::OutputFolder, why);
  // The previous output moves aside only once the new one is written whole (below): a
  // conversion that fails for want of descriptors or disk space, or over a source that
  // changed, leaves the previous output under its name and the older backup as it was.
  OutputFileWriter file(fs);
  if (!file.Open(output, permissions, &why)) return WriteFailure(why, errno);

  o.Packer = packer;
  o.Mapped = true;
  if (!conversion->BeforeWrite(images, &why, &cause)) return Failure(cause, why);

  std::string write_why;
  bool write_failed = false;
  int write_error = 0;
  ByteWriter out(kOutputChunk, [&](ByteView piece) {
    if (!file.Write(piece, &write_why)) {
      write_failed = true;
      write_error = errno;
      throw OutputError(write_why);
    }
  });
  LayerPacker remapped;
  bool written = conversion->Write(source, packer, out, remapped, &why) &&
                 RunFileOperation([&] { out.Finish(); return true; }, &why);
  if (write_failed) return WriteFailure(write_why, write_error);
  if (Cause c = bytes.Verify(changed); c != Cause::None) return Failure(c, changed);
  if (!written)
    return Failure(Cause::CannotEncode, std::string("cannot write it as a ") + format.Name + " file: " + why);
  // The second walk met other references than the first counted: bytes changed between
  // the walks that the file's size and times do not show (a rewrite within the same
  // clock tick, or a file system that keeps coarse times).
  if (!remapped.SameCounts(packer))
    return Failure(Cause::SourceChanged, "the file changed while it was converted");
  if (!BackupOutputFile(output, fs, &why)) return Failure(Cause::CannotBackUp, why);
  if (options.Group) {
    file.CommitWith(*options.Group);
  } else if (!file.Commit(&why)) {
    return WriteFailure(why, errno);
  }
  o.OutputBytes = out.Size();
  o.Result = ItemResult::Converted;
  return std::move(o);
}

ItemOutcome Convert(const std::string& source, const std::string& output,
                    const ConvertOptions& options, ItemOutcome& o) {
  FileSystem& fs = options.Fs ? *options.Fs : SystemFileSystem();
  const FormatRow* format = FormatForFileName(source);
  if (!format) return Outcome(ItemResult::Skipped, Cause::NotADrawing, "not a drawing");
  o.Format = format;

  // A FIFO or device put in the place of a listed drawing does not hang the open; only a
  // plain file is read any further.
  FileHandle in(fs.OpenForReading(source, Links::Follow), fs);
  // Windows refuses to open a folder as a file at all.
  if (!in.open() && errno == EISDIR) return Failure(Cause::NotRegularFile, "not a regular file");
  if (!in.open()) {
    ItemOutcome failed = Failure(Cause::CannotOpen, "cannot open the file: " + ErrnoText(errno));
    failed.Scarce = IsScarce(errno);
    return failed;
  }
  FileInfo st;
  if (!fs.InfoOf(in.get(), st)) return Failure(Cause::CannotOpen, "cannot open the file: " + ErrnoText(errno));
  if (!st.IsFile()) return Failure(Cause::NotRegularFile, "not a regular file");
  const uint64_t size = st.Size;
  o.SourceBytes = size;

  ByteString buffer;
  if (!ReadInto(in.get(), format->SignatureBytes, buffer, fs))
    return Failure(Cause::CannotRead, "cannot read the file: " + ErrnoText(errno));
  if (!format->HasSignature(buffer))
    return Outcome(ItemResult::Skipped, Cause::WrongSignature, std::string("wrong signature for ") + format->Name);

  // Moving the output aside must never move the user's original: refuse an output (or its
  // backup name) that is the source file itself, however the path was spelt.
  for (const std::string& target : {output, BackupPathOf(output)}) {
    FileInfo t;
    if (!fs.Info(target, Links::Follow, t)) {
      // Only a name that is not there is sure not to be the source.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return Failure(Cause::CannotWrite, "cannot look at " + target + ": " + ErrnoText(errno));
    }
    if (t.Id == st.Id)
      return Outcome(ItemResult::Refused, Cause::OutputIsSource, "the output would replace the source file");
    // Nothing can be written under the name of a folder; a folder at the backup name is
    // met, and named, when the previous output is moved aside.
    if (target == output && t.IsFolder())
      return Failure(Cause::OutputIsFolder, "a folder stands at the output name " + output);
  }

  SourceBytes bytes(fs);
  if (size > MemoryLimit())
    return Failure(Cause::TooLarge, "not enough memory for a file of " + std::to_string(size) + " bytes");
  try {
    if (!bytes.Load(in.get(), st, options.MapSourcesFrom, buffer))
      return Failure(Cause::CannotRead, "cannot read the file: " + ErrnoText(errno));
  } catch (const std::bad_alloc&) {
    ItemOutcome failed = Failure(Cause::TooLarge, NoMemoryReason());
    failed.Scarce = true;
    return failed;
  }

  return ConvertBytes(*format, bytes, output, st.Permissions, options, fs, o);
}

}  // namespace

ItemOutcome ConvertItem(const std::string& source, const std::string& output,
                        const ConvertOptions& options) {
  ItemOutcome o;
  try {
    ItemOutcome result = Convert(source, output, options, o);
    if (result.Result != ItemResult::Converted && result.Result != ItemResult::Planned) {
      // Keep what was learnt before the failure (format, sizes, map).
      o.Result = result.Result;
      o.Why = result.Why;
      o.Reason = std::move(result.Reason);
      o.Error = result.Error;
      o.Scarce = result.Scarce;
      return o;
    }
    return result;
  } catch (const std::bad_alloc&) {
    o.Result = ItemResult::Failed;
    o.Why = Cause::TooLarge;
    o.Scarce = true;
    try {
      o.Reason = NoMemoryReason();
    } catch (const std::bad_alloc&) {
      o.Reason = "out of memory";  // short enough to need no allocation
    }
  } catch (const std::exception& e) {
    o.Result = ItemResult::Failed;
    o.Why = Cause::Unexpected;
    o.Reason = e.what();
  }
  return o;
}

void SettleCommit(ItemOutcome& outcome, const OutputGroup::Result& result) {
  if (result.Failure.empty() || outcome.Result != ItemResult::Converted) return;
  outcome.Result = ItemResult::Failed;
  outcome.Why = Cause::CannotWrite;
  outcome.Reason = result.Failure;
}

}  // namespace kelvoran
