#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/byte_reader.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"

namespace kelvoran {

// Records of the DOS drawing and symbol formats. Every entity carries its layer as one
// byte, group * 16 + layer; the rest of most records is carried through untouched.

inline constexpr size_t kSen2Size = 22;
inline constexpr size_t kEnko2Size = 32;
inline constexpr size_t kTen2Size = 12;
inline constexpr size_t kMoji2Size = 24;

// Where the layer byte lies in each record: a conversion that copies a record whole
// changes this byte alone.
inline constexpr size_t kSen2LayerByte = 18;
inline constexpr size_t kEnko2LayerByte = 28;
inline constexpr size_t kTen2LayerByte = 8;

// A line: 22 bytes, of which only the layer byte is interpreted.
struct TSen2 {
  std::array<uint8_t, 18> Head{};
  uint8_t LayerByte = 0;
  std::array<uint8_t, 3> Tail{};
  bool operator==(const TSen2&) const = default;
};

// An arc or circle. The DOS program keeps the flattening ratio as a u16 in units of
// 1/10000 and three 16.16 fixed-point numbers; in memory they are single-precision values.
struct TEnko2 {
  uint32_t Raw1 = 0;
  uint32_t Raw2 = 0;
  uint32_t Raw3 = 0;
  float Ratio = 0;
  float Fixed1 = 0;
  float Fixed2 = 0;
  float Fixed3 = 0;
  uint8_t Attr1 = 0;
  uint8_t Attr2 = 0;
  uint8_t LayerByte = 0;
  uint8_t Attr4 = 0;
  uint8_t Attr5 = 0;
  uint8_t Attr6 = 0;
  bool operator==(const TEnko2&) const = default;
};

// A point: 12 bytes, of which only the layer byte is interpreted.
struct TTen2 {
  std::array<uint8_t, 8> Head{};
  uint8_t LayerByte = 0;
  std::array<uint8_t, 3> Tail{};
  bool operator==(const TTen2&) const = default;
};

// A text. The record points into the file's text area; Text is the string found there,
// without its terminating zero byte.
struct TMoji2 {
  uint32_t Raw1 = 0;
  uint32_t Raw2 = 0;
  uint32_t Raw3 = 0;
  uint32_t Raw4 = 0;
  int32_t TextAddress = 0;
  uint8_t Attr1 = 0;
  uint8_t LayerByte = 0;
  uint8_t Attr3 = 0;
  uint8_t Attr4 = 0;
  ByteString Text;
  bool operator==(const TMoji2&) const = default;
};

// Tables of the drawing format.
struct TTenSlot2 {
  uint32_t Raw1 = 0;
  uint32_t Raw2 = 0;
  uint8_t LayerByte = 0;
  bool operator==(const TTenSlot2&) const = default;
};

struct TWordRow2 {
  uint16_t W1 = 0;
  uint16_t W2 = 0;
  uint16_t W3 = 0;
  uint16_t W4 = 0;
  bool operator==(const TWordRow2&) const = default;
};

struct TLayerGroup2 {
  float Scale = 0;
  uint8_t Status1 = 0;
  uint8_t Status2 = 0;
  uint8_t WriteLayer = 0;  // the group's current layer as group * 16 + layer
  ByteString Name;         // at most 16 bytes
  bool operator==(const TLayerGroup2&) const = default;
};

struct TLayer2 {
  uint8_t Status1 = 0;
  uint8_t Status2 = 0;
  ByteString Name;  // at most 8 bytes
  bool operator==(const TLayer2&) const = default;
};

// Fixed-point and ratio conversions, in single precision as the DOS program's data
// passed through them. The way out gives nothing for a value its field cannot hold.
float RatioFromFile(uint16_t value);
std::optional<uint16_t> RatioToFile(float ratio);
float FixedFromFile(int32_t value);
std::optional<int32_t> FixedToFile(float fixed);
// Nearest integer, ties to the even neighbour, independent of the floating-point mode.
double RoundHalfEven(double value);

// Record codecs shared by both DOS formats. The two words at bytes 16 to 19 of a text
// record locate its string; the formats read them differently, so the codec only moves them.
// Failure reasons count records from 1, as a user counts them; the functions take the
// index in the list.
void ReadSen2(ByteReader& in, TSen2& rec);
void WriteSen2(ByteWriter& out, const TSen2& rec);
void ReadEnko2(ByteReader& in, TEnko2& rec);
// Throws OutputError naming the record and the field for a ratio or fixed-point value
// that its field cannot hold.
void WriteEnko2(ByteWriter& out, const TEnko2& rec, size_t index);
void ReadTen2(ByteReader& in, TTen2& rec);
void WriteTen2(ByteWriter& out, const TTen2& rec);
// Whether WriteEnko2 gives back the 32 bytes an arc was read from (record points at
// them), apart from the layer byte, so that the arc may be copied rather than written
// field by field. Every 16-bit ratio comes back. The three fixed-point values (bytes 14,
// 18 and 22) come back when single precision holds them exactly, that is with at most 24
// significant bits; a longer one loses its low bits, or rounds up to 2^31 and no longer
// fits its field.
inline bool Enko2WritesBack(const char* record) {
  for (size_t at : {14, 18, 22}) {
    const int32_t value = LoadLittleEndian<int32_t>(record + at);
    if (static_cast<int64_t>(static_cast<float>(value)) != value) return false;
  }
  return true;
}
void ReadMoji2(ByteReader& in, TMoji2& rec, uint16_t& word16, uint16_t& word18);
void WriteMoji2(ByteWriter& out, const TMoji2& rec, uint16_t word16, uint16_t word18);

// A fixed-width name field: the bytes up to the first zero byte. Writing zero-fills the
// field; a name longer than the field throws OutputError, named by label() (called only
// then, e.g. "name of group 3").
ByteString ReadNameField(ByteReader& in, size_t width);
template <typename Label>
void WriteNameField(ByteWriter& out, ByteView name, size_t width, Label&& label) {
  if (name.size() > width)
    throw OutputError(label() + " has " + std::to_string(name.size()) + " bytes, more than its " +
                      std::to_string(width) + "-byte field");
  out.Bytes(name);
  out.Fill(0, width - name.size());
}

// The records of a DOS file in the order a reader meets them, for the document reader,
// which stores them, and for a conversion that handles each as it comes and keeps none.
// Indexes count from 0 within each list. A record object may be reused for the next.
enum class DosList { Sen, Enko, Ten, Moji };
class DosRecordVisitor {
 public:
  virtual ~DosRecordVisitor() = default;
  virtual void ListStart(DosList, size_t /*count*/) {}
  // A whole list of lines, arcs or points as the bytes it was read from, kSen2Size,
  // kEnko2Size or kTen2Size bytes a record, for a visitor that looks at a byte or two of
  // each record or copies them whole. By default each record is read and handed to Sen,
  // Enko or Ten with its index.
  virtual void SenRecords(ByteView bytes);
  virtual void EnkoRecords(ByteView bytes);
  virtual void TenRecords(ByteView bytes);
  virtual void Sen(TSen2&, size_t /*index*/) {}
  virtual void Enko(TEnko2&, size_t /*index*/) {}
  virtual void Ten(TTen2&, size_t /*index*/) {}
  // A text record with its string already found in the text area that follows the records.
  virtual void Moji(TMoji2& rec, size_t index) = 0;
  // Each text record once more, in order, where the text area lies in the file: a writer
  // that keeps no list lays the strings out there. Called only when TextsAgain is set.
  virtual void AreaText(TMoji2&, size_t) {}
  bool TextsAgain = false;
};

// The document reader of both DOS formats: stores each record in its list.
template <typename Doc>
class DosRecordStore final : public DosRecordVisitor {
 public:
  explicit DosRecordStore(Doc& doc) : doc_(doc) {}
  void ListStart(DosList list, size_t count) override {
    switch (list) {  // the reader has checked that the file holds that many
      case DosList::Sen: doc_.SenList.reserve(count); break;
      case DosList::Enko: doc_.EnkoList.reserve(count); break;
      case DosList::Ten: doc_.TenList.reserve(count); break;
      case DosList::Moji: doc_.MojiList.reserve(count); break;
    }
  }
  void Sen(TSen2& rec, size_t) override { doc_.SenList.push_back(rec); }
  void Enko(TEnko2& rec, size_t) override { doc_.EnkoList.push_back(rec); }
  void Ten(TTen2& rec, size_t) override { doc_.TenList.push_back(rec); }
  void Moji(TMoji2& rec, size_t) override { doc_.MojiList.push_back(std::move(rec)); }

