#pragma once

#include <cstddef>
#include <string>

#include "app/batch_convert.h"

namespace kelvoran {

// What the window says about a batch, in its own language. Names and paths are shown as
// DisplayText shows them; every text here is UTF-8.

// The status text while a file is converted.
std::string ConversionStatusText(const std::string& source, const std::string& output);

// The status text after a batch: the closing text (finished, or cancelled when it was
// stopped) followed by the counts.
std::string BatchResultText(const BatchSummary& summary);

// One file not converted: its name and the cause in Japanese words; with_detail adds the
// system's own words (error text, path, offset) after it.
std::string FailureLine(const FailedFile& file, bool with_detail);

// Whether the batch ends with the box: a file failed or was refused, or a file named as a
// drawing was skipped (its first bytes are not its format's). Files skipped for their
// extension alone do not open it: a range of rows often takes in other files.
bool BatchNeedsReport(const BatchSummary& summary);

// The box: a head line and the first max_lines failures and refusals in Japanese alone,
// with how many more there are and where the skipped files are. The details list every
// failure and refusal and then every skipped file, each with the system's words.
std::string FailureListText(const BatchSummary& summary, size_t max_lines);
std::string FailureDetails(const BatchSummary& summary);

// The output folder's problem as the one message that stops a batch before it starts.
std::string OutputFolderProblemText(OutputFolderProblem problem, const std::string& folder);

}  // namespace kelvoran
