#include "cli/stop_request.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <thread>

namespace kelvoran::cli {
namespace {

#ifndef _WIN32

// Each signal in a child of its own, which must live on with the request noted; a reader
// that went away and a file-size limit must not end it either.
TEST(StopRequest, SignalsAskTheBatchToStopAndEndNothing) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(sig);
    const bool asks = sig != SIGPIPE && sig != SIGXFSZ;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      InstallStopRequests();
      bool before = StopRequested();
      ::raise(sig);
      ::_exit(!before && StopRequested() == asks ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

#endif

// What a console handler does for a closing window: it waits for the batch's word, which
// releases it however long it was willing to wait, and every wait after it.
TEST(StopRequest, AWaitEndsWhenTheBatchSaysItStopped) {
  InstallStopRequests();
  EXPECT_FALSE(WaitUntilBatchStopped(std::chrono::milliseconds(0)));
  bool released = false;
  std::thread handler([&] { released = WaitUntilBatchStopped(std::chrono::hours(1)); });
  SayBatchStopped();
  handler.join();
  EXPECT_TRUE(released);
  EXPECT_TRUE(WaitUntilBatchStopped(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace kelvoran::cli
