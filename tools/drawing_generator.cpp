/*
 * Makes synthetic drawings in four formats from an entity count and a seed. Each Build function
 * starts one Random, draws a LayerPlan from it, clears the document, then sets the header and
 * fills the lists. Every choice takes the next number from that one generator, so adding or moving
 * a draw changes what follows it. JWW and JWS share FillDrawing, while JWC and JWK share
 * FillDosLists, whose lines and arcs are converted from the JWW ones. SerializeGenerated turns a
 * document into bytes, and MakeDrawingOfSize repeats it with other entity counts to approach a
 * byte size.
 */
#include "tools/drawing_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/jww/header.h"

namespace kelvoran::gen {

namespace {

constexpr double kPi = 3.141592653589793;

// SplitMix64: small, fast and the same on every machine, so a seed names one drawing.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // The increment is odd, so the state passes through all 2^64 values before it repeats,
    // whatever the seed; zero is a valid seed too.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The result is 0 to n - 1. An n of 0 gives 0 without taking a number, so the sequence does not
  // advance.
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
  // The top 53 bits fill a double's precision exactly, giving 0 up to but not including 1.
  // Chance(0) is therefore never true and Chance(1) always is.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  bool Chance(double p) { return Unit() < p; }
  // Drawing coordinates in millimetres on a half-millimetre grid, as a plan drawn with
  // a snap would have them.
  double Coord(double extent = 60000) { return std::round(Range(0, extent) * 2) / 2; }

 private:
  uint64_t state_;
};

// Shift-JIS words of floor plans: living room, kitchen, bathroom, entrance, bedroom,
// corridor, closet, Japanese-style room, Western-style room, toilet, grid line, outer
// wall, stairs, storage, office.
const ByteString kWords[] = {
    "\x8B\x8F\x8E\xBA", "\x91\xE4\x8F\x8A", "\x97\x81\x8E\xBA", "\x8C\xBA\x8A\xD6",
    "\x90\x51\x8E\xBA", "\x98\x4C\x89\xBA", "\x89\x9F\x93\xFC", "\x98\x61\x8E\xBA",
    "\x97\x6D\x8E\xBA", "\x95\xD6\x8F\x8A", "\x92\xCA\x82\xE8\x90\x63", "\x8A\x4F\x95\xC7",
    "\x8A\x4B\x92\x69", "\x8E\xFB\x94\x5B", "\x8E\x96\x96\xB1\x8F\x8A",
};
// "floor plan", used in memos.
const ByteString kPlanWord = "\x95\xBD\x96\xCA\x90\x7D";
// A Gothic face name, the usual font of drawing texts.
const ByteString kFontName = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";

// Standard module lengths of Japanese building plans (multiples of 455 mm).
constexpr std::array<int, 6> kModules = {455, 910, 1365, 1820, 2730, 3640};

ByteString Word(Random& rng) { return kWords[rng.Below(std::size(kWords))]; }

ByteString RoomText(Random& rng) {
  ByteString text = Word(rng);
  if (rng.Chance(0.5)) text += " " + std::to_string(1 + rng.Below(30));
  return text;
}

// The (group, layer) pairs a drawing uses: a few groups out of sixteen, a few layers in
// each, never all from group 0, so the packing moves rows and rewrites references.
struct LayerPlan {
  std::vector<std::pair<int, int>> Slots;
  std::vector<int> Groups;

