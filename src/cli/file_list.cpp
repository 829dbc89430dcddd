#include "cli/file_list.h"

#include <cerrno>

#include "util/file_io.h"

namespace kelvoran::cli {

bool ReadFileList(const std::string& path, bool null_separated, std::vector<std::string>& names,
                  std::string& error, FileSystem& fs) {
  const bool from_stdin = path == "-";
  const SystemHandle file = from_stdin ? StandardInput() : fs.OpenForReading(path, Links::Follow);
  if (file == kNoHandle) {
    error = "cannot open the file list " + path + ": " + ErrnoText(errno);
    return false;
  }
  ByteString data;
  bool ok = ReadFromFile(file, kWholeFile, data, fs);
  int read_error = errno;
  if (!from_stdin) fs.Close(file);
  if (!ok) {
    error = "cannot read the file list " + (from_stdin ? std::string("from standard input") : path) +
            ": " + ErrnoText(read_error);
    return false;
  }
  const char end = null_separated ? '\0' : '\n';
  for (size_t start = 0; start < data.size();) {
    size_t stop = data.find(end, start);
    if (stop == std::string::npos) stop = data.size();
    if (stop > start) names.emplace_back(data, start, stop - start);
    start = stop + 1;
  }
  return true;
}

}  // namespace kelvoran::cli
