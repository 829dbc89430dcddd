/*
 * Turns a batch's summary, single failures and output folder problems into the texts the user
 * reads, by filling templates from ui. FailureLine is the shared piece: the box's list takes it
 * without detail, the unfolded details with it. No state is kept between calls.
 */
#include "app/batch_report.h"

#include "app/display_name.h"
#include "app/messages.h"

namespace kelvoran {

std::string ConversionStatusText(const std::string& source, const std::string& output) {
  return ui::Fill(ui::kConverting, {DisplayText(source), DisplayText(output)});
}

// Refused and not-started counts are added only when they apply: an unstopped batch with 5
// converted, 2 skipped, 1 failed and none refused shows just those three numbers.
std::string BatchResultText(const BatchSummary& s) {
  std::string text = s.Stopped ? ui::kConvertCancelled : ui::kConvertFinished;
  text += ui::Fill(ui::kCounts, {std::to_string(s.Converted), std::to_string(s.Skipped), std::to_string(s.Failed)});
  if (s.Refused > 0) text += ui::Fill(ui::kCountRefused, {std::to_string(s.Refused)});
  if (s.Stopped) text += ui::Fill(ui::kCountNotStarted, {std::to_string(s.NotStarted)});
  return text;
}

std::string FailureLine(const FailedFile& file, bool with_detail) {
  std::string line = std::string(ui::kFailureLineBullet) + DisplayText(file.Name) + ui::kFailureLineSeparator +
                     ui::CauseText(file.Why, file.Error, file.Format ? file.Format->Name : nullptr);
  if (with_detail && !file.Reason.empty()) line += ui::Fill(ui::kFailureDetail, {DisplayText(file.Reason)});
  return line;
}

bool BatchNeedsReport(const BatchSummary& summary) {
  if (!summary.Failures.empty()) return true;
  for (const FailedFile& file : summary.Skips)
    if (file.Why != Cause::NotADrawing) return true;
  return false;
}

std::string FailureListText(const BatchSummary& summary, size_t max_lines) {
  std::string text;
  const size_t total = summary.Failures.size();
  if (total > 0) {
    text = std::string(ui::kFailureListHead) + '\n';
    for (size_t i = 0; i < total && i < max_lines; ++i) text += '\n' + FailureLine(summary.Failures[i], false);
    // With 12 failures and max_lines 10, ten lines are followed by a note of 2 more;
    // FailureDetails still lists all 12.
    if (total > max_lines) text += "\n" + ui::Fill(ui::kFailureListMore, {std::to_string(total - max_lines)});
  } else {
    // BatchNeedsReport can also ask for the box when there are only skips, so the head must not
    // speak of failures.
    text = ui::kSkipListHead;
  }
  if (!summary.Skips.empty())
    text += "\n\n" + ui::Fill(ui::kSkippedInDetails, {std::to_string(summary.Skips.size())});
  return text;
}

std::string FailureDetails(const BatchSummary& summary) {
  std::string details;
  for (const FailedFile& file : summary.Failures) details += FailureLine(file, true) + '\n';
  if (!summary.Skips.empty()) {
    // The blank line parts the two lists; with no failures the text starts at the skip head.
    if (!details.empty()) details += '\n';
    details += std::string(ui::kSkippedDetailsHead) + '\n';
    for (const FailedFile& file : summary.Skips) details += FailureLine(file, true) + '\n';
  }
  return details;
}

std::string OutputFolderProblemText(OutputFolderProblem problem, const std::string& folder) {
  // Stays in force for Unusable and also for None, so callers must rule out None first.
  const char* sentence = ui::kOutputFolderUnusable;
  switch (problem) {
    case OutputFolderProblem::Missing: sentence = ui::kOutputFolderMissing; break;
    case OutputFolderProblem::NotAFolder: sentence = ui::kOutputFolderNotFolder; break;
    case OutputFolderProblem::NotWritable: sentence = ui::kOutputFolderNotWritable; break;
    case OutputFolderProblem::Unusable:
    case OutputFolderProblem::None: break;
  }
  return ui::Fill(sentence, {DisplayText(folder)});
}

}  // namespace kelvoran