  explicit LayerPlan(Random& rng) {
    std::array<int, 16> order;
    for (int g = 0; g < 16; ++g) order[g] = g;
    // Shuffles from the end; Below(g + 1) can pick g itself, so a group may keep its place.
    for (int g = 15; g > 0; --g) std::swap(order[g], order[rng.Below(g + 1)]);
    size_t n = 3 + rng.Below(4);
    Groups.assign(order.begin(), order.begin() + n);
    std::sort(Groups.begin(), Groups.end());
    // Group 0 can only be at the front after sorting. Its replacement may repeat a group already
    // chosen, which is why the list is sorted again and duplicates dropped: 0, 4, 9 with a draw of
    // 4 becomes 4, 9. At least two groups remain, as three or more were taken.
    if (Groups.front() == 0) Groups.front() = 1 + static_cast<int>(rng.Below(15));
    std::sort(Groups.begin(), Groups.end());
    Groups.erase(std::unique(Groups.begin(), Groups.end()), Groups.end());
    for (int g : Groups) {
      size_t layers = 2 + rng.Below(6);
      // The same layer may be drawn twice for a group; it then holds two slots and is picked more
      // often.
      for (size_t k = 0; k < layers; ++k) Slots.push_back({g, static_cast<int>(rng.Below(16))});
    }
  }
  // Slots cannot be empty here: at least two groups have at least two slots each.
  std::pair<int, int> Pick(Random& rng) const { return Slots[rng.Below(Slots.size())]; }
  uint8_t PickByte(Random& rng) const {
    auto [g, l] = Pick(rng);
    return static_cast<uint8_t>(g * 16 + l);
  }
};

// Which kind the next entity is, by weight: lines dominate every real plan.
enum class Pick { Line, Arc, Point, Text, Dimension, Solid, Block };

// The bounds are cumulative percentages: 70 lines, 9 arcs, 3 points, 7 texts, 6 dimensions, 2
// solids and 3 block inserts. Without definitions to refer to, the last 3 become lines, so no
// insert points at a missing block.
Pick PickKind(Random& rng, bool blocks_available) {
  size_t r = rng.Below(100);
  if (r < 70) return Pick::Line;
  if (r < 79) return Pick::Arc;
  if (r < 82) return Pick::Point;
  if (r < 89) return Pick::Text;
  if (r < 95) return Pick::Dimension;
  if (r < 97) return Pick::Solid;
  return blocks_available ? Pick::Block : Pick::Line;
}

// ---- JWW and JWS drawings ----

TEntBase Base(Random& rng, const LayerPlan& plan) {
  TEntBase b;
  auto [g, l] = plan.Pick(rng);
  b.LayerGroup = static_cast<uint16_t>(g);
  b.Layer = static_cast<uint16_t>(l);
  b.PenStyle = rng.Chance(0.8) ? 1 : static_cast<uint8_t>(2 + rng.Below(8));
  b.PenColor = static_cast<uint16_t>(1 + rng.Below(9));
  return b;
}

TEntSen MakeLine(Random& rng, const LayerPlan& plan) {
  TEntSen r;
  r.Base = Base(rng, plan);
  r.StartX = rng.Coord();
  r.StartY = rng.Coord();
  // One to four modules, so from 455 to 14560 mm. Only the start is kept within the coordinate
  // extent; the end may lie beyond it.
  double length = kModules[rng.Below(kModules.size())] * static_cast<double>(1 + rng.Below(4));
  if (rng.Chance(0.8)) {  // walls and grid lines run along the axes
    bool horizontal = rng.Chance(0.5);
    r.EndX = r.StartX + (horizontal ? length : 0);
    r.EndY = r.StartY + (horizontal ? 0 : length);
  } else {
    double a = rng.Range(0, 2 * kPi);
    r.EndX = r.StartX + length * std::cos(a);
    r.EndY = r.StartY + length * std::sin(a);
  }
  return r;
}

TEntEnko MakeArc(Random& rng, const LayerPlan& plan) {
  TEntEnko r;
  r.Base = Base(rng, plan);
  r.CenterX = rng.Coord();
  r.CenterY = rng.Coord();
  r.Radius = kModules[rng.Below(kModules.size())];
  r.Flatness = 1;
  if (rng.Chance(0.3)) {
    r.ArcAngle = 2 * kPi;
    r.FullCircle = 1;
  } else {  // door swings: quarter arcs
    // The start is a multiple of a quarter turn, and ArcAngle is the sweep from there, not the end
    // angle.
    r.StartAngle = kPi / 2 * static_cast<double>(rng.Below(4));
    r.ArcAngle = kPi / 2;
  }
  return r;
}

TEntTen MakePoint(Random& rng, const LayerPlan& plan) {
  TEntTen r;
  r.Base = Base(rng, plan);
  r.Base.PenStyle = 1;
  r.X = rng.Coord();
  r.Y = rng.Coord();
  if (rng.Chance(0.1)) {  // a point that draws a symbol
    r.Base.PenStyle = 100;
    r.ExtCode = static_cast<uint32_t>(1 + rng.Below(20));
    r.ExtAngle = rng.Chance(0.5) ? 0 : kPi / 2;
    r.ExtScale = 1;
  }
  return r;
}

TEntMoji MakeText(Random& rng, const LayerPlan& plan, ByteString text, double x, double y) {
  TEntMoji r;
  r.Base = Base(rng, plan);
  r.Base.PenStyle = 1;
  r.TextKind = static_cast<uint32_t>(1 + rng.Below(5));
  // Kinds 1 to 5 give sizes 2.5 to 4.5, so kind 3 is 3.5 wide and high.
  r.SizeX = r.SizeY = 2.0 + 0.5 * r.TextKind;
  r.StartX = x, r.StartY = y;
  // The width counts bytes, so a double-byte character takes two steps: two such characters at
  // size 3.5 span 14. This must come before text is moved from below, or its length would be lost.
  r.EndX = x + r.SizeX * static_cast<double>(text.size()), r.EndY = y;
  r.FontName = kFontName;
  r.Text = std::move(text);
  return r;
}

TEntSunpo MakeDimension(Random& rng, const LayerPlan& plan) {
  TEntSunpo r;
  r.Base = Base(rng, plan);
  r.Base.PenStyle = 1;
  double x = rng.Coord(), y = rng.Coord();
  int length = kModules[rng.Below(kModules.size())] * static_cast<int>(1 + rng.Below(4));
  r.Line.Base = r.Base;
  r.Line.StartX = x, r.Line.StartY = y, r.Line.EndX = x + length, r.Line.EndY = y;
  // The label is the length itself, so the text agrees with the measured line; it starts at the
  // middle of the line and 1 mm above it.
  r.Label = MakeText(rng, plan, std::to_string(length), x + length / 2.0, y + 1);
  // MakeText drew a layer and pen of its own; this puts the label back on the dimension's layer,
  // like its lines and points.
  r.Label.Base = r.Base;
  r.SubRecordFlag = 1;
  r.SubLine1 = r.Line, r.SubLine2 = r.Line;
  // Both sub-lines begin as copies of the measured line. Giving start and end the same X makes
  // each vertical at one end of it, running 600 mm down from y.
  r.SubLine1.StartX = r.SubLine1.EndX = x;
  r.SubLine2.StartX = r.SubLine2.EndX = x + length;
  r.SubLine1.EndY = r.SubLine2.EndY = y - 600;
  for (TEntTen* p : {&r.SubPoint1, &r.SubPoint2, &r.SubPoint3, &r.SubPoint4}) p->Base = r.Base;
  r.SubPoint1.X = r.SubPoint3.X = x;
  r.SubPoint2.X = r.SubPoint4.X = x + length;
  r.SubPoint1.Y = r.SubPoint2.Y = r.SubPoint3.Y = r.SubPoint4.Y = y;
  return r;
}

TEntSolid MakeSolid(Random& rng, const LayerPlan& plan) {
  TEntSolid r;
  r.Base = Base(rng, plan);
  double x = rng.Coord(), y = rng.Coord(), w = rng.Range(100, 900), h = rng.Range(100, 900);
  r.X1 = x, r.Y1 = y, r.X2 = x + w, r.Y2 = y, r.X3 = x + w, r.Y3 = y + h, r.X4 = x, r.Y4 = y + h;
  if (rng.Chance(0.3)) {
    // Base gives pen colours 1 to 9, so among the solids 10 appears only together with a drawn
    // 24-bit Color.
    r.Base.PenColor = 10;
    r.Color = static_cast<uint32_t>(rng.Below(0x1000000));
  }
  return r;
}

TEntBlock MakeInsert(Random& rng, const LayerPlan& plan, size_t block_defs) {
  TEntBlock r;
  r.Base = Base(rng, plan);
  r.X = rng.Coord(), r.Y = rng.Coord();
  r.ScaleX = r.ScaleY = 1;
  r.Angle = kPi / 2 * static_cast<double>(rng.Below(4));
  // Block numbers start at 1, as FillDrawing assigns them. block_defs must be above 0, since
  // Below(0) would still yield block 1; PickKind sees to that.
  r.BlockNumber = static_cast<uint32_t>(1 + rng.Below(block_defs));
  return r;
}

void FillEntities(TEntityLists& lists, size_t n, Random& rng, const LayerPlan& plan,
                  size_t block_defs) {
  for (size_t i = 0; i < n; ++i) {
    switch (PickKind(rng, block_defs > 0)) {
      case Pick::Line: AppendEntity(lists, MakeLine(rng, plan)); break;
      case Pick::Arc: AppendEntity(lists, MakeArc(rng, plan)); break;
      case Pick::Point: AppendEntity(lists, MakePoint(rng, plan)); break;
      case Pick::Text:
        AppendEntity(lists, MakeText(rng, plan, RoomText(rng), rng.Coord(), rng.Coord()));
        break;
      case Pick::Dimension: AppendEntity(lists, MakeDimension(rng, plan)); break;
      case Pick::Solid: AppendEntity(lists, MakeSolid(rng, plan)); break;
      case Pick::Block: AppendEntity(lists, MakeInsert(rng, plan, block_defs)); break;
    }
  }
}

// Block definitions (fittings, furniture, doors): a few dozen entities each, about one
// definition per 1500 top-level entities.
void FillDrawing(TDrawing& d, size_t entities, Random& rng, const LayerPlan& plan) {
  // 2000 entities give 2 definitions and 1499 give 1; an empty drawing has none, which keeps the
  // size measured for it free of them.
  size_t defs = entities == 0 ? 0 : 1 + entities / 1500;
  for (size_t i = 0; i < defs; ++i) {
    TEntBlockDef def;
    def.Base = Base(rng, plan);
    def.Base.PenStyle = 1;
    def.BlockNumber = static_cast<uint32_t>(i + 1);
    def.Referenced = 1;
    def.Stamp = static_cast<int32_t>(i + 1);
    def.Name = Word(rng) + "-" + std::to_string(i + 1);
    size_t n = 4 + rng.Below(24);
    for (size_t k = 0; k < n; ++k) {
      // The second chance applies to the quarter left over: 75% lines, 17.5% arcs and 7.5% texts.
      // No inserts are made here, so definitions cannot contain one another.
      if (rng.Chance(0.75)) {
        AppendEntity(def.Entities, MakeLine(rng, plan));
      } else if (rng.Chance(0.7)) {
        AppendEntity(def.Entities, MakeArc(rng, plan));
      } else {
        AppendEntity(def.Entities, MakeText(rng, plan, RoomText(rng), 0, 0));
      }
    }
    d.BlockDefs.push_back(std::move(def));
  }
  FillEntities(d.Entities, entities, rng, plan, defs);
}

// ---- JWC and JWK drawings ----

template <size_t N>
void PutFloats(std::array<uint8_t, N>& bytes, std::initializer_list<float> values) {
  // Values are packed from byte 0 with no bounds check, so the array needs at least 4 bytes for
  // each value.
  size_t at = 0;
  for (float v : values) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
    at += sizeof v;
  }
}

