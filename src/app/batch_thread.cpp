/*
 * Runs the job on a worker and carries its steps and its end to the object's own thread by queued
 * calls. Finished is queued after Run returns, so it follows the last Progress.
 */
#include "app/batch_thread.h"

#include <system_error>

#include "app/batch_report.h"

namespace kelvoran {

BatchThread::BatchThread(std::unique_ptr<BatchJob> job, QObject* parent)
    : QObject(parent), job_(std::move(job)) {}

BatchThread::~BatchThread() {
  Stop();
  Wait();
}

void BatchThread::Start() {
  auto run = [this] {
    job_->Run([this](const BatchJob::Step& step) { Post(step); });
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Joined before the signal, so a slot may read the job's summary.
          Wait();
          emit Finished();
        },
        Qt::QueuedConnection);
  };
  try {
    thread_ = std::thread(run);
  } catch (const std::system_error&) {
    run();  // no thread to be had: the batch blocks the window, as it did before threads
  }
}

void BatchThread::Wait() {
  if (thread_.joinable()) thread_.join();
}

void BatchThread::Post(const BatchJob::Step& step) {
  std::lock_guard<std::mutex> lock(mutex_);
  latest_ = step;
  // Steps 4, 5 and 6 posted before Deliver runs give one Progress, for 6.
  if (posted_) return;
  posted_ = true;
  QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void BatchThread::Deliver() {
  BatchJob::Step step;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    step = latest_;
    // Cleared under the lock that guards the copy, so a later step queues a new Deliver.
    posted_ = false;
  }
  emit Progress(step.Number, step.Total,
                QString::fromStdString(ConversionStatusText(step.Source, step.Output)));
}

}  // namespace kelvoran
