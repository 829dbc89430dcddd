#include "conversion/format_table.h"

#include <array>
#include <utility>

#include "conversion/bound_image_files.h"
#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "formats/jws/jws_file.h"
#include "formats/jww/jww_file.h"
#include "packing/pack_documents.h"
#include "packing/stream_dos.h"
#include "packing/stream_drawing.h"
#include "util/file_io.h"
#include "util/file_operation.h"
#include "util/text.h"

namespace kelvoran {

namespace {

template <class Doc>
struct Held final : FormatDocument {
  Doc Value;
};

template <class Doc>
Doc& As(FormatDocument& doc) {
  return static_cast<Held<Doc>&>(doc).Value;
}
template <class Doc>
const Doc& As(const FormatDocument& doc) {
  return static_cast<const Held<Doc>&>(doc).Value;
}
template <class Doc>
std::unique_ptr<FormatDocument> New() {
  return std::make_unique<Held<Doc>>();
}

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


void DrawingNames(const TDrawing& drawing, TableNames& names) {
  for (size_t g = 0; g < 16; ++g) names.Groups[g] = drawing.LayerGroups[g].Name;
  for (size_t i = 0; i < 256; ++i) names.Layers[i] = drawing.Layers[i].Name;
}

template <class Doc>
void DosNames(const FormatDocument& doc, TableNames& names) {
  const Doc& d = As<Doc>(doc);
  for (size_t g = 0; g < 16; ++g) names.Groups[g] = d.Groups[g].Name;
  for (size_t i = 0; i < 256; ++i) names.Layers[i] = d.Layers[i].Name;
}

void NoNames(const FormatDocument&, TableNames&) {}

// Bound images need the temporary folder only when the drawing carries some.
bool UnpackJwwImages(TJwwDocument& jww, ImageScratch& scratch, std::string* reason) {
  if (jww.BindImages.empty()) return true;
  std::string folder, why;
  if (!scratch.Folder(folder, why)) {
    if (reason) *reason = why;
    return false;
  }
  return UnpackBindImages(jww, folder, scratch.Fs(), reason);
}

bool ReloadJwwImages(TJwwDocument& jww, ImageScratch& scratch, std::string* reason) {
  if (jww.BindImages.empty()) return true;
  std::string folder, why;
  if (!scratch.Folder(folder, why)) {
    if (reason) *reason = why;
    return false;
  }
  return ReloadBindImages(jww, folder, scratch.Fs(), reason);
}

void DeleteJwwImages(const TJwwDocument& jww, ImageScratch& scratch) {
  std::string folder, why;
  if (!jww.BindImages.empty() && scratch.Folder(folder, why))
    DeleteTempImages(jww, folder, scratch.Fs());
}

bool UnpackImages(FormatDocument& doc, ImageScratch& scratch, std::string* reason) {
  return UnpackJwwImages(As<TJwwDocument>(doc), scratch, reason);
}
bool ReloadImages(FormatDocument& doc, ImageScratch& scratch, std::string* reason) {
  return ReloadJwwImages(As<TJwwDocument>(doc), scratch, reason);
}
void DeleteImages(const FormatDocument& doc, ImageScratch& scratch) {
  DeleteJwwImages(As<TJwwDocument>(doc), scratch);
}

class JwwStreamConversion final : public StreamConversion {
 public:
  bool Plan(ByteView source, LayerPacker& packer, std::string* reason) override {
    return PlanJwwStream(source, s_, packer, reason);
  }
  int32_t Version() const override { return s_.Head.Header.Version; }
  void Names(TableNames& names) const override { DrawingNames(s_.Head.Drawing, names); }
  bool AfterPlan(ImageScratch& scratch, std::string* reason) override {
    return UnpackJwwImages(s_.Head, scratch, reason);
  }
  bool BeforeWrite(ImageScratch& scratch, std::string* reason) override {
    return ReloadJwwImages(s_.Head, scratch, reason);
  }
  void AfterWrite(ImageScratch& scratch) override { DeleteJwwImages(s_.Head, scratch); }
  bool Write(ByteView source, const LayerPacker& packer, ByteWriter& out, LayerPacker& remapped,
             std::string* reason) override {
    return WriteJwwStream(source, s_, packer, out, remapped, reason);
  }

 private:
  TJwwStream s_;
};

class JwsStreamConversion final : public StreamConversion {
 public:
  bool Plan(ByteView source, LayerPacker& packer, std::string* reason) override {
    return PlanJwsStream(source, s_, packer, reason);
  }
  int32_t Version() const override { return s_.Head.Header.Version; }
  void Names(TableNames&) const override {}  // a symbol keeps only the group scales
  bool Write(ByteView source, const LayerPacker& packer, ByteWriter& out, LayerPacker& remapped,
             std::string* reason) override {
    return WriteJwsStream(source, s_, packer, out, remapped, reason);
  }

 private:
  TJwsStream s_;
};

class JwcStreamConversion final : public StreamConversion {
 public:
  bool Plan(ByteView source, LayerPacker& packer, std::string* reason) override {
    return PlanJwcStream(source, s_, packer, reason);
  }
  int32_t Version() const override { return 0; }
  void Names(TableNames& names) const override {
    for (size_t g = 0; g < 16; ++g) names.Groups[g] = s_.Head.Groups[g].Name;
    for (size_t i = 0; i < 256; ++i) names.Layers[i] = s_.Head.Layers[i].Name;
  }
  bool Write(ByteView source, const LayerPacker& packer, ByteWriter& out, LayerPacker& remapped,
             std::string* reason) override {
    return WriteJwcStream(source, s_, packer, out, remapped, reason);
  }