uint32_t FloatBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

TSen2 DosLine(Random& rng, const LayerPlan& plan) {
  TEntSen l = MakeLine(rng, plan);
  TSen2 r;
  // Four floats fill bytes 0 to 15, which puts colour and style at 16 and 17. Grid coordinates up
  // to 60000 survive the narrowing exactly; the ends of slanted lines are rounded.
  PutFloats(r.Head, {static_cast<float>(l.StartX), static_cast<float>(l.StartY),
                     static_cast<float>(l.EndX), static_cast<float>(l.EndY)});
  r.Head[16] = static_cast<uint8_t>(l.Base.PenColor);
  r.Head[17] = l.Base.PenStyle;
  // The group goes in the high four bits and the layer in the low four: group 3, layer 5 gives 53.
  // Both stay below 16, so the byte cannot overflow.
  r.LayerByte = static_cast<uint8_t>(l.Base.LayerGroup * 16 + l.Base.Layer);
  return r;
}

TEnko2 DosArc(Random& rng, const LayerPlan& plan) {
  TEntEnko a = MakeArc(rng, plan);
  TEnko2 r;
  // The Raw fields are integers that hold a float's bit pattern; a plain conversion would store a
  // different value.
  r.Raw1 = FloatBits(static_cast<float>(a.CenterX));
  r.Raw2 = FloatBits(static_cast<float>(a.CenterY));
  r.Raw3 = FloatBits(static_cast<float>(a.Radius));
  r.Ratio = 1.0f;
  r.Fixed1 = static_cast<float>(a.StartAngle);
  r.Fixed2 = static_cast<float>(a.ArcAngle);
  r.Attr1 = static_cast<uint8_t>(a.Base.PenColor);
  r.Attr2 = a.Base.PenStyle;
  r.LayerByte = static_cast<uint8_t>(a.Base.LayerGroup * 16 + a.Base.Layer);
  return r;
}

