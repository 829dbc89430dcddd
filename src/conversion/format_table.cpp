#include "conversion/format_table.h"

#include <array>
#include <utility>

#include "conversion/format_steps.h"
#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "formats/jws/jws_file.h"
#include "formats/jww/jww_file.h"
#include "packing/stream_dos.h"
#include "packing/stream_drawing.h"
#include "util/file_io.h"
#include "util/file_operation.h"
#include "util/text.h"

namespace kelvoran {

namespace {

// The DOS memo is two fields of the first header line, shown side by side.
template <class Doc, bool (*Parse)(ByteView, Doc&)>
bool ParseDosMemo(ByteView head, ByteString& memo) {
  auto doc = std::make_unique<Doc>();
  if (!Parse(head, *doc)) return false;
  memo = doc->Header.Memo1 + " " + doc->Header.Memo2;
  return true;
}

bool ParseJwwMemoText(ByteView head, ByteString& memo) {
  auto doc = std::make_unique<TJwwDocument>();
  if (!ParseJwwMemo(head, *doc)) return false;
  memo = std::move(doc->Header.Memo);
  return true;
}

// The streaming conversion of a format, from its two walks; Held is what the walks keep
// between them.
template <class Held, bool (*PlanWalk)(ByteView, Held&, LayerPacker&, std::string*),
          bool (*WriteWalk)(ByteView, Held&, const LayerPacker&, ByteWriter&, LayerPacker&, std::string*)>
class Streaming final : public StreamConversion {
 public:
  bool Plan(ByteView source, LayerPacker& packer, std::string* reason) override {
    return PlanWalk(source, held_, packer, reason);
  }
  int32_t Version() const override { return VersionOf(held_.Head); }
  void Names(TableNames& names) const override { NamesOf(held_.Head, names); }
  bool AfterPlan(ImageScratch& scratch, std::string* reason, Cause* why) override {
    return UnpackImages(BoundImagesOf(held_.Head), scratch, reason, why);
  }
  bool BeforeWrite(ImageScratch& scratch, std::string* reason, Cause* why) override {
    return ReloadImages(BoundImagesOf(held_.Head), scratch, reason, why);
  }
  void AfterWrite(ImageScratch& scratch) override { DeleteImages(BoundImagesOf(held_.Head), scratch); }
  bool Write(ByteView source, const LayerPacker& packer, ByteWriter& out, LayerPacker& remapped,
             std::string* reason) override {
    return WriteWalk(source, held_, packer, out, remapped, reason);
  }

  static std::unique_ptr<StreamConversion> New() { return std::make_unique<Streaming>(); }

 private:
  Held held_;
};

// The memo sits near the start of a JWW header, and the header runs through its option
// block in about 4 KB when layer and group names are short; longer names make it longer
// than this first read, which then doubles. No header can run longer than the limit
// through its option block: 273 strings of at most 65538 bytes each, plus fixed values.
constexpr size_t kJwwMemoBytes = 8 * 1024;
constexpr size_t kJwwMemoBytesLimit = 32 * 1024 * 1024;

const std::array<FormatRow, 4> kFormats = {{
    {DrawingFormat::Jww, "JWW", ".JWW", jww::JwwSignature().size(), HasJwwSignature, ParseJwwMemoText,
     kJwwMemoBytes, kJwwMemoBytesLimit, Streaming<TJwwStream, PlanJwwStream, WriteJwwStream>::New},
    {DrawingFormat::Jws, "JWS", ".JWS", JwsSignature().size(), HasJwsSignature, nullptr, 0, 0,
     Streaming<TJwsStream, PlanJwsStream, WriteJwsStream>::New},
    {DrawingFormat::Jwc, "JWC", ".JWC", JwcSignature.size(), HasJwcSignature,
     ParseDosMemo<TJwcDocument, ParseJwcMemo>, kJwcMemoBytes, kJwcMemoBytes,
     Streaming<TJwcStream, PlanJwcStream, WriteJwcStream>::New},
    {DrawingFormat::Jwk, "JWK", ".JWK", JwkSignature.size(), HasJwkSignature,
     ParseDosMemo<TJwkDocument, ParseJwkMemo>, kJwkMemoBytes, kJwkMemoBytes,
     Streaming<TJwkStream, PlanJwkStream, WriteJwkStream>::New},
}};

}  // namespace

std::span<const FormatRow> AllFormats() { return kFormats; }

const FormatRow& FormatOf(DrawingFormat id) { return kFormats[static_cast<size_t>(id)]; }

ByteString UpperExtensionOf(const std::string& path) {
  std::string name = NameOf(path);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return AsciiUpper(ByteView(name).substr(dot));
}

const FormatRow* FormatForFileName(const std::string& name) {
  ByteString ext = UpperExtensionOf(name);
  for (const FormatRow& row : kFormats)
    if (ext == row.Extension) return &row;
  return nullptr;
}

bool HasFormatSignature(const FormatRow& format, const std::string& path, FileSystem& fs) {
  ByteString head;
  return ReadFilePrefix(path, format.SignatureBytes, head, fs) && format.HasSignature(head);
}

namespace {

bool ReadMemoOf(const FormatRow& format, const std::string& path, ByteString& memo, FileSystem& fs) {
  if (!format.ParseMemo) return false;
  return RunFileOperation([&] {
    for (size_t want = format.MemoBytes;; want *= 2) {
      ByteString head;
      if (!ReadFilePrefix(path, want, head, fs)) return false;
      if (format.ParseMemo(head, memo)) return true;
      // The memo runs past the head: read more, unless the file has no more.
      if (head.size() < want || want >= format.MemoBytesLimit) return false;
    }
  });
}

}  // namespace

bool ReadDrawingMemo(const std::string& path, ByteString& memo, FileSystem& fs) {
  const ByteString ext = UpperExtensionOf(path);
  if (ext == ".JW$") return ReadMemoOf(FormatOf(DrawingFormat::Jww), path, memo, fs);
  if (ext == ".BAK" || ext.starts_with(".BK")) {
    for (DrawingFormat id : {DrawingFormat::Jwc, DrawingFormat::Jww})
      if (HasFormatSignature(FormatOf(id), path, fs)) return ReadMemoOf(FormatOf(id), path, memo, fs);
    return false;
  }
  const FormatRow* row = FormatForFileName(path);
  return row && ReadMemoOf(*row, path, memo, fs);
}

}  // namespace kelvoran
