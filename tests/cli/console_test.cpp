#include "cli/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace kelvoran::cli {
namespace {

std::string BytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A report file opened as text ("w") gets its line feeds as they are, on Windows too, and
// is no terminal to draw a progress line on.
TEST(Console, AReportFileKeepsItsLineFeedsAndIsNoTerminal) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("kelvoran-console-" + std::to_string(std::random_device()()) + ".jsonl");
  std::FILE* file = std::fopen(path.string().c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(IsTerminal(file));
  EXPECT_EQ(TerminalColumns(file), 0);
  WriteLineFeedsAsTheyAre(file);
  std::fputs("{\"a\":1}\n{\"b\":2}\n", file);
  ASSERT_EQ(std::fclose(file), 0);
  EXPECT_EQ(BytesOf(path), "{\"a\":1}\n{\"b\":2}\n");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace kelvoran::cli
