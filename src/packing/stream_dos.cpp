#include "packing/stream_dos.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "packing/pack_documents.h"
#include "util/file_operation.h"

namespace kelvoran {

namespace {

// The layer bytes of a list of records, tallied in a table of their own and added to a
// packer once the list is done: one increment a record instead of the packer's two.
class LayerTally {
 public:
  void Add(uint8_t layer_byte) { ++counts_[layer_byte]; }
  void AddTo(LayerPacker& packer) {
    for (size_t i = 0; i < counts_.size(); ++i)
      if (counts_[i] > 0) packer.CountByteIndex(static_cast<int32_t>(i), static_cast<int32_t>(counts_[i]));
    counts_ = {};
  }

 private:
  // A list has at most INT32_MAX records, the most its header count can say.
  std::array<uint32_t, 256> counts_{};
};

// The first walk: counts each layer byte and the lists, and sums the text area as it is
// written (a marker of the temporary folder is dropped), which the header states before
// any record. Of a line, arc or point it reads the layer byte alone: the record's other
// fields cannot fail to read, and a value that could not be written again fails the
// second walk as it fails the document's write.
class DosCounter final : public DosRecordVisitor {
 public:
  DosCounter(LayerPacker& packer, DosListSizes& sizes) : packer_(packer), sizes_(sizes) {}
  void SenRecords(ByteView bytes) override { sizes_.Sen += Count<kSen2Size, kSen2LayerByte>(bytes); }
  void EnkoRecords(ByteView bytes) override { sizes_.Enko += Count<kEnko2Size, kEnko2LayerByte>(bytes); }
  void TenRecords(ByteView bytes) override { sizes_.Ten += Count<kTen2Size, kTen2LayerByte>(bytes); }
  void Moji(TMoji2& rec, size_t index) override {
    packer_.CountByteIndex(rec.LayerByte);
    ++sizes_.Moji;
    sizes_.TextArea += static_cast<int64_t>(OutputText(rec.Text, index, scratch_).size()) + 1;
  }

 private:
  template <size_t Size, size_t LayerAt>
  size_t Count(ByteView bytes) {
    LayerTally tally;
    for (size_t at = LayerAt; at < bytes.size(); at += Size) tally.Add(static_cast<uint8_t>(bytes[at]));
    tally.AddTo(packer_);
    return bytes.size() / Size;
  }

  LayerPacker& packer_;
  DosListSizes& sizes_;
  ByteString scratch_;
};

// The second walk: each record remapped and written as it is read; the strings are laid
// out where the text area lies, from the text records walked once more. Lines and points,
// and the arcs that Enko2WritesBack finds unchanged by a write, are copied a run at a
// time and their layer bytes changed in the copy; the other arcs and the text records
// (whose string addresses move) are written field by field.
template <typename FileWriter>
class DosRemapWriter final : public DosRecordVisitor {
 public:
  DosRemapWriter(FileWriter& file, const LayerPacker& packer, LayerPacker& remapped)
      : file_(file), packer_(packer), remapped_(remapped) {
    TextsAgain = true;
    for (size_t i = 0; i < new_byte_.size(); ++i) {
      auto b = static_cast<uint8_t>(i);
      packer.RemapByteIndex(b);
      new_byte_[i] = b;
    }
  }
  void SenRecords(ByteView bytes) override {
    Copy<kSen2Size, kSen2LayerByte>(bytes);
    tally_.AddTo(remapped_);
  }
  void TenRecords(ByteView bytes) override {
    Copy<kTen2Size, kTen2LayerByte>(bytes);
    tally_.AddTo(remapped_);
  }
  void EnkoRecords(ByteView bytes) override {
    size_t run = 0;  // the first arc not yet written
    for (size_t at = 0; at < bytes.size(); at += kEnko2Size) {
      if (Enko2WritesBack(bytes.data() + at)) continue;
      Copy<kEnko2Size, kEnko2LayerByte>(bytes.substr(run, at - run));
      ByteReader in(bytes.substr(at, kEnko2Size));
      TEnko2 rec;
      ReadEnko2(in, rec);
      Remap(rec.LayerByte);
      file_.Enko(rec, at / kEnko2Size);
      run = at + kEnko2Size;
    }
    Copy<kEnko2Size, kEnko2LayerByte>(bytes.substr(run));
    tally_.AddTo(remapped_);
  }
  void Moji(TMoji2& rec, size_t index) override {
    Remap(rec.LayerByte);
    size_t size = OutputText(rec.Text, index, scratch_).size();
    if constexpr (requires { file_.Moji(rec, size, index); }) {
      file_.Moji(rec, size, index);
    } else {
      file_.Moji(rec, size);
    }
  }
  void AreaText(TMoji2& rec, size_t index) override { file_.Text(OutputText(rec.Text, index, scratch_)); }

