/*
 * Loads the whole list into memory, from a file or standard input, before any name is split off,
 * and leaves the rules for names to SplitListNames.
 */
#include "cli/file_list.h"

#include <cerrno>

#include "cli/list_names.h"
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
  // Taken before Close, which may set errno itself and so hide why the read failed.
  int read_error = errno;
  if (!from_stdin) fs.Close(file);
  if (!ok) {
    error = "cannot read the file list " + (from_stdin ? std::string("from standard input") : path) +
            ": " + ErrnoText(read_error);
    return false;
  }
  return SplitListNames(data, null_separated, kSystemListRules, from_stdin ? "standard input" : path, names,
                        error);
}

}  // namespace kelvoran::cli
