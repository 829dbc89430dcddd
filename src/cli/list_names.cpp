/*
 * Cuts the bytes of a path list into names in one pass, applying the caller's rules to each piece
 * and appending as it goes, so after a refusal the vector still holds the names accepted before
 * it.
 */
#include "cli/list_names.h"

#include "util/text.h"

namespace kelvoran::cli {

bool SplitListNames(std::string_view data, bool null_separated, const ListRules& rules,
                    const std::string& list_name, std::vector<std::string>& names, std::string& error) {
  if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  const char end = null_separated ? '\0' : '\n';
  size_t line = 0;
  for (size_t start = 0; start < data.size();) {
    size_t stop = data.find(end, start);
    if (stop == std::string_view::npos) stop = data.size();
    std::string_view name = data.substr(start, stop - start);
    // After an unterminated last name this is size + 1, which ends the loop.
    start = stop + 1;
    ++line;
    // Stripped before the emptiness test, so a bare "\r\n" line is passed over like an empty one.
    if (rules.CrLfLines && !null_separated && !name.empty() && name.back() == '\r') name.remove_suffix(1);
    if (name.empty()) continue;
    if (rules.Utf8Only) {
      const std::string where = (null_separated ? "name " : "line ") + std::to_string(line) + " of " + list_name;
      if (!IsValidUtf8(name)) {
        error = where + " is not UTF-8: save the list as UTF-8";
        return false;
      }
      // The system would read the name only up to the NUL: another file's.
      if (name.find('\0') != std::string_view::npos) {
        error = where + " holds a NUL byte";
        return false;
      }
    }
    names.emplace_back(name);
  }
  return true;
}

}  // namespace kelvoran::cli