TTen2 DosPoint(Random& rng, const LayerPlan& plan) {
  TTen2 r;
  PutFloats(r.Head, {static_cast<float>(rng.Coord()), static_cast<float>(rng.Coord())});
  r.LayerByte = plan.PickByte(rng);
  return r;
}

TMoji2 DosText(Random& rng, const LayerPlan& plan) {
  TMoji2 r;
  r.Raw1 = FloatBits(static_cast<float>(rng.Coord()));
  r.Raw2 = FloatBits(static_cast<float>(rng.Coord()));
  r.Raw3 = FloatBits(3.5f);
  r.Attr1 = static_cast<uint8_t>(1 + rng.Below(9));
  r.LayerByte = plan.PickByte(rng);
  r.Text = rng.Chance(0.3) ? std::to_string(kModules[rng.Below(kModules.size())]) : RoomText(rng);
  return r;
}

// The DOS drawing addresses its whole text area within one 64 KB segment.
constexpr size_t kJwcTextAreaBudget = 60000;

template <typename Doc>
void FillDosLists(Doc& doc, size_t entities, Random& rng, const LayerPlan& plan,
                  size_t text_budget) {
  size_t text_bytes = 0;
  for (size_t i = 0; i < entities; ++i) {
    size_t r = rng.Below(100);
    if (r < 75) {
      doc.SenList.push_back(DosLine(rng, plan));
    } else if (r < 87) {
      doc.EnkoList.push_back(DosArc(rng, plan));
    } else if (r < 92) {
      doc.TenList.push_back(DosPoint(rng, plan));
    } else {
      TMoji2 text = DosText(rng, plan);
      // A text that does not fit becomes a line, so the entity count still holds. With 59998 bytes
      // used and a budget of 60000, a 3-byte text counts as 4 and is replaced, while a later,
      // shorter one may still fit.
      if (text_bytes + text.Text.size() + 1 > text_budget) {
        doc.SenList.push_back(DosLine(rng, plan));
        continue;
      }
      text_bytes += text.Text.size() + 1;
      doc.MojiList.push_back(std::move(text));
    }
  }
}

