#include "formats/dos/dos_records.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "formats/dos/header_lines.h"
#include "formats/image_reference.h"

namespace kelvoran {

namespace {

constexpr size_t kMaxTextLength = 255;

std::string RecordName(const char* kind, size_t index) {
  return std::string(kind) + " record " + std::to_string(index + 1);
}

// A value as a failure reason shows it: the shortest text that reads back to it.
std::string ValueText(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-infinity" : "infinity";
  return FormatF32CellShortest(value);
}

std::string TextTooLong(size_t length, size_t index) {
  return "text of " + std::to_string(length) + " bytes at " + RecordName("text", index) +
         " is longer than a DOS text (at most " + std::to_string(kMaxTextLength) + " bytes)";
}

template <size_t N>
void ReadArray(ByteReader& in, std::array<uint8_t, N>& bytes) {
  ByteView b = in.ReadBytes(N);
  std::memcpy(bytes.data(), b.data(), N);
}

template <size_t N>
void WriteArray(ByteWriter& out, const std::array<uint8_t, N>& bytes) {
  out.Bytes(ByteView(reinterpret_cast<const char*>(bytes.data()), N));
}

// Reads each record of a list's bytes in turn and hands it to visit with its index.
template <typename Rec, typename Read, typename Visit>
void EachRecord(ByteView bytes, Read&& read, Visit&& visit) {
  ByteReader in(bytes);
  Rec rec;
  for (size_t i = 0; !in.AtEnd(); ++i) {
    read(in, rec);
    visit(rec, i);
  }
}

// Stores v little-endian at p; gives the place after it.
template <typename T>
char* PutLittle(char* p, T v) {
  StoreLittleEndian(p, v);
  return p + sizeof v;
}

}  // namespace

double RoundHalfEven(double value) {
  double floor = std::floor(value);
  double fraction = value - floor;  // exact for every finite double
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

float RatioFromFile(uint16_t value) { return static_cast<float>(value) / 10000.0f; }

std::optional<uint16_t> RatioToFile(float ratio) {
  // The product is exact in double; rounding it to single precision first is the step
  // the DOS data went through.
  float scaled = static_cast<float>(static_cast<double>(ratio) * 10000.0);
  double r = RoundHalfEven(scaled);
  if (!(r >= 0.0 && r <= 65535.0)) return std::nullopt;
  return static_cast<uint16_t>(r);
}

float FixedFromFile(int32_t value) { return static_cast<float>(value) / 65536.0f; }

std::optional<int32_t> FixedToFile(float fixed) {
  double r = RoundHalfEven(static_cast<double>(fixed) * 65536.0);  // the product is exact
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
  return static_cast<int32_t>(r);
}

void ReadSen2(ByteReader& in, TSen2& rec) {
  ReadArray(in, rec.Head);
  rec.LayerByte = in.U8();
  ReadArray(in, rec.Tail);
}

void WriteSen2(ByteWriter& out, const TSen2& rec) {
  WriteArray(out, rec.Head);
  out.U8(rec.LayerByte);
  WriteArray(out, rec.Tail);
}

void ReadEnko2(ByteReader& in, TEnko2& rec) {
  rec.Raw1 = in.U32();
  rec.Raw2 = in.U32();
  rec.Raw3 = in.U32();
  rec.Ratio = RatioFromFile(in.U16());
  rec.Fixed1 = FixedFromFile(in.I32());
  rec.Fixed2 = FixedFromFile(in.I32());
  rec.Fixed3 = FixedFromFile(in.I32());
  rec.Attr1 = in.U8();
  rec.Attr2 = in.U8();
  rec.LayerByte = in.U8();
  rec.Attr4 = in.U8();
  rec.Attr5 = in.U8();
  rec.Attr6 = in.U8();
}

void WriteEnko2(ByteWriter& out, const TEnko2& rec, size_t index) {
  std::optional<uint16_t> ratio = RatioToFile(rec.Ratio);
  if (!ratio)
    throw OutputError("flattening ratio " + ValueText(rec.Ratio) + " of " + RecordName("arc", index) +
                      " is outside 0 to 6.5535, the range of its 16-bit field");
  out.U32(rec.Raw1);
  out.U32(rec.Raw2);
  out.U32(rec.Raw3);
  out.U16(*ratio);
  int field = 1;
  for (float value : {rec.Fixed1, rec.Fixed2, rec.Fixed3}) {
    std::optional<int32_t> fixed = FixedToFile(value);
    if (!fixed)
      throw OutputError("fixed-point value " + std::to_string(field) + " (" + ValueText(value) +
                        ") of " + RecordName("arc", index) +
                        " is outside -32768 to just under 32768, the range of its 16.16 field");
    out.I32(*fixed);
    ++field;
  }
  out.U8(rec.Attr1);
  out.U8(rec.Attr2);
  out.U8(rec.LayerByte);
  out.U8(rec.Attr4);
  out.U8(rec.Attr5);
  out.U8(rec.Attr6);
}

void ReadTen2(ByteReader& in, TTen2& rec) {
  ReadArray(in, rec.Head);
  rec.LayerByte = in.U8();
  ReadArray(in, rec.Tail);
}

void WriteTen2(ByteWriter& out, const TTen2& rec) {
  WriteArray(out, rec.Head);
  out.U8(rec.LayerByte);
  WriteArray(out, rec.Tail);
}

void ReadMoji2(ByteReader& in, TMoji2& rec, uint16_t& word16, uint16_t& word18) {
  rec.Raw1 = in.U32();
  rec.Raw2 = in.U32();
  rec.Raw3 = in.U32();
  rec.Raw4 = in.U32();
  word16 = in.U16();
  word18 = in.U16();
  rec.Attr1 = in.U8();
  rec.LayerByte = in.U8();
  rec.Attr3 = in.U8();
  rec.Attr4 = in.U8();
}

void WriteMoji2(ByteWriter& out, const TMoji2& rec, uint16_t word16, uint16_t word18) {
  // Every text record is written field by field, its string address having moved; the
  // fields are gathered first and handed to the writer at once.
  std::array<char, kMoji2Size> block;
  char* p = block.data();
  for (uint32_t raw : {rec.Raw1, rec.Raw2, rec.Raw3, rec.Raw4}) p = PutLittle(p, raw);
  p = PutLittle(p, word16);
  p = PutLittle(p, word18);
  for (uint8_t attr : {rec.Attr1, rec.LayerByte, rec.Attr3, rec.Attr4}) p = PutLittle(p, attr);
  out.Bytes(ByteView(block.data(), block.size()));
}

void DosRecordVisitor::SenRecords(ByteView bytes) {
  EachRecord<TSen2>(bytes, ReadSen2, [this](TSen2& rec, size_t i) { Sen(rec, i); });
}

void DosRecordVisitor::EnkoRecords(ByteView bytes) {
  EachRecord<TEnko2>(bytes, ReadEnko2, [this](TEnko2& rec, size_t i) { Enko(rec, i); });
}

void DosRecordVisitor::TenRecords(ByteView bytes) {
  EachRecord<TTen2>(bytes, ReadTen2, [this](TTen2& rec, size_t i) { Ten(rec, i); });
}

ByteString ReadNameField(ByteReader& in, size_t width) {
  ByteView field = in.ReadBytes(width);
  return ByteString(field.substr(0, field.find('\0')));
}

size_t ListSize(ByteReader& in, int32_t count, size_t record_size, const char* what) {
  if (count < 0)
    throw InputError("negative " + std::string(what) + " count " + std::to_string(count) +
                     " in the header");
  in.RequireRoomFor(static_cast<uint64_t>(count), record_size, what);
  return static_cast<size_t>(count);
}

int32_t CountCell(size_t size, const char* what) {
  if (size > static_cast<size_t>(INT32_MAX))
    throw OutputError(std::to_string(size) + " " + what +
                      " records are more than the header's count can hold");
  return static_cast<int32_t>(size);
}

ByteView TextAt(ByteView area, int64_t pos, size_t index) {
  if (pos < 0 || static_cast<uint64_t>(pos) >= area.size()) return {};
  // No string the writer can store runs longer than this, so the zero byte is looked for
  // no further: every record may point at the same place, and a long unterminated run
  // copied once per record would multiply the file in memory.
  constexpr size_t kLongestStoredText =
      kMaxTextLength + kTempImageMarker.size() - kImagePrefix.size();
  ByteView rest = area.substr(static_cast<size_t>(pos));
  ByteView text = rest.substr(0, kLongestStoredText + 1);
  text = text.substr(0, text.find('\0'));
  bool stored_marker = text.starts_with(kTempImageMarker) && text.size() <= kLongestStoredText;
  if (text.size() > kMaxTextLength && !stored_marker) {
    // The read ends here, so the whole string is measured, once, for the reason.
    throw InputError(TextTooLong(rest.substr(0, rest.find('\0')).size(), index));
  }
  return text;
}

ByteView OutputText(ByteView text, size_t index, ByteString& scratch) {
  ByteView out = text;
  if (text.starts_with(kTempImageMarker)) {
    scratch.assign(kImagePrefix);
    scratch.append(text.substr(kTempImageMarker.size()));
    out = scratch;
  }
  if (out.size() > kMaxTextLength) throw OutputError(TextTooLong(out.size(), index));
  return out;
}

ByteString OutputText(ByteView text, size_t index) {
  ByteString scratch;
  return ByteString(OutputText(text, index, scratch));
}

std::vector<ByteString> TextsForOutput(const std::vector<TMoji2>& texts) {
  std::vector<ByteString> out;
  out.reserve(texts.size());
  for (const TMoji2& rec : texts) out.push_back(OutputText(rec.Text, out.size()));
  return out;
}

int64_t TextAreaSize(const std::vector<ByteString>& texts) {
  int64_t size = 0;
  for (const ByteString& t : texts) size += static_cast<int64_t>(t.size()) + 1;
  return size;
}

}  // namespace kelvoran
