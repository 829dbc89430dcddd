// Every truncation of every sample drawing, and every byte of it set to 0x00, to 0xFF and
// flipped in its top bit, fed to the readers of its format: each answers true or false
// and never crashes or throws, and what it accepts can be packed and written.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "hostile_input_support.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::Format;
using testing::FormatName;
using testing::FormatReaders;

// A sweep stops after this many faults, so that one broken reader does not flood the log.
constexpr int kMaxReportedFaults = 5;

void SweepSample(FormatReaders& readers, Format format, const std::string& path, const ByteString& data) {
  for (size_t n = 0; n < data.size() && readers.Faults() < kMaxReportedFaults; ++n)
    readers.RunChecked(format, ByteView(data).substr(0, n), path + " cut to " + std::to_string(n) + " bytes");

  ByteString bytes = data;
  for (size_t i = 0; i < bytes.size() && readers.Faults() < kMaxReportedFaults; ++i) {
    const char original = bytes[i];
    for (char value : {'\x00', '\xFF', static_cast<char>(original ^ 0x80)}) {
      if (value == original) continue;
      bytes[i] = value;
      readers.RunChecked(format, bytes, path + " with byte " + std::to_string(i) + " set to " +
                                            std::to_string(static_cast<uint8_t>(value)));
    }
    bytes[i] = original;
  }
}

ByteString Content(const std::string& path) {
  ByteString data;
  EXPECT_TRUE(ReadWholeFile(path, data, SystemFileSystem())) << path;
  return data;
}

struct Sample {
  Format format;
  std::string path;
};

// The sample drawings of each format, one test each so that the sweeps run side by side.
std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  for (Format format : testing::kAllFormats) {
    for (const std::string& path : testing::SourceFiles(std::string("samples/") + FormatName(format)))
      samples.push_back({format, path});
  }
  return samples;
}

std::string TestNameOf(const Sample& sample) {
  std::string name = std::filesystem::path(sample.path).filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class SampleSweep : public ::testing::TestWithParam<Sample> {};

TEST_P(SampleSweep, EveryCutAndCorruptedByteGivesACleanResult) {
  const Sample& sample = GetParam();
  auto readers = std::make_unique<FormatReaders>();
  ByteString data = Content(sample.path);
  // The untouched sample must read, or the sweep would see nothing but failures.
  ASSERT_TRUE(readers->RunChecked(sample.format, data, sample.path)) << sample.path;
  SweepSample(*readers, sample.format, sample.path, data);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleSweep, ::testing::ValuesIn(Samples()),
                         [](const auto& info) { return TestNameOf(info.param); });

TEST(SampleSweep, EveryFormatHasSamples) {
  for (Format format : testing::kAllFormats) {
    EXPECT_FALSE(testing::SourceFiles(std::string("samples/") + FormatName(format)).empty())
        << FormatName(format);
  }
}

// Files that are not what their names say (a symbol renamed to a drawing, a text file)
// through the readers of every format.
TEST(SampleSweep, MisnamedFilesThroughEveryReader) {
  auto readers = std::make_unique<FormatReaders>();
  std::vector<std::string> others = testing::SourceFiles("samples/other");
  ASSERT_FALSE(others.empty());
  for (const std::string& path : others) {
    ByteString data = Content(path);
    for (Format format : testing::kAllFormats) SweepSample(*readers, format, path, data);
  }
}

}  // namespace
}  // namespace kelvoran