 private:
  TJwcStream s_;
};

class JwkStreamConversion final : public StreamConversion {
 public:
  bool Plan(ByteView source, LayerPacker& packer, std::string* reason) override {
    return PlanJwkStream(source, s_, packer, reason);
  }
  int32_t Version() const override { return 0; }
  void Names(TableNames&) const override {}  // a DOS symbol has no tables
  bool Write(ByteView source, const LayerPacker& packer, ByteWriter& out, LayerPacker& remapped,
             std::string* reason) override {
    return WriteJwkStream(source, s_, packer, out, remapped, reason);
  }

 private:
  TJwkStream s_;
};

template <class Conversion>
std::unique_ptr<StreamConversion> NewStreamOf() {
  return std::make_unique<Conversion>();
}

// The memo sits near the start of a JWW header, and the header runs through its option
// block in about 4 KB when layer and group names are short; longer names make it longer
// than this first read, which then doubles. No header can run longer than the limit
// through its option block: 273 strings of at most 65538 bytes each, plus fixed values.
constexpr size_t kJwwMemoBytes = 8 * 1024;
constexpr size_t kJwwMemoBytesLimit = 32 * 1024 * 1024;

const std::array<FormatRow, 4> kFormats = {{
    {DrawingFormat::Jww, "JWW", ".JWW", jww::JwwSignature().size(), HasJwwSignature,
     ParseJwwMemoText, kJwwMemoBytes, kJwwMemoBytesLimit, New<TJwwDocument>,
     [](ByteView data, FormatDocument& doc, std::string* reason) {
       return ParseJwwFile(data, As<TJwwDocument>(doc), reason);
     },
     [](FormatDocument& doc, LayerPacker& packer) { PackJwwDocument(As<TJwwDocument>(doc), packer); },
     [](const FormatDocument& doc, ByteString& out, std::string* reason) {
       const TJwwDocument& jww = As<TJwwDocument>(doc);
       return SerializeJwwFile(jww, jww.Header.Version, out, reason);  // written as read
     },
     [](const FormatDocument& doc) { return As<TJwwDocument>(doc).Header.Version; },
     [](const FormatDocument& doc, TableNames& names) { DrawingNames(As<TJwwDocument>(doc).Drawing, names); },
     UnpackImages, ReloadImages, DeleteImages, NewStreamOf<JwwStreamConversion>},
    {DrawingFormat::Jws, "JWS", ".JWS", JwsSignature().size(), HasJwsSignature, nullptr, 0, 0,
     New<TJwsDocument>,
     [](ByteView data, FormatDocument& doc, std::string* reason) {
       return ParseJwsFile(data, As<TJwsDocument>(doc), reason);
     },
     [](FormatDocument& doc, LayerPacker& packer) { PackJwsDocument(As<TJwsDocument>(doc), packer); },
     [](const FormatDocument& doc, ByteString& out, std::string* reason) {
       const TJwsDocument& jws = As<TJwsDocument>(doc);
       return SerializeJwsFile(jws, jws.Header.Version, out, reason);  // adjusted by the writer
     },
     [](const FormatDocument& doc) { return As<TJwsDocument>(doc).Header.Version; },
     NoNames,  // a symbol keeps only the group scales
     nullptr, nullptr, nullptr, NewStreamOf<JwsStreamConversion>},
    {DrawingFormat::Jwc, "JWC", ".JWC", JwcSignature.size(), HasJwcSignature,
     ParseDosMemo<TJwcDocument, ParseJwcMemo>, kJwcMemoBytes, kJwcMemoBytes,
     New<TJwcDocument>,
     [](ByteView data, FormatDocument& doc, std::string* reason) {
       return ParseJwcFile(data, As<TJwcDocument>(doc), reason);
     },
     [](FormatDocument& doc, LayerPacker& packer) { PackJwcDocument(As<TJwcDocument>(doc), packer); },
     [](const FormatDocument& doc, ByteString& out, std::string* reason) {
       return SerializeJwcFile(As<TJwcDocument>(doc), out, reason);
     },
     [](const FormatDocument&) { return int32_t{0}; }, DosNames<TJwcDocument>, nullptr, nullptr, nullptr,
     NewStreamOf<JwcStreamConversion>},
    {DrawingFormat::Jwk, "JWK", ".JWK", JwkSignature.size(), HasJwkSignature,
     ParseDosMemo<TJwkDocument, ParseJwkMemo>, kJwkMemoBytes, kJwkMemoBytes,
     New<TJwkDocument>,
     [](ByteView data, FormatDocument& doc, std::string* reason) {
       return ParseJwkFile(data, As<TJwkDocument>(doc), reason);
     },
     [](FormatDocument& doc, LayerPacker& packer) { PackJwkDocument(As<TJwkDocument>(doc), packer); },
     [](const FormatDocument& doc, ByteString& out, std::string* reason) {
       return SerializeJwkFile(As<TJwkDocument>(doc), out, reason);
     },
     [](const FormatDocument&) { return int32_t{0}; }, NoNames,  // a DOS symbol has no tables
     nullptr, nullptr, nullptr, NewStreamOf<JwkStreamConversion>},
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
