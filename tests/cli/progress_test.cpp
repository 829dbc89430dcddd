#include "cli/progress.h"

#include <gtest/gtest.h>

namespace kelvoran::cli {
namespace {

TEST(ProgressText, ShowsFilesBytesRateAndTimeLeft) {
  constexpr uint64_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;
  struct Case {
    ProgressState state;
    const char* text;
  } cases[] = {
      {{0, 10, 0, 5 * MiB, 0.0}, "[0/10] 0 B of 5.0 MiB"},
      // Less than a second, or nothing done yet: no rate to speak of.
      {{1, 10, 512 * KiB, 5 * MiB, 0.5}, "[1/10] 512.0 KiB of 5.0 MiB"},
      {{0, 10, 0, 5 * MiB, 30.0}, "[0/10] 0 B of 5.0 MiB"},
      {{2, 10, 1 * MiB, 5 * MiB, 2.0}, "[2/10] 1.0 MiB of 5.0 MiB, 512.0 KiB/s, 0:08 left"},
      {{3, 4, 900, 1000, 1.0}, "[3/4] 900 B of 1000 B, 900 B/s, 0:01 left"},
      {{5, 900, 3 * GiB, 300 * GiB, 60.0}, "[5/900] 3.0 GiB of 300.0 GiB, 51.2 MiB/s, 1:39:00 left"},
      // Done: the time left is gone.
      {{10, 10, 5 * MiB, 5 * MiB, 4.0}, "[10/10] 5.0 MiB of 5.0 MiB, 1.2 MiB/s"},
      // Files that grew after they were measured do not make the time left negative.
      {{9, 10, 6 * MiB, 5 * MiB, 2.0}, "[9/10] 6.0 MiB of 5.0 MiB, 3.0 MiB/s, 0:00 left"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.state), c.text);
}

}  // namespace
}  // namespace kelvoran::cli
