#pragma once

#include <cstdint>
#include <cstdio>
#include <chrono>
#include <string>

namespace kelvoran::cli {

struct ProgressState {
  size_t FilesDone = 0;
  size_t FilesTotal = 0;
  uint64_t BytesDone = 0;   // source bytes of the files done
  uint64_t BytesTotal = 0;  // source bytes of all files of the batch
  double Seconds = 0;       // since the batch started
};

// "[3/10] 1.2 MiB of 5.0 MiB, 820 KiB/s, 0:05 left". The rate and the time left appear
// once there is something to measure them by.
std::string ProgressText(const ProgressState& state);

// One line on a terminal, drawn again in place as files are done and wiped before any
// other line is written to the same terminal and when the batch ends.
class ProgressLine {
 public:
  // Draws nothing at all unless enabled.
  ProgressLine(std::FILE* terminal, bool enabled, size_t files_total, uint64_t bytes_total);

  bool Enabled() const { return enabled_; }
  void FileDone(uint64_t bytes);
  void Clear();  // before another line is written, and at the end
  void Draw();   // after that line

 private:
  std::FILE* terminal_;
  bool enabled_;
  bool shown_ = false;
  ProgressState state_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace kelvoran::cli
