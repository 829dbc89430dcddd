#include "app/batch_report.h"

#include "app/display_name.h"
#include "app/messages.h"

namespace kelvoran {

std::string ConversionStatusText(const std::string& source, const std::string& output) {
  return std::string(ui::kConvertingBefore) + DisplayText(source) + ui::kConvertingMiddle +
         DisplayText(output) + ui::kConvertingAfter;
}

std::string BatchResultText(const BatchSummary& s) {
  std::string text = s.Stopped ? ui::kConvertCancelled : ui::kConvertFinished;
  text += ui::kCountConverted + std::to_string(s.Converted) + ui::kCountSkipped +
          std::to_string(s.Skipped) + ui::kCountFailed + std::to_string(s.Failed);
  if (s.Stopped) text += ui::kCountNotStarted + std::to_string(s.NotStarted);
  return text + ui::kCountAfter;
}

std::string FailureLine(const FailedFile& file) {
  std::string line = std::string(ui::kFailureLineBullet) + DisplayText(file.Name) +
                     ui::kFailureLineSeparator + ui::CauseText(file.Why);
  if (!file.Reason.empty())
    line += ui::kFailureDetailBefore + DisplayText(file.Reason) + ui::kFailureDetailAfter;
  return line;
}

std::string FailureListText(const BatchSummary& summary, size_t max_lines) {
  std::string text = ui::kFailureListHead;
  text += '\n';
  const size_t total = summary.Failures.size();
  for (size_t i = 0; i < total && i < max_lines; ++i)
    text += '\n' + FailureLine(summary.Failures[i]);
  if (total > max_lines)
    text += "\n" + std::string(ui::kFailureListMoreBefore) + std::to_string(total - max_lines) +
            ui::kFailureListMoreAfter;
  return text;
}

std::string FailureDetails(const BatchSummary& summary, size_t max_lines) {
  if (summary.Failures.size() <= max_lines) return {};
  std::string details;
  for (const FailedFile& file : summary.Failures) details += FailureLine(file) + '\n';
  return details;
}

}  // namespace kelvoran
