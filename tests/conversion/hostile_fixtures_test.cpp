// Inputs kept from the hunt for hostile files, under tests/fixtures/<format>/: each once
// crashed a reader, made it ask for far too much memory, or gave a writer something its
// own reader could not take back. Every reader of the format must answer cleanly, and the
// table says what the whole-file reader answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "hostile_input_support.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::Format;
using testing::FormatName;

// Whether the whole-file reader accepts each kept input, by its path below tests/fixtures.
const std::map<std::string, bool> kAccepted = {
    // Text records sharing one run without a zero byte: each record copied the whole run.
    {"jwc/shared-endless-text.jwc", false},
    {"jwk/shared-endless-text.jwk", false},
};

TEST(HostileFixtures, EveryKeptInputGivesItsCleanResult) {
  auto readers = std::make_unique<testing::FormatReaders>();
  size_t seen = 0;
  for (Format format : testing::kAllFormats) {
    std::string folder = std::string("tests/fixtures/") + FormatName(format);
    for (const std::string& path : testing::SourceFiles(folder)) {
      std::string key = std::string(FormatName(format)) + "/" + std::filesystem::path(path).filename().string();
      ByteString data;
      ASSERT_TRUE(ReadWholeFile(path, data, SystemFileSystem())) << path;
      bool accepted = readers->RunChecked(format, data, key);
      auto expected = kAccepted.find(key);
      if (expected == kAccepted.end()) {
        ADD_FAILURE() << key << " has no expected result in the table";
        continue;
      }
      EXPECT_EQ(accepted, expected->second) << key;
      ++seen;
    }
  }
  EXPECT_EQ(seen, kAccepted.size()) << "a fixture in the table is missing from tests/fixtures";
}

}  // namespace
}  // namespace kelvoran
