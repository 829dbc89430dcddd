#include "conversion/convert_in_memory.h"

#include <memory>

#include "util/byte_writer.h"
#include "util/file_operation.h"

namespace kelvoran {

InMemoryConversion ConvertInMemory(const FormatRow& format, ByteView source, ImageScratch& images,
                                   NewConversionFn new_conversion) {
  InMemoryConversion c;
  std::unique_ptr<StreamConversion> conversion = new_conversion ? new_conversion(format.Id) : format.NewStream();
  // As in ConvertItem, the conversion has a map only once the file was read whole and its
  // images unpacked.
  LayerPacker packer;
  if (!conversion->Plan(source, packer, &c.Reason)) return c;
  c.Read = true;
  c.Version = conversion->Version();
  conversion->Names(c.Names);
  Cause ignored;
  if (!conversion->AfterPlan(images, &c.Reason, &ignored)) {
    conversion->AfterWrite(images);
    return c;
  }
  c.Packer = packer;
  // Small chunks, so that every piece of the writer's hand-over is exercised.
  ByteWriter out(4096, [&](ByteView piece) { c.Output.append(piece); });
  LayerPacker remapped;
  c.Written = conversion->BeforeWrite(images, &c.Reason, &ignored) &&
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
  return c;
}

}  // namespace kelvoran
