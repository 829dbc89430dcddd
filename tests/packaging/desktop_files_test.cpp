// The files that make the desktop know the drawings and the window: checked with the tools
// the desktop itself uses, against the program's own table of formats.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "conversion/format_table.h"
#include "conversion/scratch_folder.h"

namespace kelvoran {
namespace {

using testing::FileContent;
using testing::ScratchFolder;

std::string Packaging(const char* name) { return std::string(KELVORAN_SOURCE_DIR) + "/packaging/" + name; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string MimeType(const FormatRow& row) { return "application/x-" + Lower(row.Name); }

struct CommandRun {
  int Status = -1;
  std::string Output;  // standard output and error together
};

CommandRun Command(const std::string& command) {
  CommandRun r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.Output.append(buf, n);
  int status = ::pclose(p);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(Packaging, MimeTypesKnowEachFormatByExtensionAndSignature) {
  // The database the desktop would build from the installed XML.
  ScratchFolder f;
  std::string packages = f.MakeFolder("mime/packages");
  std::filesystem::copy_file(Packaging("kelvoran-mime.xml"), packages + "kelvoran.xml");
  // Named as a data folder, so that it does not warn that no desktop would look there.
  CommandRun update = Command("XDG_DATA_HOME= XDG_DATA_DIRS=" + f.Path() + " update-mime-database " + f / "mime");
  ASSERT_EQ(update.Status, 0) << update.Output;
  EXPECT_EQ(update.Output, "");  // its complaints about the XML come as warnings

  const std::string globs = FileContent(f / "mime/globs2");
  const std::string magic = FileContent(f / "mime/magic");
  for (const FormatRow& row : AllFormats()) {
    const std::string type = MimeType(row);
    EXPECT_NE(globs.find("\n50:" + type + ":*" + Lower(row.Extension) + "\n"), std::string::npos) << type;
    // A rule reads "[priority:type]\n>offset=" and the value after its 16-bit length.
    const std::string head = "[50:" + type + "]\n>0=";
    size_t at = magic.find(head);
    ASSERT_NE(at, std::string::npos) << type << " has no signature rule";
    at += head.size();
    ASSERT_LE(at + 2, magic.size());
    size_t length = static_cast<unsigned char>(magic[at]) << 8 | static_cast<unsigned char>(magic[at + 1]);
    std::string value = magic.substr(at + 2, length);
    EXPECT_EQ(value.size(), row.SignatureBytes) << type;
    EXPECT_TRUE(row.HasSignature(value)) << type << ": the rule's bytes are not the format's signature";
  }
}

TEST(Packaging, DesktopEntryIsValidAndOpensTheFourTypes) {
  CommandRun validate = Command("desktop-file-validate " + Packaging("kelvoran.desktop"));
  EXPECT_EQ(validate.Status, 0) << validate.Output;
  EXPECT_EQ(validate.Output, "");  // hints too

  std::string types;
  for (const FormatRow& row : AllFormats()) types += MimeType(row) + ";";
  const std::string entry = FileContent(Packaging("kelvoran.desktop"));
  EXPECT_NE(entry.find("\nMimeType=" + types + "\n"), std::string::npos) << entry;
  // The files it is to open are handed over, all at once: the window lists and selects
  // them in their folder.
  EXPECT_NE(entry.find("\nExec=kelvoran %F\n"), std::string::npos) << entry;
  // The icon is the installed SVG, found by its name in the hicolor theme.
  EXPECT_NE(entry.find("\nIcon=kelvoran\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(std::string(KELVORAN_SOURCE_DIR) + "/data/kelvoran.svg"));
}

}  // namespace
}  // namespace kelvoran