 private:
  Doc& doc_;
};

// What a DOS writer needs to know before the first record: the length of each list and
// the bytes of the text area as written.
struct DosListSizes {
  size_t Sen = 0, Enko = 0, Moji = 0, Ten = 0;
  int64_t TextArea = 0;
};
template <typename Doc>
DosListSizes DosListSizesOf(const Doc& doc, int64_t text_area) {
  return {doc.SenList.size(), doc.EnkoList.size(), doc.MojiList.size(), doc.TenList.size(), text_area};
}

// The length of a record list from its count in the header. A negative count, or one
// that the rest of the file could not hold at record_size bytes a record, throws
// InputError; what names the records ("line").
size_t ListSize(ByteReader& in, int32_t count, size_t record_size, const char* what);
// The header's count of a list of that many records; OutputError when the count cannot
// hold it.
int32_t CountCell(size_t size, const char* what);

// The string of the text record at index that starts at pos of a text area: up to the
// next zero byte, or to the end of the area when none follows. A position outside the
// area gives the empty text. Throws InputError for a string longer than a DOS text can
// hold (255 bytes once the temporary-folder marker is dropped): the DOS program never
// wrote one. The string is a view into area.
ByteView TextAt(ByteView area, int64_t pos, size_t index);

// One string as it is written (see TextsForOutput); index names the record in a failure.
// TextAt admits no string that would be too long here, so this fails only for texts that
// were not read from a file.
ByteString OutputText(ByteView text, size_t index);
// The same without a copy of its own: text itself, or, when the marker goes, the string
// built in scratch.
ByteView OutputText(ByteView text, size_t index, ByteString& scratch);

// The strings of the text records as they are written: an image reference into the
// temporary folder (kTempImageMarker followed by the name) loses the folder part, and no
// string may exceed the 255 bytes a DOS text can hold (OutputError).
std::vector<ByteString> TextsForOutput(const std::vector<TMoji2>& texts);
// Bytes the text area needs for these strings, each with its zero byte.
int64_t TextAreaSize(const std::vector<ByteString>& texts);

// Where a body keeps its points: the drawing after the text area, the symbol between the
// arcs and the text records. Lines and arcs open both, and the text area always follows
// the text records, whose strings are in it.
enum class DosListOrder { PointsAfterTexts, PointsBeforeTexts };

// The lists of a body as its header counts them.
struct DosBodyLists {
  DosListOrder Order = DosListOrder::PointsAfterTexts;
  int32_t SenCount = 0, EnkoCount = 0, TenCount = 0, MojiCount = 0;
  int64_t TextAreaBytes = 0;  // none when not positive
};

// Reads the record lists and the text area of a body and hands each record to v. The
// area is found first (the records' room was checked with their count), so each text
// record comes with its string. The formats read the two words at bytes 16 to 19 of a
// text record differently: locate(rec, word16, word18) sets rec.TextAddress as the format
// keeps it and returns where the string starts in the area.
template <typename Locate>
void VisitDosLists(ByteReader& in, const DosBodyLists& lists, Locate&& locate,
                   DosRecordVisitor& v) {
  // ListSize has found room for the records, so reading them cannot fail: one read takes
  // the whole list.
  size_t n = ListSize(in, lists.SenCount, kSen2Size, "line");
  v.ListStart(DosList::Sen, n);
  v.SenRecords(in.ReadBytes(n * kSen2Size));
  n = ListSize(in, lists.EnkoCount, kEnko2Size, "arc");
  v.ListStart(DosList::Enko, n);
  v.EnkoRecords(in.ReadBytes(n * kEnko2Size));
  auto points = [&] {
    size_t count = ListSize(in, lists.TenCount, kTen2Size, "point");
    v.ListStart(DosList::Ten, count);
    v.TenRecords(in.ReadBytes(count * kTen2Size));
  };
  if (lists.Order == DosListOrder::PointsBeforeTexts) points();

  n = ListSize(in, lists.MojiCount, kMoji2Size, "text");
  v.ListStart(DosList::Moji, n);
  const ByteReader records = in;
  in.Skip(n * kMoji2Size);
  ByteView area;
  if (lists.TextAreaBytes > 0) area = in.ReadBytes(static_cast<size_t>(lists.TextAreaBytes));
  auto each_text = [&](auto&& visit) {
    ByteReader at = records;
    TMoji2 rec;
    for (size_t i = 0; i < n; ++i) {
      uint16_t word16, word18;
      ReadMoji2(at, rec, word16, word18);
      int64_t pos = locate(rec, word16, word18);
      rec.Text.clear();  // assigned, not replaced: a record object reused keeps its capacity
      if (lists.TextAreaBytes > 0) rec.Text.assign(TextAt(area, pos, i));
      visit(rec, i);
    }
  };
  each_text([&](TMoji2& rec, size_t i) { v.Moji(rec, i); });
  if (v.TextsAgain) each_text([&](TMoji2& rec, size_t i) { v.AreaText(rec, i); });

  if (lists.Order == DosListOrder::PointsAfterTexts) points();
}

}  // namespace kelvoran
