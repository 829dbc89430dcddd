#include "conversion/convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

// Where in room a file read from its start is put: at an address that is a multiple of 64.
// The kernel copies a read with one string move, which on some processors (the AMD EPYC
// machines this was measured on) runs at less than half its speed when the destination
// lies up to a few dozen bytes past the source modulo 4 KiB, and malloc's 16-byte
// alignment puts a buffer's start just there from the page-aligned pages of the file
// (2,000 drawings: 94 ms of copying at 16 bytes past, 42 ms at 64).
constexpr size_t kReadAlignment = 64;
size_t AlignedStart(const ByteString& room) {
  return (kReadAlignment - reinterpret_cast<uintptr_t>(room.data()) % kReadAlignment) % kReadAlignment;
}

// The room for read sources that a worker keeps from file to file: enough for the drawings
// of every day, not for the largest file it ever met.
constexpr size_t kKeptSourceRoom = 1 << 20;

// A rewrite in place moves the change time at least, whatever it does to the modification
// time; a cut or a growth moves the size.
bool Unchanged(const FileInfo& opened, const FileInfo& now) {
  return now.Size == opened.Size && now.ModifiedNs == opened.ModifiedNs && now.ChangedNs == opened.ChangedNs;
}

// The bytes of the source: a large source is mapped read-only where its file system can
// map it, so that no byte is copied into fresh memory before it is parsed (the copy and the
// faults on the fresh pages were most of a large conversion's time); a small one, and one
// that cannot be mapped (ENODEV and the like: every file on Windows, so that the program
// that owns a drawing can always save over it), is read into memory, into room that a
// batch keeps from file to file. The mapping is private and read-only, so the source can
// never be written through it; but another program can still rewrite the file under it,
// or cut it short, while it is walked or read. CheckRead tells after a read whether it
// ended where the file did when opened, and Verify whether the file is still the one that
// was opened (after each walk of a mapped source, after the last of a read one): a read of
// a mapping past a new end is mended with zeros by the cut guard rather than ending the
// process with SIGBUS, and a rewrite in place shows in the file's size or times.
class SourceBytes {
 public:
  SourceBytes(FileSystem& fs, ByteString& room) : fs_(fs), room_(room) {}
  ~SourceBytes() {
    Release();
    if (room_.size() > kKeptSourceRoom) ByteString().swap(room_);
  }
  SourceBytes(const SourceBytes&) = delete;
  SourceBytes& operator=(const SourceBytes&) = delete;

  // Reads up to want bytes from the file's start: the head that holds its signature, or
  // with kWholeFile the whole file. opened is the file's state when it was opened.
  // False with errno when the file cannot be read.
  bool ReadHead(SystemHandle file, const FileInfo& opened, uint64_t want) {
    const uint64_t goal = std::min(want, opened.Size + 1);
    if (room_.size() < goal + kReadAlignment) room_.resize(static_cast<size_t>(goal) + kReadAlignment);
    start_ = AlignedStart(room_);
    used_ = 0;
    file_ = file;
    opened_ = opened;
    return ReadInto(file, want, opened.Size, room_, start_, used_, fs_);
  }
  ByteView Head(size_t n) const { return ByteView(room_.data() + start_, std::min(n, used_)); }

  // After ReadHead: the rest of the file is mapped, or read onto the head. False with
  // errno when the file cannot be read.
  bool Load(SystemHandle file, const FileInfo& opened, uint64_t map_from) {
    const uint64_t size = opened.Size;
    if (size > used_ && size >= map_from) {
      // Mapped with every page read in: both walks read every page, so all are mapped in
      // one call instead of one fault per few pages.
      if (const void* map = fs_.MapReadOnly(file, static_cast<size_t>(size))) {
        map_ = map;
        map_size_ = static_cast<size_t>(size);
        if (guard_.Watch(map_, map_size_)) {
          return true;
        }
        Release();  // a mapping no guard watches is not read: a cut would end the process
      }
    }
    return ReadInto(file, kWholeFile, size, room_, start_, used_, fs_);
  }
  // After a read (ReadHead of the whole file, or a Load that did not map): Cause::None when
  // the read ended at the size the file was opened with. A cut or a growth while it was
  // read shows here at no cost; a save in place of the same size shows only in the file's
  // times, which Verify looks at after the last walk.
  Cause CheckRead(std::string& reason) const {
    if (used_ == opened_.Size) return Cause::None;
    reason = "the file changed while it was converted";
    return Cause::SourceChanged;
  }
  ByteView View() const {
    return map_ ? ByteView(static_cast<const char*>(map_), map_size_) : ByteView(room_.data() + start_, used_);
  }
  // Cause::None when the file is still as it was opened; otherwise the failure, with its
  // reason. A mapped source is looked at after each walk, since it is what the walks read.
  // A read one is looked at once, after the last walk (last): a save during the read
  // leaves a copy torn between two states, and a save that had begun before the open and
  // is still writing has moved the size by then. The times never go back, so the one look
  // sees whatever changed since the open, for one look per file (0.15 ms under Wine,
  // where a look takes several calls to the server).
  Cause Verify(std::string& reason, bool last) const {
    if (!map_ && !last) return Cause::None;
    FileInfo now;
    if (!guard_.Cut()) {
      if (!fs_.InfoOf(file_, now)) {
        reason = "cannot read the file: " + ErrnoText(errno);
        return Cause::CannotRead;
      }
      if (Unchanged(opened_, now)) return Cause::None;
    }
    reason = "the file changed while it was converted";
    return Cause::SourceChanged;
  }
  bool Mapped() const { return map_ != nullptr; }
  void Release() {
    guard_.Release();
    if (map_) fs_.Unmap(map_, map_size_);  // a failure only leaves the pages mapped until exit
    map_ = nullptr;
  }

