#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvoran::cli {

// How a list given with --files-from is read into names on a system.
struct ListRules {
  // Names are UTF-8 text: on Windows nothing else can name a file, and a list saved in
  // another encoding would name other files or none.
  bool Utf8Only = false;
  // A line may end with "\r\n" as editors on Windows save it; no Windows name ends with a
  // carriage return. On POSIX systems it stays part of the name, as any byte does.
  bool CrLfLines = false;
};

inline constexpr ListRules kPosixListRules{false, false};
inline constexpr ListRules kWindowsListRules{true, true};
#ifdef _WIN32
inline constexpr ListRules kSystemListRules = kWindowsListRules;
#else
inline constexpr ListRules kSystemListRules = kPosixListRules;
#endif

// Appends the names of a list's bytes, each ended by a line feed or, with null_separated,
// by a NUL byte; the last one may lack its end, empty ones are passed over, and a UTF-8
// byte-order mark at the very start belongs to no name. False when the rules refuse a
// name; error then names its line (counting the empty ones) in the list called list_name.
bool SplitListNames(std::string_view data, bool null_separated, const ListRules& rules,
                    const std::string& list_name, std::vector<std::string>& names, std::string& error);

}  // namespace kelvoran::cli
