/*
 * Turns the outcomes of batch items into the lines of the text and JSON reports and adds up the
 * figures for the two summaries. A line builder takes a planned item with its outcome and includes
 * the layer map only when the outcome is marked as mapped. The summary builders read a
 * BatchTotals, whose not-started count, seconds, exit status and stop reason the caller must set
 * first, as Add does not touch them. Text is returned without a closing line feed and nothing is
 * written here; no state is kept between calls apart from the totals.
 */
#include "cli/item_report.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "cli/display_text.h"
#include "cli/printable_path.h"
#include "util/display_path.h"

namespace kelvoran::cli {

namespace {

using Json = nlohmann::ordered_json;

// A name part of the text map: nothing for a name the drawing leaves empty.
std::string NamePart(const std::string& name) { return name.empty() ? std::string() : " " + QuotedName(name); }

// A path as the report gives it: the text itself when it is UTF-8; otherwise its display
// form (DisplayPath: each Shift-JIS name decoded) and, beside it, every byte in base64.
void PutPath(Json& object, const char* key, const std::string& path) {
  // With the key "source", a path that is not UTF-8 gives both "source" and "source_bytes"; only
  // the second is sure to name the file exactly.
  if (IsValidUtf8(path)) {
    object[key] = path;
    return;
  }
  object[key] = DisplayPath(path);
  object[std::string(key) + "_bytes"] = Base64(path);
}

// A drawing's name decoded for reading; its bytes as well when the text would not give
// them back.
Json NameObject(int old_number, int new_number, const std::string& bytes) {
  // Exact is also false when every byte decoded but the text encodes to other bytes, so
  // "name_bytes" can stand beside a name without any U+FFFD.
  DecodedName name = DecodeCp932(bytes);
  Json object = {{"old", old_number}, {"new", new_number}, {"name", name.Text}};
  if (!name.Exact) object["name_bytes"] = Base64(bytes);
  return object;
}

// Layers lie in one flat table of 16 per group: layer 5 of group 2 is slot 2 * 16 + 5 = 37. A
// negative NewIndex leaves the group or layer out. With no group left the result is an empty
// array, which JsonLine keeps apart from null, meaning no map.
Json MapJson(const LayerPacker& p, const TableNames& names) {
  Json groups = Json::array();
  for (int g = 0; g < 16; ++g) {
    if (p.GroupUsage[g].NewIndex < 0) continue;
    Json group = NameObject(g, p.GroupUsage[g].NewIndex, names.Groups[g]);
    Json layers = Json::array();
    for (int l = 0; l < 16; ++l) {
      int n = p.LayerUsage[g * 16 + l].NewIndex;
      // The new index is flat too, so 19 is reported as layer 3.
      if (n >= 0) layers.push_back(NameObject(l, n % 16, names.Layers[g * 16 + l]));
    }
    group["layers"] = std::move(layers);
    groups.push_back(std::move(group));
  }
  return groups;
}

// Keeps microseconds: 1.23456789 becomes 1.234568.
double Rounded(double seconds) { return std::round(seconds * 1e6) / 1e6; }

std::string Dump(const Json& object) {
  // The indent of -1 keeps the object on one line, as a report of one object per line needs. The
  // replace handler matters because a reason is stored as it came: by default dump throws on
  // invalid UTF-8.
  return object.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace

void BatchTotals::Add(const ItemOutcome& o) { Add(o.Result, o.SourceBytes, o.OutputBytes); }

// The sizes are added whatever the result, so failed and refused items count in them as well.
void BatchTotals::Add(ItemResult result, uint64_t source_bytes, uint64_t output_bytes) {
  switch (result) {
    case ItemResult::Converted: ++Converted; break;
    case ItemResult::Planned: ++Planned; break;
    case ItemResult::Skipped: ++Skipped; break;
    case ItemResult::Failed: ++Failed; break;
    case ItemResult::Refused: ++Refused; break;
  }
  SourceBytes += source_bytes;
  OutputBytes += output_bytes;
}

// Each group begins with its own line feed, so the map can be appended straight to the "planned"
// line, and one item may then span several lines.
std::string PackingMapText(const LayerPacker& p, const TableNames& names) {
  std::string text;
  for (int g = 0; g < 16; ++g) {
    if (p.GroupUsage[g].NewIndex < 0) continue;
    text += "\n  group " + std::to_string(g) + NamePart(names.Groups[g]) + " -> " +
            std::to_string(p.GroupUsage[g].NewIndex) + ":";
    const char* sep = " ";
    for (int l = 0; l < 16; ++l) {
      int n = p.LayerUsage[g * 16 + l].NewIndex;
      if (n < 0) continue;
      // The std::string is needed here: sep and a bare literal are both pointers and cannot be
      // added.
      text += sep + std::string("layer ") + std::to_string(l) + NamePart(names.Layers[g * 16 + l]) +
              " -> " + std::to_string(n % 16);
      sep = ", ";
    }
  }
  return text.empty() ? "\n  no entities: nothing moves" : text;
}

std::string TextLine(const PlannedItem& item, const ItemOutcome& o) {
  const std::string src = PrintablePath(item.Source);
  switch (o.Result) {
    case ItemResult::Converted: return "converted " + src + " -> " + PrintablePath(item.Output);
    case ItemResult::Planned:
      // A planned outcome must carry a Format, which is read here without a check. The map may be
      // absent, as when Report rebuilds an outcome from the summary figures.
      return "planned " + src + " (" + o.Format->Name + ")" + (o.Mapped ? PackingMapText(o.Packer, o.Names) : "");
    case ItemResult::Skipped: return "skipped " + src + ": " + PrintablePath(o.Reason);
    case ItemResult::Refused: return "failed " + src + ": refused, " + PrintablePath(o.Reason);
    case ItemResult::Failed: break;
  }
  return "failed " + src + ": " + PrintablePath(o.Reason);
}

std::string TextSummary(const BatchTotals& t, bool dry_run) {
  // Refused items count as failed, matching the "failed" that TextLine puts before them: 2 failed
  // and 1 refused read "3 failed".
  return std::to_string(dry_run ? t.Planned : t.Converted) + (dry_run ? " planned, " : " converted, ") +
         std::to_string(t.Skipped) + " skipped, " + std::to_string(t.Failed + t.Refused) + " failed";
}

std::string JsonLine(const PlannedItem& item, const ItemOutcome& o, double seconds) {
  Json line = {{"type", "file"}};
  PutPath(line, "source", item.Source);
  // Only a drawing has an output; a name that is none, or that could not even be listed, has not.
  if (o.Result == ItemResult::Skipped || !o.Format || item.Output.empty()) line["output"] = nullptr;
  else PutPath(line, "output", item.Output);
  line["format"] = o.Format ? Json(o.Format->Name) : Json(nullptr);
  line["version"] = o.Version != 0 ? Json(o.Version) : Json(nullptr);
  line["result"] = ItemResultName(o.Result);
  // CauseName returns null for None, and a JSON string cannot be built from a null pointer, so
  // None is tested first.
  line["cause"] = o.Why == Cause::None ? Json(nullptr) : Json(CauseName(o.Why));
  line["reason"] = o.Reason.empty() ? Json(nullptr) : Json(o.Reason);
  line["map"] = o.Mapped ? MapJson(o.Packer, o.Names) : Json(nullptr);
  line["source_size"] = o.SourceBytes;
  line["output_size"] = o.OutputBytes;
  line["seconds"] = Rounded(seconds);
  return Dump(line);
}

std::string JsonSummary(const BatchTotals& t) {
  // "files" includes those never started: 5 converted, 1 failed and 4 not started give 10. Unlike
  // the text summary, failed and refused stay separate.
  Json line = {{"type", "summary"},
               {"files", t.Converted + t.Planned + t.Skipped + t.Failed + t.Refused + t.NotStarted},
               {"converted", t.Converted},
               {"planned", t.Planned},
               {"skipped", t.Skipped},
               {"failed", t.Failed},
               {"refused", t.Refused},
               {"not_started", t.NotStarted},
               {"source_size", t.SourceBytes},
               {"output_size", t.OutputBytes},
               {"seconds", Rounded(t.Seconds)},
               {"exit_status", t.ExitStatus},
               {"stopped", t.Stopped.empty() ? Json(nullptr) : Json(t.Stopped)}};
  return Dump(line);
}

const char* CauseName(Cause cause) {
  switch (cause) {
    case Cause::None: return nullptr;
    case Cause::NotADrawing: return "not-a-drawing";
    case Cause::WrongSignature: return "wrong-signature";
    case Cause::NotListed: return "not-listed";
    case Cause::NamedTwice: return "named-twice";
    case Cause::NotRegularFile: return "not-a-regular-file";
    case Cause::CannotOpen: return "cannot-open";
    case Cause::CannotRead: return "cannot-read";
    case Cause::TooLarge: return "too-large";
    case Cause::NotReadable: return "not-readable";
    case Cause::OutputIsSource: return "output-is-source";
    case Cause::OutputIsOtherSource: return "output-is-other-source";
    case Cause::OutputTaken: return "output-taken";
    case Cause::BackupTaken: return "backup-taken";
    case Cause::OutputFolder: return "output-folder";
    case Cause::OutputIsFolder: return "output-is-folder";
    case Cause::CannotBackUp: return "cannot-back-up";
    case Cause::ImageFolder: return "image-folder";
    case Cause::BoundImage: return "bound-image";
    case Cause::CannotEncode: return "cannot-encode";
    case Cause::CannotWrite: return "cannot-write";
    case Cause::SourceChanged: return "source-changed";
    case Cause::HeldOpen: return "held-open";
    case Cause::Unexpected: return "unexpected";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // when a new cause has no name here.
  return "unexpected";
}

}  // namespace kelvoran::cli