 private:
  FileSystem& fs_;
  ByteString& room_;  // room_[start_, start_ + used_) are the source's bytes when it is read
  size_t start_ = 0, used_ = 0;
  const void* map_ = nullptr;
  size_t map_size_ = 0;
  MappingCutGuard guard_;
  SystemHandle file_ = kNoHandle;
  FileInfo opened_;
};

// What became of a conversion, apart from what it learnt of the file (the outcome it
// fills as it goes): a failure is said without building a whole outcome (a map and 272
// names) for it.
struct Verdict {
  ItemResult Result = ItemResult::Failed;
  Cause Why = Cause::None;
  std::string Reason;
  int Error = 0;
  bool Scarce = false;
};

Verdict Outcome(ItemResult result, Cause why, std::string reason) {
  Verdict v;
  v.Result = result;
  v.Why = why;
  v.Reason = std::move(reason);
  return v;
}

Verdict Failure(Cause why, std::string reason) { return Outcome(ItemResult::Failed, why, std::move(reason)); }

// Resources that the other conversions of a batch share: a file that failed for want of
// them may well convert once it runs alone.
bool IsScarce(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// A read refused for a range that another program has locked is its hold, like any other.
Verdict ReadFailure(const std::string& source, FileSystem& fs) {
  if (errno == EBUSY) return Failure(Cause::HeldOpen, HeldOpenReason("the file", source, fs));
  return Failure(Cause::CannotRead, "cannot read the file: " + ErrnoText(errno));
}

Verdict WriteFailure(const std::string& why, int error) {
  Verdict failed = Failure(error == EBUSY ? Cause::HeldOpen : Cause::CannotWrite, why);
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

Verdict NoMemory() {
  Verdict failed = Failure(Cause::TooLarge, NoMemoryReason());
  failed.Scarce = true;
  return failed;
}

// Keeping the output as the backup must never replace the user's original: an output (or
// its backup name) that is the source file itself, however the path was spelt, is
// refused. Nothing can be written under the name of a folder; a folder at the backup name
// is met, and named, when the commit renames the previous output to it. Result Converted when neither is so.
Verdict CheckTargets(const std::string& output, const FileId& source, FileSystem& fs) {
  for (const std::string& target : {output, BackupPathOf(output)}) {
    FileInfo t;
    if (!fs.Info(target, Links::Follow, t)) {
      // Only a name that is not there is sure not to be the source.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return Failure(Cause::CannotWrite, "cannot look at " + target + ": " + ErrnoText(errno));
    }
    if (t.Id == source)
      return Outcome(ItemResult::Refused, Cause::OutputIsSource, "the output would replace the source file");
    if (target == output && t.IsFolder())
      return Failure(Cause::OutputIsFolder, "a folder stands at the output name " + output);
  }
  return Outcome(ItemResult::Converted, Cause::None, {});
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

// The output's room goes back to its keeper however the write ends; room that a single
// long value made larger than a chunk is let go.
class OutputRoom {
 public:
  OutputRoom(ByteWriter& writer, ByteString& keeper) : writer_(writer), keeper_(keeper) {}
  ~OutputRoom() {
    keeper_ = writer_.TakeRoom();
    if (keeper_.size() > kOutputChunk) ByteString().swap(keeper_);
  }

 private:
  ByteWriter& writer_;
  ByteString& keeper_;
};

// What a conversion knows of its source from the file it opened.
struct OpenedSource {
  const FormatRow& Format;
  const SourceBytes& Bytes;
  const FileInfo& Info;
  // The output and backup names were looked at by the plan only (PlannedFacts): they are
  // looked at again if an output stands there when the new one has been written.
  bool LookAtTargetsAgain;
};

// The source is walked once to plan and once to write. The outcome holds the map from
// the moment the output file is open; a failure before that reports none.
// A source that changed under a walk fails as such, whatever the walk made of it, and
// before its output is put in place.
Verdict ConvertBytes(const OpenedSource& in, const std::string& output, const ConvertOptions& options,
                     FileSystem& fs, ItemOutcome& o) {
  const FormatRow& format = in.Format;
  const SourceBytes& bytes = in.Bytes;
  const ByteView source = bytes.View();
  std::unique_ptr<StreamConversion> conversion =
      options.NewConversion ? options.NewConversion(format.Id) : format.NewStream();
  LayerPacker packer;
  std::string why;
  const bool planned = conversion->Plan(source, packer, &why);
  std::string changed;
  // A plan that failed is the last walk too: a drawing caught half written by its program's
  // save is no damaged drawing, and the look says which it is.
  if (Cause c = bytes.Verify(changed, options.DryRun || !planned); c != Cause::None) return Failure(c, changed);
  if (!planned)
    return Failure(Cause::NotReadable, std::string("not a readable ") + format.Name + " file: " + why);
  o.Version = conversion->Version();
  conversion->Names(o.Names);

  if (options.DryRun) {
    o.Packer = packer;
    o.Mapped = true;
    return Outcome(ItemResult::Planned, Cause::None, {});
  }

  PrivateImageFolder own_images(fs);
  ImageScratch& images = options.Images ? *options.Images : own_images;
  ImageCleanup cleanup(*conversion, images);  // also what a failed unpack made
  Cause cause = Cause::Unexpected;  // each image step names its own cause when it fails
  if (!conversion->AfterPlan(images, &why, &cause)) return Failure(cause, why);

  OutputTree own_tree("", fs);
  OutputTree& tree = options.Outputs ? *options.Outputs : own_tree;
  if (!tree.Prepare(output, OutputTree::Missing::Create, why)) return Failure(Cause::OutputFolder, why);
  // The previous output becomes the backup only when the new one takes its name, in the
  // commit: a conversion that fails for want of descriptors or disk space, or over a
  // source that changed, leaves the previous output under its name and the older backup
  // as it was.
  OutputFileWriter file(fs);
  if (!file.Open(output, in.Info.Permissions, &why)) return WriteFailure(why, errno);

  o.Packer = packer;
  o.Mapped = true;
  if (!conversion->BeforeWrite(images, &why, &cause)) return Failure(cause, why);

  std::string write_why;
  bool write_failed = false;
  int write_error = 0;
  ByteString own_room;
  ByteString& room = options.Buffers ? options.Buffers->Output : own_room;
  ByteWriter out(std::move(room), kOutputChunk, [&](ByteView piece) {
    if (!file.Write(piece, &write_why)) {
      write_failed = true;
      write_error = errno;
      throw OutputError(write_why);
    }
  });
  const OutputRoom give_back(out, room);
  LayerPacker remapped;
  bool written = conversion->Write(source, packer, out, remapped, &why) &&
                 RunFileOperation([&] { out.Finish(); return true; }, &why);
  if (write_failed) return WriteFailure(write_why, write_error);
  if (Cause c = bytes.Verify(changed, true); c != Cause::None) return Failure(c, changed);
  if (!written)
    return Failure(Cause::CannotEncode, std::string("cannot write it as a ") + format.Name + " file: " + why);
  // The second walk met other references than the first counted: bytes changed between
  // the walks that the file's size and times do not show (a rewrite within the same
  // clock tick, or a file system that keeps coarse times).
  if (!remapped.SameCounts(packer))
    return Failure(Cause::SourceChanged, "the file changed while it was converted");
  bool there = false;
  FileInfo previous;
  if (!LookAtPreviousOutput(output, fs, there, previous, &why)) return Failure(Cause::CannotBackUp, why);
  if (there) {
    if (in.LookAtTargetsAgain) {
      // An output has come to the name since the plan found none.
      if (Verdict v = CheckTargets(output, in.Info.Id, fs); v.Result != ItemResult::Converted) return v;
    }
    if (previous.IsFolder()) return Failure(Cause::CannotBackUp, "a folder stands at the output name " + output);
    file.KeepAsBackup(previous);
  }
  if (options.Group) {
    file.CommitWith(*options.Group);
  } else if (!file.Commit(&why, &cause)) {
    if (cause == Cause::CannotBackUp || cause == Cause::HeldOpen) {
      Verdict failed = Failure(cause, why);
      failed.Error = errno;  // the window tells a read-only mark by it
      return failed;
    }
    return WriteFailure(why, errno);
  }
  o.OutputBytes = out.Size();
  return Outcome(ItemResult::Converted, Cause::None, {});
}

Verdict Convert(const std::string& source, const std::string& output, FileSystem& fs, const ConvertOptions& options,
                const PlannedFacts* planned, ItemOutcome& o) {
  const FormatRow* format = FormatForFileName(source);
  if (!format) return Outcome(ItemResult::Skipped, Cause::NotADrawing, "not a drawing");
  o.Format = format;

  // A FIFO or device put in the place of a listed drawing does not hang the open; only a
  // plain file is read any further.
  FileHandle in(fs.OpenForReading(source, Links::Follow), fs);
  // Windows refuses to open a folder as a file at all.
  if (!in.open() && errno == EISDIR) return Failure(Cause::NotRegularFile, "not a regular file");
  if (!in.open() && errno == EBUSY) return Failure(Cause::HeldOpen, HeldOpenReason("the file", source, fs));
  if (!in.open()) {
    Verdict failed = Failure(Cause::CannotOpen, "cannot open the file: " + ErrnoText(errno));
    failed.Scarce = IsScarce(errno);
    return failed;
  }
  FileInfo st;
  if (!fs.InfoOf(in.get(), st)) return Failure(Cause::CannotOpen, "cannot open the file: " + ErrnoText(errno));
  if (!st.IsFile()) return Failure(Cause::NotRegularFile, "not a regular file");
  const uint64_t size = st.Size;
  o.SourceBytes = size;

  // An everyday drawing is read whole with one call and its signature checked in memory;
  // a large one, which is mapped, and one too large to hold have their head read first.
  const uint64_t memory = options.MemoryLimit != 0 ? options.MemoryLimit : ConversionMemoryLimit();
  const bool whole = size < options.MapSourcesFrom && size <= memory;
  ByteString own_room;
  SourceBytes bytes(fs, options.Buffers ? options.Buffers->Source : own_room);
  try {
    if (!bytes.ReadHead(in.get(), st, whole ? kWholeFile : format->SignatureBytes)) return ReadFailure(source, fs);
  } catch (const std::bad_alloc&) {
    return NoMemory();
  }
  std::string changed;
  if (!format->HasSignature(bytes.Head(format->SignatureBytes))) {
    // A drawing that its program is saving in place is empty, or holds only its first
    // bytes, for a moment: a file that changed since it was opened is said to be so.
    if (Cause c = bytes.Verify(changed, true); c != Cause::None) return Failure(c, changed);
    return Outcome(ItemResult::Skipped, Cause::WrongSignature, std::string("wrong signature for ") + format->Name);
  }
  if (whole) {
    if (Cause c = bytes.CheckRead(changed); c != Cause::None) return Failure(c, changed);
  }

  // The plan looked at the output and backup names a moment ago and found no output there;
  // while the source is the file it looked at, they are looked at again only if an output
  // has come by the time the new one is written.
  const bool vouched = planned && !planned->OutputThere && planned->Source == st.Id;
  if (!vouched) {
    if (Verdict v = CheckTargets(output, st.Id, fs); v.Result != ItemResult::Converted) return v;
  }

  if (!whole) {
    if (size > memory)
      return Failure(Cause::TooLarge, "not enough memory for a file of " + std::to_string(size) + " bytes");
    try {
      if (!bytes.Load(in.get(), st, options.MapSourcesFrom)) return ReadFailure(source, fs);
    } catch (const std::bad_alloc&) {
      return NoMemory();
    }
    if (!bytes.Mapped()) {
      if (Cause c = bytes.CheckRead(changed); c != Cause::None) return Failure(c, changed);
    }
  }

  return ConvertBytes({*format, bytes, st, vouched}, output, options, fs, o);
}

}  // namespace

uint64_t ConversionMemoryLimit() { return std::min(PhysicalMemory(), AddressSpaceLimit()); }

ItemOutcome ConvertItem(const std::string& source, const std::string& output, FileSystem& fs,
                        const ConvertOptions& options, const PlannedFacts* planned) {
  ItemOutcome o;
  try {
    // What was learnt before a failure (format, sizes, map) is kept.
    Verdict v = Convert(source, output, fs, options, planned, o);
    o.Result = v.Result;
    o.Why = v.Why;
    o.Reason = std::move(v.Reason);
    o.Error = v.Error;
    o.Scarce = v.Scarce;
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
  outcome.Why = result.Why;
  outcome.Reason = result.Failure;
  outcome.Error = result.Error;
}

}  // namespace kelvoran
