/*
 * Runs the job in the background and brings its steps to this object's thread through latest_,
 * guarded by mutex_, and queued calls.
 */
#include "app/batch_thread.h"


#include "app/batch_report.h"

namespace kelvoran {

BatchThread::BatchThread(std::unique_ptr<BatchJob> job, QObject* parent)
    : QObject(parent), job_(std::move(job)) {}

BatchThread::~BatchThread() {
  // Stop comes first, or Wait would last for the whole remaining batch.
  Stop();
  Wait();
}

void BatchThread::Start() {
  auto run = [this] {
    job_->Run([this](const BatchJob::Step& step) { Post(step); });
    QMetaObject::invokeMethod(
        this,
        [this] {
          // This call was queued from inside run, which may still be returning.
          Wait();
          emit Finished();
        },
        Qt::QueuedConnection);
  };
  background_.Start(run);  // with no thread to be had, the batch blocks the window
}

void BatchThread::Wait() { background_.Wait(); }

void BatchThread::Post(const BatchJob::Step& step) {
  std::lock_guard<std::mutex> lock(mutex_);
  latest_ = step;
  // The delivery already queued reads latest_: steps 3, 4 and 5 posted before it runs give one
  // Progress, for 5.
  if (posted_) return;
  posted_ = true;
  QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void BatchThread::Deliver() {
  BatchJob::Step step;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    step = latest_;
    // Cleared under the same lock as the copy, so a later step queues its own delivery.
    posted_ = false;
  }
  emit Progress(step.Number, step.Total,
                QString::fromStdString(ConversionStatusText(step.Source, step.Output)));
}

}  // namespace kelvoran
