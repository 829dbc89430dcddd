/*
 * Keeps one status line on a terminal up to date by rewriting it in place. FileDone only adds to
 * the counts; Draw turns them into text through ProgressText and prints it, at most once per
 * interval while the line is visible. Clear has to come before other output to the same terminal,
 * or that output would land on the status line. The methods take no lock, so calls from several
 * threads must be serialized by the caller.
 */
#include "cli/progress.h"

#include <cmath>

#include "cli/console.h"

namespace kelvoran::cli {

namespace {

std::string Size(double bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  if (bytes < 1024) return std::to_string(static_cast<uint64_t>(bytes)) + " B";
  // Starts below the table because the loop divides at least once: 1572864 becomes 1536, then 1.5
  // at index 1, "1.5 MiB". The bound of 4 keeps the index on the last unit.
  int unit = -1;
  do {
    bytes /= 1024;
    ++unit;
  } while (bytes >= 1024 && unit < 4);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string Duration(double seconds) {
  // Rounded up, so 0.2 seconds left reads 0:01 and not 0:00; 3725 seconds read 1:02:05.
  uint64_t s = static_cast<uint64_t>(std::ceil(seconds));
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
  else
    std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(s / 60), static_cast<unsigned>(s % 60));
  return text;
}

// A rate from less than a second of work says little; nothing is shown before then.
constexpr double kMeasuringSeconds = 1.0;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

std::string ProgressText(const ProgressState& p) {
  std::string text = "[" + std::to_string(p.FilesDone) + "/" + std::to_string(p.FilesTotal) + "] " +
                     Size(static_cast<double>(p.BytesDone)) + " of " +
                     Size(static_cast<double>(p.BytesTotal));
  // The zero test also keeps the rate above zero for the division below.
  if (p.Seconds < kMeasuringSeconds || p.BytesDone == 0) return text;
  double rate = static_cast<double>(p.BytesDone) / p.Seconds;
  text += ", " + Size(rate) + "/s";
  if (p.FilesDone < p.FilesTotal) {
    // The subtraction is unsigned and would wrap to a huge number if more bytes were done than
    // planned. With 60 MiB left at 3 MiB/s the text ends in "0:20 left".
    uint64_t left = p.BytesTotal > p.BytesDone ? p.BytesTotal - p.BytesDone : 0;
    text += ", " + Duration(static_cast<double>(left) / rate) + " left";
  }
  return text;
}

ProgressLine::ProgressLine(std::FILE* terminal, bool enabled, size_t files_total, uint64_t bytes_total)
    : terminal_(terminal), enabled_(enabled), start_(std::chrono::steady_clock::now()) {
  state_.FilesTotal = files_total;
  state_.BytesTotal = bytes_total;
}

void ProgressLine::FileDone(uint64_t bytes) {
  ++state_.FilesDone;
  state_.BytesDone += bytes;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
  // Lets the next Draw print at once, without waiting out the interval.
  shown_ = false;
}

void ProgressLine::Draw() {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  // Redrawing after every small file would keep the terminal busier than the batch.
  if (shown_ && now - last_draw_ < kRedrawInterval) return;
  state_.Seconds = std::chrono::duration<double>(now - start_).count();
  std::string text = ProgressText(state_);
  // A line wider than the terminal would wrap, and the carriage return could no longer
  // bring the cursor back to its start.
  const int columns = TerminalColumns(terminal_);
  // On 80 columns the text is cut to 79 characters. Bytes can stand for columns because the text
  // is plain ASCII.
  if (columns > 1 && text.size() >= static_cast<size_t>(columns)) text.resize(columns - 1u);
  std::fputs(("\r\033[K" + text).c_str(), terminal_);
  std::fflush(terminal_);
  shown_ = true;
  last_draw_ = now;
}

}  // namespace kelvoran::cli
