#include "conversion/convert_in_memory.h"

#include <memory>

#include "util/byte_writer.h"
#include "util/file_operation.h"

namespace kelvoran {

namespace {

void ThroughDocument(const FormatRow& format, ByteView source, ImageScratch& images,
                     InMemoryConversion& c) {
  std::unique_ptr<FormatDocument> doc = format.NewDocument();
  if (!format.Parse(source, *doc, &c.Reason)) return;
  c.Read = true;
  c.Version = format.Version(*doc);
  format.Names(*doc, c.Names);
  if (format.AfterParse && !format.AfterParse(*doc, images, &c.Reason)) {
    format.AfterWrite(*doc, images);
    return;
  }
  format.Pack(*doc, c.Packer);
  c.Written = (!format.BeforeSerialize || format.BeforeSerialize(*doc, images, &c.Reason)) &&
              format.Serialize(*doc, c.Output, &c.Reason);
  if (format.AfterWrite) format.AfterWrite(*doc, images);
}

void Streaming(const FormatRow& format, ByteView source, ImageScratch& images,
               InMemoryConversion& c) {
  std::unique_ptr<StreamConversion> conversion = format.NewStream();
  // The first walk builds the map as it reads; like the document path, the conversion has
  // a map only once the file was read whole and its images unpacked.
  LayerPacker packer;
  if (!conversion->Plan(source, packer, &c.Reason)) return;
  c.Read = true;
  c.Version = conversion->Version();
  conversion->Names(c.Names);
  if (!conversion->AfterPlan(images, &c.Reason)) {
    conversion->AfterWrite(images);
    return;
  }
  c.Packer = packer;
  // Small chunks, so that every piece of the writer's hand-over is exercised.
  ByteWriter out(4096, [&](ByteView piece) { c.Output.append(piece); });
  LayerPacker remapped;
  c.Written = conversion->BeforeWrite(images, &c.Reason) &&
              conversion->Write(source, c.Packer, out, remapped, &c.Reason) &&
              RunFileOperation([&] { out.Finish(); return true; }, &c.Reason);
  // The bytes in memory cannot change between the walks: counts that differ are the
  // walks' own fault, and the differential check is to find it.
  if (c.Written && !remapped.SameCounts(c.Packer)) {
    c.Written = false;
    c.Reason = "the second walk remapped other references than the first counted";
  }
  conversion->AfterWrite(images);
  if (!c.Written) c.Output.clear();
}

}  // namespace

InMemoryConversion ConvertInMemory(const FormatRow& format, ByteView source,
                                   ImageScratch& images, bool with_document) {
  InMemoryConversion c;
  if (with_document || !format.NewStream) {
    ThroughDocument(format, source, images, c);
  } else {
    Streaming(format, source, images, c);
  }
  if (!c.Written) c.Output.clear();
  return c;
}

}  // namespace kelvoran
