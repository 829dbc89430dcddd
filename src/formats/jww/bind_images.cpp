#include "formats/jww/bind_images.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>

#include "formats/archive/archive.h"
#include "formats/image_reference.h"
#include "formats/jww/jww_document.h"
#include "util/text.h"

namespace kelvoran {

namespace {

// The image name of a text that places an image: the part between the marker and the
// first comma; the parameters after the comma are for the drawing program alone. False
// for any other text, and when the name would be empty.
bool ImageReferenceName(ByteView text, ByteView& name) {
  if (text.size() <= kTempImageMarker.size() || !text.starts_with(kTempImageMarker)) return false;
  size_t comma = text.find(',', kTempImageMarker.size());
  if (comma == ByteView::npos || comma == kTempImageMarker.size()) return false;
  name = text.substr(kTempImageMarker.size(), comma - kTempImageMarker.size());
  return true;
}

// Answers "the first row, in list order, whose upper-cased name begins with this prefix"
// without walking the list: drawings that carry many images also carry many texts placing
// them. The names sorted by bytes put every name with a given prefix in one run, and a
// minimum tree over the rows of that order gives the earliest row of the run.
class ImageNameIndex {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  explicit ImageNameIndex(const std::vector<TBindImageType>& images) : count_(images.size()) {
    std::vector<ByteString> upper;
    upper.reserve(count_);
    for (const TBindImageType& image : images) upper.push_back(AsciiUpper(image.Name));
    std::vector<size_t> order(count_);
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      int c = upper[a].compare(upper[b]);
      return c != 0 ? c < 0 : a < b;
    });
    sorted_.reserve(count_);
    first_row_.assign(2 * count_, kNone);
    for (size_t k = 0; k < count_; ++k) {
      sorted_.push_back(std::move(upper[order[k]]));
      first_row_[count_ + k] = order[k];
    }
    for (size_t k = count_; k-- > 1;)
      first_row_[k] = std::min(first_row_[2 * k], first_row_[2 * k + 1]);
  }

  size_t FirstWithPrefix(ByteView prefix) const {
    auto begins = [&](const ByteString& name) { return ByteView(name).starts_with(prefix); };
    auto from = std::lower_bound(sorted_.begin(), sorted_.end(), prefix,
                                 [](const ByteString& name, ByteView p) { return ByteView(name) < p; });
    auto to = std::partition_point(from, sorted_.end(), begins);
    size_t lo = static_cast<size_t>(from - sorted_.begin()) + count_;
    size_t hi = static_cast<size_t>(to - sorted_.begin()) + count_;
    size_t first = kNone;
    for (; lo < hi; lo /= 2, hi /= 2) {
      if (lo % 2 == 1) first = std::min(first, first_row_[lo++]);
      if (hi % 2 == 1) first = std::min(first, first_row_[--hi]);
    }
    return first;
  }

 private:
  size_t count_;
  std::vector<ByteString> sorted_;
  std::vector<size_t> first_row_;  // leaves at count_ + k; inner nodes hold their minimum
};

void MarkReferencesIn(const TEntityLists& lists, std::vector<TBindImageType>& images,
                      std::unique_ptr<ImageNameIndex>& index) {
  for (const TEntMoji& text : lists.Texts) {
    ByteView name;
    if (!ImageReferenceName(text.Text, name)) continue;
    if (!index) index = std::make_unique<ImageNameIndex>(images);
    size_t row = index->FirstWithPrefix(AsciiUpper(name));
    if (row != ImageNameIndex::kNone) images[row].Used = true;
  }
}

}  // namespace

// A backslash is looked for as a character, not as a byte, because it is also the second
// byte of many double-byte characters that are fine in a file name.
bool IsPlainImageName(ByteView name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/:") != ByteView::npos) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(name[i]);
    if (IsShiftJisLeadByte(b)) {
      ++i;
    } else if (b == '\\') {
      return false;
    }
  }
  return true;
}

void ClearBindImages(TJwwDocument& doc) {
  doc.BindImages.clear();
  doc.BindImageCount = 0;
}

void ReadBindImages(ByteReader& in, TJwwDocument& doc) {
  ClearBindImages(doc);
  doc.BindImageCount = in.I32();
  if (doc.BindImageCount <= 0) return;
  // Each entry takes at least a one-byte name and a four-byte size.
  in.RequireRoomFor(static_cast<uint64_t>(doc.BindImageCount), 5, "bound image");
  doc.BindImages.resize(static_cast<size_t>(doc.BindImageCount));
  for (TBindImageType& image : doc.BindImages) {
    image.Name = ReadArchiveString(in);
    image.Size = in.I32();
    // An unnamed entry carries no data whatever its size, nor does a negative size. Data
    // cut short by the end of the file are kept as far as they go.
    if (image.Name.empty() || image.Size <= 0) continue;
    image.Data = ByteString(in.ReadAvailable(static_cast<size_t>(image.Size)));
  }
}

void WriteBindImages(ByteWriter& out, const TJwwDocument& doc) {
  size_t count = static_cast<size_t>(
      std::count_if(doc.BindImages.begin(), doc.BindImages.end(),
                    [](const TBindImageType& image) { return image.Used; }));
  constexpr size_t kMaxField = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  if (count > kMaxField) throw OutputError("too many bound images for the image count");
  out.I32(static_cast<int32_t>(count));
  for (const TBindImageType& image : doc.BindImages) {
    if (!image.Used) continue;
    if (image.Data.size() > kMaxField)
      throw OutputError("bound image " + image.Name + " is too large for its size field");
    WriteArchiveString(out, image.Name);
    out.I32(static_cast<int32_t>(image.Data.size()));
    out.Bytes(image.Data);
  }
}

void MarkReferencedImages(TJwwDocument& doc) {
  for (TBindImageType& image : doc.BindImages) image.Used = false;
  std::unique_ptr<ImageNameIndex> index;  // built at the first reference only
  MarkReferencesIn(doc.Drawing.Entities, doc.BindImages, index);
  for (const TEntBlockDef& def : doc.Drawing.BlockDefs)
    MarkReferencesIn(def.Entities, doc.BindImages, index);
}

}  // namespace kelvoran