 private:
  // Small enough to stay in the first-level cache between the copy in and the copy out.
  static constexpr size_t kStagingBytes = 8 * 1024;

  void Remap(uint8_t& layer_byte) {
    remapped_.CountByteIndex(layer_byte);
    packer_.RemapByteIndex(layer_byte);
  }

  // Records of Size bytes whose write gives back their bytes: copied into a staging
  // block of whole records, remapped there, and handed on a block at a time.
  template <size_t Size, size_t LayerAt>
  void Copy(ByteView bytes) {
    while (!bytes.empty()) {
      size_t n = std::min(bytes.size(), staging_.size() / Size * Size);
      std::memcpy(staging_.data(), bytes.data(), n);
      for (size_t at = LayerAt; at < n; at += Size) {
        auto old_byte = static_cast<uint8_t>(staging_[at]);
        tally_.Add(old_byte);
        staging_[at] = static_cast<char>(new_byte_[old_byte]);
      }
      file_.Records(ByteView(staging_.data(), n));
      bytes.remove_prefix(n);
    }
  }

  FileWriter& file_;
  const LayerPacker& packer_;
  LayerPacker& remapped_;
  std::array<char, kStagingBytes> staging_;
  std::array<uint8_t, 256> new_byte_;  // each layer byte as packer_ remaps it
  LayerTally tally_;                   // of the list being copied, for remapped_
  ByteString scratch_;
};

// The second walk reads bytes the first has read without fault, so whatever stops it was
// thrown by the writer (a value its field cannot hold, an output that cannot be written);
// the failure goes on with its reason.
void Rewalk(bool walked, const std::string& why) {
  if (!walked) throw OutputError(why);
}

template <typename Walk>
bool CountAndMap(LayerPacker& packer, DosListSizes& sizes, Walk&& walk) {
  packer.ResetUsage();
  sizes = {};
  DosCounter counter(packer, sizes);
  if (!walk(counter)) return false;
  packer.BuildPackingMap();
  return true;
}

}  // namespace

bool PlanJwcStream(ByteView source, TJwcStream& stream, LayerPacker& packer, std::string* reason) {
  return CountAndMap(packer, stream.Sizes, [&](DosCounter& counter) {
    if (!VisitJwcFile(source, stream.Head, counter, reason)) return false;
    for (size_t i = 0; i < UsedTenSlots(stream.Head); ++i) packer.CountByteIndex(stream.Head.TenSlots[i].LayerByte);
    return true;
  });
}

bool WriteJwcStream(ByteView source, TJwcStream& stream, const LayerPacker& packer, ByteWriter& out,
                    LayerPacker& remapped, std::string* reason) {
  return RunFileOperation(
      [&] {
        std::string why;
        TJwcDocument& head = stream.Head;
        remapped.ResetUsage();
        for (size_t i = 0; i < UsedTenSlots(head); ++i) {
          remapped.CountByteIndex(head.TenSlots[i].LayerByte);
          packer.RemapByteIndex(head.TenSlots[i].LayerByte);
        }
        MoveJwcTables(head, packer);
        JwcFileWriter file(out, head, stream.Sizes);
        DosRemapWriter<JwcFileWriter> remap(file, packer, remapped);
        // The header and tables are read again into a scratch head: the held one is moved.
        auto again = std::make_unique<TJwcDocument>();
        Rewalk(VisitJwcFile(source, *again, remap, &why), why);
        file.Names();
        return true;
      },
      reason);
}

bool PlanJwkStream(ByteView source, TJwkStream& stream, LayerPacker& packer, std::string* reason) {
  return CountAndMap(packer, stream.Sizes,
                     [&](DosCounter& counter) { return VisitJwkFile(source, stream.Head, counter, reason); });
}

bool WriteJwkStream(ByteView source, TJwkStream& stream, const LayerPacker& packer, ByteWriter& out,
                    LayerPacker& remapped, std::string* reason) {
  return RunFileOperation(
      [&] {
        std::string why;
        remapped.ResetUsage();
        JwkFileWriter file(out, stream.Head, stream.Sizes);
        DosRemapWriter<JwkFileWriter> remap(file, packer, remapped);
        jwk::THeader again;
        Rewalk(VisitJwkFile(source, again, remap, &why), why);
        return true;
      },
      reason);
}

}  // namespace kelvoran
