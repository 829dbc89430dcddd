/*
 * Picks a drawing format from a file name and sends each request to that format's own functions
 * through a switch. Conversion goes to a converter that writes the output, while planning parses
 * and packs a temporary document and keeps just the packer's result. Neither checks the signature
 * or the extension here, so the format passed in decides which parser runs.
 */
#include "conversion/drawing_format.h"

#include <memory>

#include "conversion/jwc_files.h"
#include "conversion/jwk_files.h"
#include "conversion/jws_files.h"
#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "formats/jws/jws_file.h"
#include "formats/jww/jww_file.h"
#include "packing/pack_documents.h"
#include "util/file_io.h"
#include "util/text.h"

namespace kelvoran {

// NameOf comes first so that a dot in a folder name is not taken for an extension. The last dot
// then decides: "plan.v2.jww" yields ".JWW" and matches, while "plan.jww.bak" yields ".BAK" and
// gives nullopt.
std::optional<DrawingFormat> FormatForFileName(const std::string& name) {
  std::string file = NameOf(name);
  size_t dot = file.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  ByteString ext = AsciiUpper(ByteView(file).substr(dot));
  if (ext == ".JWW") return DrawingFormat::Jww;
  if (ext == ".JWS") return DrawingFormat::Jws;
  if (ext == ".JWC") return DrawingFormat::Jwc;
  if (ext == ".JWK") return DrawingFormat::Jwk;
  return std::nullopt;
}

const char* FormatName(DrawingFormat format) {
  switch (format) {
    case DrawingFormat::Jww: return "JWW";
    case DrawingFormat::Jws: return "JWS";
    case DrawingFormat::Jwc: return "JWC";
    case DrawingFormat::Jwk: return "JWK";
  }
  // Reached only by a value outside the four enumerators, so a caller still gets a printable
  // string and not null.
  return "";
}

bool HasFormatSignature(DrawingFormat format, const std::string& path) {
  switch (format) {
    case DrawingFormat::Jww: return IsJwwFile(path);
    case DrawingFormat::Jws: return IsJwsFile(path);
    case DrawingFormat::Jwc: return IsJwcFile(path);
    case DrawingFormat::Jwk: return IsJwkFile(path);
  }
  return false;
}

ConvertResult ConvertFile(DrawingFormat format, const std::string& source,
                          const std::string& output, const StatusSink& status,
                          const ConvertOptions& options) {
  switch (format) {
    case DrawingFormat::Jww: return ConvertJwwFile(source, output, status, options);
    case DrawingFormat::Jws: return ConvertJwsFile(source, output, status, options);
    case DrawingFormat::Jwc: return ConvertJwcFile(source, output, status, options);
    case DrawingFormat::Jwk: return ConvertJwkFile(source, output, status, options);
  }
  return ConvertResult::ReadFailed;
}

namespace {

// Doc has to be named by the caller because it appears in no parameter; the other two types are
// deduced. A failed parse returns before pack runs, leaving packer as it was. The document is
// freed on return.
template <typename Doc, typename Parse, typename Pack>
bool Plan(const ByteString& data, LayerPacker& packer, Parse parse, Pack pack) {
  auto doc = std::make_unique<Doc>();
  if (!parse(data, *doc)) return false;
  pack(*doc, packer);
  return true;
}

}  // namespace

bool PlanPacking(DrawingFormat format, const std::string& source, LayerPacker& packer) {
  ByteString data;
  // An unreadable file and one the parser rejects both come back as false, so the caller cannot
  // tell them apart.
  if (!ReadWholeFile(source, data)) return false;
  switch (format) {
    case DrawingFormat::Jww: {
      BindImageOptions no_images;  // a plan never unpacks images
      no_images.ExtractBindImages = false;
      no_images.LoadBindImages = false;
      return Plan<TJwwDocument>(
          data, packer,
          [&](ByteView d, TJwwDocument& doc) { return ParseJwwFile(d, doc, no_images); },
          PackJwwDocument);
    }
    case DrawingFormat::Jws:
      // The lambda fixes the two-argument call that Plan makes, since the parser can also be given
      // a place for its failure reason.
      return Plan<TJwsDocument>(
          data, packer, [](ByteView d, TJwsDocument& doc) { return ParseJwsFile(d, doc); },
          PackJwsDocument);
    case DrawingFormat::Jwc:
      return Plan<TJwcDocument>(
          data, packer, [](ByteView d, TJwcDocument& doc) { return ParseJwcFile(d, doc); },
          PackJwcDocument);
    case DrawingFormat::Jwk:
      return Plan<TJwkDocument>(
          data, packer, [](ByteView d, TJwkDocument& doc) { return ParseJwkFile(d, doc); },
          PackJwkDocument);
  }
  return false;
}

}  // namespace kelvoran
