#pragma once

namespace kelvoran {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (on Windows, NUL on each
// missing standard handle and on each free one of the C library's descriptors 0 to 2). A
// program started with one of them closed would otherwise hand that number to the first
// file it opens, and whatever it prints to that stream would land inside that file. Call it first in main(),
// before anything opens a descriptor. False when a closed one could not be filled; the
// program must then stop without printing.
bool OpenClosedStandardStreams();

}  // namespace kelvoran
