#include "app/batch_report.h"

#include "app/display_name.h"
#include "app/messages.h"

namespace kelvoran {

std::string ConversionStatusText(const std::string& source, const std::string& output) {
  return ui::Fill(ui::kConverting, {DisplayText(source), DisplayText(output)});
}

std::string BatchResultText(const BatchSummary& s) {
  std::string text = s.Stopped ? ui::kConvertCancelled : ui::kConvertFinished;
  return text + ui::Fill(s.Stopped ? ui::kCountsNotStarted : ui::kCounts,
                         {std::to_string(s.Converted), std::to_string(s.Skipped), std::to_string(s.Failed),
                          std::to_string(s.NotStarted)});
}

std::string FailureLine(const FailedFile& file) {
  std::string line = std::string(ui::kFailureLineBullet) + DisplayText(file.Name) +
                     ui::kFailureLineSeparator + ui::CauseText(file.Why);
  if (!file.Reason.empty())
    line += ui::Fill(ui::kFailureDetail, {DisplayText(file.Reason)});
  return line;
}

std::string FailureListText(const BatchSummary& summary, size_t max_lines) {
  std::string text = ui::kFailureListHead;
  text += '\n';
  const size_t total = summary.Failures.size();
  for (size_t i = 0; i < total && i < max_lines; ++i)
    text += '\n' + FailureLine(summary.Failures[i]);
  if (total > max_lines)
    text += "\n" + ui::Fill(ui::kFailureListMore, {std::to_string(total - max_lines)});
  return text;
}

std::string FailureDetails(const BatchSummary& summary, size_t max_lines) {
  if (summary.Failures.size() <= max_lines) return {};
  std::string details;
  for (const FailedFile& file : summary.Failures) details += FailureLine(file) + '\n';
  return details;
}

}  // namespace kelvoran
