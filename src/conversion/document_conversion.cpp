#include "conversion/document_conversion.h"

#include <string>

#include "conversion/format_steps.h"
#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "formats/jws/jws_file.h"
#include "formats/jww/jww_file.h"
#include "packing/pack_documents.h"
#include "util/file_operation.h"

namespace kelvoran {

namespace {

// A JWW drawing is written in the version it was read in; a symbol's writer adjusts the
// version itself.
bool SerializeJww(const TJwwDocument& doc, ByteString& out, std::string* reason) {
  return SerializeJwwFile(doc, doc.Header.Version, out, reason);
}
bool SerializeJws(const TJwsDocument& doc, ByteString& out, std::string* reason) {
  return SerializeJwsFile(doc, doc.Header.Version, out, reason);
}

template <class Doc, bool (*Parse)(ByteView, Doc&, std::string*), void (*Pack)(Doc&, LayerPacker&),
          bool (*Serialize)(const Doc&, ByteString&, std::string*)>
class DocumentConversion final : public StreamConversion {
 public:
  // Packing moves the tables, so the names are taken as the file holds them before it.
  bool Plan(ByteView source, LayerPacker& packer, std::string* reason) override {
    if (!Parse(source, doc_, reason)) return false;
    version_ = VersionOf(doc_);
    NamesOf(doc_, names_);
    Pack(doc_, packer);
    packed_ = packer;
    return true;
  }
  int32_t Version() const override { return version_; }
  void Names(TableNames& names) const override { names = names_; }
  bool AfterPlan(ImageScratch& scratch, std::string* reason, Cause* why) override {
    return UnpackImages(BoundImagesOf(doc_), scratch, reason, why);
  }
  bool BeforeWrite(ImageScratch& scratch, std::string* reason, Cause* why) override {
    return ReloadImages(BoundImagesOf(doc_), scratch, reason, why);
  }
  void AfterWrite(ImageScratch& scratch) override { DeleteImages(BoundImagesOf(doc_), scratch); }
  // The document is written whole and then handed on; the source is not read again, so
  // the counts remapped are those it packed.
  bool Write(ByteView, const LayerPacker&, ByteWriter& out, LayerPacker& remapped, std::string* reason) override {
    ByteString bytes;
    if (!Serialize(doc_, bytes, reason)) return false;
    remapped = packed_;
    return RunFileOperation([&] { out.Bytes(bytes); return true; }, reason);
  }

 private:
  Doc doc_;  // a conversion planned again reads into it anew: the reader starts from a clean slate
  LayerPacker packed_;
  int32_t version_ = 0;
  TableNames names_;
};

}  // namespace

std::unique_ptr<StreamConversion> NewDocumentConversion(DrawingFormat format) {
  switch (format) {
    case DrawingFormat::Jww:
      return std::make_unique<DocumentConversion<TJwwDocument, ParseJwwFile, PackJwwDocument, SerializeJww>>();
    case DrawingFormat::Jws:
      return std::make_unique<DocumentConversion<TJwsDocument, ParseJwsFile, PackJwsDocument, SerializeJws>>();
    case DrawingFormat::Jwc:
      return std::make_unique<DocumentConversion<TJwcDocument, ParseJwcFile, PackJwcDocument, SerializeJwcFile>>();
    case DrawingFormat::Jwk:
      return std::make_unique<DocumentConversion<TJwkDocument, ParseJwkFile, PackJwkDocument, SerializeJwkFile>>();
  }
  return nullptr;
}

}  // namespace kelvoran
