/*
 * Supplies the version, table names and bound-image steps that a conversion needs from the
 * document it holds. The image steps run in order: unpack after planning, reload before writing,
 * delete at the end. Each does nothing for a null drawing or one without images.
 */
#include "conversion/format_steps.h"

#include "conversion/bound_image_files.h"

namespace kelvoran {

namespace {

void DrawingNames(const TDrawing& drawing, TableNames& names) {
  for (size_t g = 0; g < 16; ++g) names.Groups[g] = drawing.LayerGroups[g].Name;
  // Layers lie flat, sixteen to a group: layer 5 of group 2 is entry 2 * 16 + 5 = 37.
  for (size_t i = 0; i < 256; ++i) names.Layers[i] = drawing.Layers[i].Name;
}

// A folder that cannot be had fails the step before any image is touched.
bool ScratchFolder(ImageScratch& scratch, std::string& folder, std::string* reason, Cause* why) {
  // Folder() needs a string to fill, but reason may be null, so the text is caught here first.
  std::string failure;
  if (scratch.Folder(folder, failure)) return true;
  if (reason) *reason = failure;
  if (why) *why = Cause::ImageFolder;
  return false;
}

}  // namespace

int32_t VersionOf(const TJwwDocument& doc) { return doc.Header.Version; }
int32_t VersionOf(const TJwsDocument& doc) { return doc.Header.Version; }

void NamesOf(const TJwwDocument& doc, TableNames& names) { DrawingNames(doc.Drawing, names); }
void NamesOf(const TJwcDocument& doc, TableNames& names) {
  for (size_t g = 0; g < 16; ++g) names.Groups[g] = doc.Groups[g].Name;
  for (size_t i = 0; i < 256; ++i) names.Layers[i] = doc.Layers[i].Name;
}

bool UnpackImages(TJwwDocument* jww, ImageScratch& scratch, std::string* reason, Cause* why) {
  if (!jww || jww->BindImages.empty()) return true;  // the folder is made only for images
  std::string folder;
  if (!ScratchFolder(scratch, folder, reason, why)) return false;
  if (UnpackBindImages(*jww, folder, scratch.Fs(), reason)) return true;
  // The folder was available by now, so the failure belongs to an image; ScratchFolder has already
  // set ImageFolder for the other case.
  if (why) *why = Cause::BoundImage;
  return false;
}

bool ReloadImages(TJwwDocument* jww, ImageScratch& scratch, std::string* reason, Cause* why) {
  if (!jww || jww->BindImages.empty()) return true;  // the folder is made only for images
  std::string folder;
  if (!ScratchFolder(scratch, folder, reason, why)) return false;
  if (ReloadBindImages(*jww, folder, scratch.Fs(), reason)) return true;
  if (why) *why = Cause::BoundImage;
  return false;
}

void DeleteImages(const TJwwDocument* jww, ImageScratch& scratch) {
  if (!jww || jww->BindImages.empty()) return;
  std::string folder;
  // This step returns nothing, so a folder that cannot be had just skips the deletion, and no
  // reason or cause is asked for.
  if (ScratchFolder(scratch, folder, nullptr, nullptr)) DeleteTempImages(*jww, folder, scratch.Fs());
}

}  // namespace kelvoran