ByteString SignatureBytes(const std::array<uint8_t, 20>& signature) {
  return ByteString(reinterpret_cast<const char*>(signature.data()), signature.size());
}

// The remainder keeps the number to four digits at most, so seeds 5 and 10005 share a memo.
ByteString Memo(uint64_t seed) { return kPlanWord + " No." + std::to_string(seed % 10000); }

}  // namespace

void BuildJwwDocument(size_t entities, uint64_t seed, int32_t version, TJwwDocument& doc) {
  Random rng(seed);
  LayerPlan plan(rng);
  ClearJwwDocument(doc);
  doc.Header.Magic = ByteString(jww::JwwSignature());
  doc.Header.Version = doc.Drawing.Version = version;
  doc.Header.Memo = Memo(seed);
  // Groups is sorted and never empty, so this is the highest group in use.
  doc.Header.WriteLayerGroup = plan.Groups.back();
  for (int g = 0; g < 16; ++g) {
    static constexpr double kScales[] = {1, 20, 50, 100, 200};
    doc.Drawing.LayerGroups[g] = {2, 0, kScales[rng.Below(std::size(kScales))], 0, ""};
  }
  for (TLayer& layer : doc.Drawing.Layers) layer = {2, 0, ""};
  // A group comes up once for each of its slots, so its last slot decides its name and write
  // layer, and the write layer is one the drawing uses.
  for (auto [g, l] : plan.Slots) {
    doc.Drawing.LayerGroups[g].Name = Word(rng);
    doc.Drawing.LayerGroups[g].WriteLayer = l;
    doc.Drawing.Layers[g * 16 + l].Name = Word(rng);
  }
  FillDrawing(doc.Drawing, entities, rng, plan);
}

void BuildJwsDocument(size_t entities, uint64_t seed, TJwsDocument& doc) {
  Random rng(seed);
  LayerPlan plan(rng);
  ClearJwsDocument(doc);
  doc.Header.Magic = ByteString(JwsSignature());
  doc.Header.Version = doc.Drawing.Version = 600;
  doc.Header.Real1 = doc.Header.Real2 = 1;
  for (TLayerGroup& group : doc.Drawing.LayerGroups) group.Scale = 50;
  FillDrawing(doc.Drawing, entities, rng, plan);
}

