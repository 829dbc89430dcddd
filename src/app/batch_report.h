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

// One failed or refused file: its name, the cause in words and the system's detail.
std::string FailureLine(const FailedFile& file);

// The failure box: a head line and the first max_lines failures, with how many more the
// details hold. The details list every failure, or are empty when the text does.
std::string FailureListText(const BatchSummary& summary, size_t max_lines);
std::string FailureDetails(const BatchSummary& summary, size_t max_lines);

}  // namespace kelvoran
