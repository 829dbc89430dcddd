// Writes generated drawings for the speed and memory measurements (scripts/bench.sh):
//   make-large-drawing FORMAT SIZE OUTPUT_FILE [SEED]
//       one drawing of about SIZE bytes; FORMAT is jww, jws, jwc or jwk; SIZE is a byte
//       count with an optional K (1000) or M (1000000) suffix, e.g. 1M, 10M, 100M
//   make-large-drawing --typical COUNT OUTPUT_FOLDER [SEED]
//       COUNT everyday drawings of 20 to 200 KB (sizes spread evenly on a log scale),
//       mixed formats: 60% JWW (versions 420, 600, 700), 10% JWS, 20% JWC, 10% JWK
// The same arguments always give the same bytes.

#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/drawing_generator.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

constexpr int32_t kLargeJwwVersion = 700;

// A format by its extension without the dot, in any case ("jww").
std::optional<DrawingFormat> ParseFormat(const std::string& name) {
  const FormatRow* row = FormatForFileName("." + name);
  if (!row) return std::nullopt;
  return row->Id;
}

std::optional<size_t> ParseSize(const std::string& text) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !(v > 0)) return std::nullopt;
  std::string unit = end;
  if (unit == "K" || unit == "k") v *= 1e3;
  else if (unit == "M" || unit == "m") v *= 1e6;
  else if (!unit.empty()) return std::nullopt;
  return static_cast<size_t>(v);
}

// The extension a generated file is named with: the format's, in lower case.
std::string Extension(DrawingFormat format) {
  std::string ext = FormatOf(format).Extension;
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

int MakeOne(DrawingFormat format, size_t size, const std::string& path, uint64_t seed) {
  ByteString bytes;
  if (!gen::MakeDrawingOfSize(format, size, seed, kLargeJwwVersion, bytes) ||
      !WriteWholeFile(path, bytes, SystemFileSystem())) {
    std::fprintf(stderr, "make-large-drawing: could not write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s %zu bytes\n", path.c_str(), bytes.size());
  return 0;
}

// The same SplitMix64 steps as the generator's, for the choices of the folder itself.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

int MakeTypical(size_t count, std::string folder, uint64_t seed) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (folder.back() != '/') folder += '/';
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    uint64_t file_seed = Mix(seed * 1000003u + i);
    uint64_t r = Mix(file_seed) % 100;
    DrawingFormat format = r < 60 ? DrawingFormat::Jww
                           : r < 70 ? DrawingFormat::Jws
                           : r < 90 ? DrawingFormat::Jwc
                                    : DrawingFormat::Jwk;
    static constexpr int32_t kVersions[] = {420, 600, 700};
    int32_t version = kVersions[Mix(file_seed + 1) % 3];
    double unit = static_cast<double>(Mix(file_seed + 2) >> 11) * 0x1.0p-53;
    size_t size = static_cast<size_t>(20000.0 * std::pow(10.0, unit));  // 20 KB .. 200 KB
    char name[32];
    std::snprintf(name, sizeof name, "dwg%04zu%s", i + 1, Extension(format).c_str());
    ByteString bytes;
    if (!gen::MakeDrawingOfSize(format, size, file_seed, version, bytes) ||
        !WriteWholeFile(folder + name, bytes, SystemFileSystem())) {
      std::fprintf(stderr, "make-large-drawing: could not write %s%s\n", folder.c_str(), name);
      return 1;
    }
    total += bytes.size();
  }
  std::printf("%s %zu drawings, %zu bytes\n", folder.c_str(), count, total);
  return 0;
}

}  // namespace
}  // namespace kelvoran

int main(int argc, char** argv) {
  using namespace kelvoran;
  const char* usage =
      "usage: make-large-drawing FORMAT SIZE OUTPUT_FILE [SEED]\n"
      "       make-large-drawing --typical COUNT OUTPUT_FOLDER [SEED]\n";
  if (argc != 4 && argc != 5) {
    std::fputs(usage, stderr);
    return 2;
  }
  uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
  std::string first = argv[1];
  if (first == "--typical") {
    auto count = ParseSize(argv[2]);
    if (!count) {
      std::fputs(usage, stderr);
      return 2;
    }
    return MakeTypical(*count, argv[3], seed);
  }
  auto format = ParseFormat(first);
  auto size = ParseSize(argv[2]);
  if (!format || !size) {
    std::fputs(usage, stderr);
    return 2;
  }
  return MakeOne(*format, *size, argv[3], seed);
}
