// Reads the memo of every JWW, JWC and JWK file directly inside a folder, as the file list
// does, and reports how many bytes that read from the files against their total size.
//   kelvoran-memo-listing FOLDER
// The byte count is the process's own read counter (rchar of /proc/self/io), so it holds
// whatever the memo readers read, by any route.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "conversion/format_table.h"
#include "tools/drawing_files/jwc_files.h"
#include "tools/drawing_files/jwk_files.h"
#include "tools/drawing_files/jww_files.h"
#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "formats/jww/jww_file.h"

namespace {

long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvoran;
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvoran-memo-listing FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());

  auto jww = std::make_unique<TJwwDocument>();
  auto jwc = std::make_unique<TJwcDocument>();
  auto jwk = std::make_unique<TJwkDocument>();
  long long files = 0, total = 0, failed = 0;
  long long before = BytesReadSoFar();
  for (const std::string& name : names) {
    auto format = FormatForFileName(name);
    if (!format || format->Id == DrawingFormat::Jws) continue;  // symbols have no memo column
    std::string path = folder + name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    bool ok = format->Id == DrawingFormat::Jww   ? ReadJwwMemo(path, *jww)
              : format->Id == DrawingFormat::Jwc ? ReadJwcMemo(path, *jwc)
                                              : ReadJwkMemo(path, *jwk);
    ++files;
    total += st.st_size;
    if (!ok) ++failed;
  }
  long long read = BytesReadSoFar() - before;
  std::printf("memo files %lld (failed %lld), bytes in files %lld, bytes read %lld (%.2f%%), %.0f bytes per file\n",
              files, failed, total, read, total > 0 ? 100.0 * static_cast<double>(read) / static_cast<double>(total) : 0.0,
              files > 0 ? static_cast<double>(read) / static_cast<double>(files) : 0.0);
  return failed > 0 ? 1 : 0;
}
