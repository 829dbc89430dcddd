#include "cli/file_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/list_names.h"
#include "util/file_io.h"

namespace kelvoran::cli {

bool ReadFileList(const std::string& path, bool null_separated, std::vector<std::string>& names,
                  std::string& error, FileSystem& fs) {
  const bool from_stdin = path == "-";
  int fd = from_stdin ? STDIN_FILENO : fs.Open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) {
    error = "cannot open the file list " + path + ": " + ErrnoText(errno);
    return false;
  }
  ByteString data;
  bool ok = ReadFromFd(fd, kWholeFile, data, fs);
  int read_error = errno;
  if (!from_stdin) fs.Close(fd);
  if (!ok) {
    error = "cannot read the file list " + (from_stdin ? std::string("from standard input") : path) +
            ": " + ErrnoText(read_error);
    return false;
  }
  return SplitListNames(data, null_separated, kSystemListRules, from_stdin ? "standard input" : path, names,
                        error);
}

}  // namespace kelvoran::cli