void BuildJwcDocument(size_t entities, uint64_t seed, TJwcDocument& doc) {
  Random rng(seed);
  LayerPlan plan(rng);
  ClearJwcDocument(doc);
  jwc::THeader& h = doc.Header;
  h.Signature = SignatureBytes(JwcSignature);
  h.FloatScales = false;  // byte 22 of a 20-byte signature cannot announce float scales
  h.Memo1 = Memo(seed);
  h.Memo2 = "rev " + std::to_string(1 + seed % 9);
  for (int g = 0; g < 16; ++g) doc.Groups[g] = {50, 1, 1, static_cast<uint8_t>(g * 16), ""};
  for (TLayer2& layer : doc.Layers) layer = {1, 1, ""};
  for (auto [g, l] : plan.Slots) {
    doc.Groups[g].Name = Word(rng);
    doc.Groups[g].WriteLayer = static_cast<uint8_t>(g * 16 + l);
    doc.Layers[g * 16 + l].Name = Word(rng);  // at most 6 bytes: fits the 8-byte field
  }
  // One slot for every 50 entities, at most 20: 49 entities give none, 500 give 10. These points
  // come on top of the entities FillDosLists adds.
  size_t slots = std::min<size_t>(entities / 50, 20);
  for (size_t i = 0; i < slots; ++i) {
    doc.TenSlots[i] = {FloatBits(static_cast<float>(rng.Coord())),
                       FloatBits(static_cast<float>(rng.Coord())), plan.PickByte(rng)};
  }
  h.SetTenSlotCount(static_cast<int32_t>(slots));
  h.SetCurrentLayer(plan.PickByte(rng));
  FillDosLists(doc, entities, rng, plan, kJwcTextAreaBudget);
}

void BuildJwkDocument(size_t entities, uint64_t seed, TJwkDocument& doc) {
  Random rng(seed);
  LayerPlan plan(rng);
  ClearJwkDocument(doc);
  doc.Header.Signature = SignatureBytes(JwkSignature);
  doc.Header.Memo1 = Memo(seed);
  // With SIZE_MAX as the budget, no text is turned into a line.
  FillDosLists(doc, entities, rng, plan, SIZE_MAX);
}

bool SerializeGenerated(DrawingFormat format, size_t entities, uint64_t seed,
                        int32_t jww_version, ByteString& out) {
  switch (format) {
    case DrawingFormat::Jww: {
      // The document goes on the heap, so its size does not weigh on the caller's stack.
      auto doc = std::make_unique<TJwwDocument>();
      BuildJwwDocument(entities, seed, jww_version, *doc);
      return SerializeJwwFile(*doc, jww_version, out);
    }
    case DrawingFormat::Jws: {
      auto doc = std::make_unique<TJwsDocument>();
      BuildJwsDocument(entities, seed, *doc);
      return SerializeJwsFile(*doc, doc->Header.Version, out);
    }
    case DrawingFormat::Jwc: {
      auto doc = std::make_unique<TJwcDocument>();
      BuildJwcDocument(entities, seed, *doc);
      return SerializeJwcFile(*doc, out);
    }
    case DrawingFormat::Jwk: {
      auto doc = std::make_unique<TJwkDocument>();
      BuildJwkDocument(entities, seed, *doc);
      return SerializeJwkFile(*doc, out);
    }
  }
  // Reached only when format holds a value outside the four named ones.
  return false;
}

bool MakeDrawingOfSize(DrawingFormat format, size_t target_bytes, uint64_t seed,
                       int32_t jww_version, ByteString& out) {
  ByteString empty;
  if (!SerializeGenerated(format, 0, seed, jww_version, empty)) return false;
  // A drawing cannot be smaller than the one with no entities, so a lower target gets that one and
  // may be exceeded.
  if (target_bytes <= empty.size()) {
    out = std::move(empty);
    return true;
  }
  const double wanted = static_cast<double>(target_bytes - empty.size());
  // A first guess, used to measure the bytes an entity takes for this format and seed.
  size_t n = 2000;
  for (int round = 0; round < 3; ++round) {
    if (!SerializeGenerated(format, n, seed, jww_version, out)) return false;
    double got = static_cast<double>(out.size() - empty.size());
    double error = std::fabs(static_cast<double>(out.size()) - static_cast<double>(target_bytes));
    // The first round is always rescaled, even when close. Later ones stop within 2% of the
    // target; the third is kept however far off it is.
    if (round > 0 && error <= 0.02 * static_cast<double>(target_bytes)) break;
    // Scales the count in proportion to the bytes above the empty size: if 2000 entities add
    // 200000 bytes and 1000000 are wanted, the next round uses 10000. The floor of 1 keeps a tiny
    // target from falling back to an empty drawing.
    n = std::max<size_t>(1, static_cast<size_t>(static_cast<double>(n) * wanted / got));
  }
  return true;
}

}  // namespace kelvoran::gen
