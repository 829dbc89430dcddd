#include "conversion/image_file_name.h"

#include <cerrno>
#include <climits>
#include <unordered_map>

#include "util/cp932.h"
#include "util/file_io.h"
#include "util/text.h"
#include "util/windows_path.h"

namespace kelvoran {

namespace {

#ifdef NAME_MAX
constexpr size_t kPosixNameMax = NAME_MAX;
#else
constexpr size_t kPosixNameMax = 255;  // the POSIX rules under test on Windows
#endif

// A name of NTFS, FAT and exFAT holds at most 255 UTF-16 units; CP932 decodes to the BMP
// only, one unit a character.
constexpr size_t kWindowsNameMax = 255;

size_t Characters(std::string_view utf8) {
  size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

// The device a name stands for on Windows whatever its extension ("nul.png", "Com1.bmp"),
// or empty. Spaces before the extension are left out as the system leaves them out. Beside
// the names the system reads as a device wherever they stand, an image file takes none of
// those that open the console or a port 0 either: the name must open as a file anywhere.
std::string DeviceOf(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string upper = UpperAscii(base);
  if (IsWindowsDeviceName(name) || upper == "CONIN$" || upper == "CONOUT$" || upper == "COM0" || upper == "LPT0")
    return upper;
  return {};
}

std::string WindowsProblem(std::string_view utf8) {
  for (char c : utf8) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20) return "its name holds a control character";
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
      return std::string("its name holds '") + c + "', which Windows does not allow in a file name";
  }
  if (utf8.back() == '.' || utf8.back() == ' ')
    return "its name ends in a dot or a space, which Windows leaves out";
  if (const std::string device = DeviceOf(utf8); !device.empty())
    return device + " is the name of a device on Windows";
  if (const size_t n = Characters(utf8); n > kWindowsNameMax)
    return "its name has " + std::to_string(n) + " characters, more than Windows allows";
  return {};
}

// The characters of a short name other than letters and digits.
constexpr std::string_view kShortNameMarks = "!#$%&'()-@^_`{}~";

bool IsShortNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kShortNameMarks.find(c) != std::string_view::npos;
}

// A name the system keeps as it is as its short name: at most eight characters, a dot and
// three more, in upper case. Any other name may be given a short name of the system's
// making, such as "PHOTOG~1.BMP" for "photograph.bmp". Lower case counts as other, since
// not every disk keeps it without a short name.
bool IsShortName(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (char c : base)
    if (!IsShortNameCharacter(c)) return false;
  for (char c : extension)
    if (!IsShortNameCharacter(Upper(c)) || Upper(c) != c) return false;
  return true;
}

// Shaped like a short name the system makes: a '~' and a digit in the part before the dot.
bool LooksMadeShort(std::string_view name) {
  if (!IsShortName(UpperAscii(name))) return false;
  const std::string_view base = name.substr(0, name.find('.'));
  const size_t tilde = base.find('~');
  return tilde != std::string_view::npos && tilde + 1 < base.size() && base[tilde + 1] >= '0' &&
         base[tilde + 1] <= '9';
}

}  // namespace

std::string ImageFileName(ByteView name, DiskNames disk, std::string& why) {
  why.clear();
  if (disk == DiskNames::Posix) {
    if (name.size() > kPosixNameMax) why = ErrnoText(ENAMETOOLONG);
    else if (name.find('\0') != ByteView::npos) why = ErrnoText(EINVAL);
    return why.empty() ? std::string(name) : std::string();
  }
  std::string utf8;
  if (name.empty()) {
    why = "its name is empty";
  } else if (!Cp932ToUtf8(name, utf8)) {
    why = "its name is not Shift-JIS text";
  } else {
    why = WindowsProblem(utf8);
  }
  return why.empty() ? utf8 : std::string();
}

size_t ClashingImageName(const std::vector<ByteView>& names, DiskNames disk, std::string& why) {
  why.clear();
  if (disk == DiskNames::Posix) return names.size();
  const size_t none = names.size();
  std::vector<std::string> files(names.size());
  std::unordered_map<std::string, size_t> first;  // a folded file name -> its first image
  // Two images with long names of their own, for which the system may make short names: a
  // name shaped like one clashes with either that is not itself.
  size_t long_names[2] = {none, none};
  for (size_t i = 0; i < names.size(); ++i) {
    std::string ignored;
    files[i] = ImageFileName(names[i], disk, ignored);
    if (files[i].empty()) continue;
    auto [seen, added] = first.emplace(FoldedName(files[i]), i);
    if (!added && names[seen->second] != names[i]) {
      why = "on Windows it is the same file as the image " + FilterControlChars(names[seen->second]);
      return i;
    }
    if (IsShortName(files[i])) continue;
    if (long_names[0] == none) long_names[0] = i;
    else if (long_names[1] == none && names[i] != names[long_names[0]]) long_names[1] = i;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (files[i].empty() || !LooksMadeShort(files[i])) continue;
    const size_t other =
        long_names[0] != none && names[long_names[0]] != names[i] ? long_names[0] : long_names[1];
    if (other == none) continue;
    why = "on Windows it may be the short name of the image " + FilterControlChars(names[other]);
    return i;
  }
  return none;
}

}  // namespace kelvoran
