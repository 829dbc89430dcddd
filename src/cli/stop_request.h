#pragma once

#include <chrono>

namespace kelvoran::cli {

// A request to stop a batch: no further file is started; the ones under way finish (each
// within a second or so), and what the run made is removed on the way out.
//
// On POSIX systems SIGINT, SIGTERM and SIGHUP ask for it; SIGPIPE and SIGXFSZ are ignored.
// On Windows Ctrl+C, Ctrl+Break, the console window being closed, the user logging off and
// the system shutting down ask for it. For the last three the system ends the process as
// soon as the handler returns, and after about five seconds whatever it does: the handler
// waits until the batch says it has stopped, or kCloseWait has passed.
void InstallStopRequests();

bool StopRequested();
// A report that can no longer be written stops the batch as well.
void RequestStop();

// The batch's word that no file is under way any more and that what it made is settled.
void SayBatchStopped();
// Waits at most limit for that word; true when it came.
bool WaitUntilBatchStopped(std::chrono::milliseconds limit);

inline constexpr std::chrono::milliseconds kCloseWait{4000};

}  // namespace kelvoran::cli
