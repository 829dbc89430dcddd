#pragma once

#include <QObject>
#include <memory>
#include <mutex>

#include "app/batch_convert.h"
#include "conversion/batch_engine.h"

namespace kelvoran {

// Runs a BatchJob on a thread of the library's (BackgroundBatch), so the window keeps
// painting and answering while drawings are converted (the conversions run on the batch
// engine's workers; that thread waits for their outcomes), and hands its progress to the
// object's own thread. Progress is coalesced: when files go faster than the window takes
// them in, only the latest step is shown, so a batch of small files cannot flood the event
// queue.
class BatchThread : public QObject {
  Q_OBJECT

 public:
  explicit BatchThread(std::unique_ptr<BatchJob> job, QObject* parent = nullptr);
  // Stops the job and waits for the file under way.
  ~BatchThread() override;

  void Start();
  void Stop() { job_->Stop(); }
  // Blocks until the job has ended. Finished is still delivered later, unless the object
  // is gone by then.
  void Wait();
  const BatchJob& Job() const { return *job_; }

 signals:
  void Progress(qulonglong number, qulonglong total, const QString& status);
  void Finished();

 private:
  void Post(const BatchJob::Step& step);  // on any of the batch's workers
  void Deliver();

  std::unique_ptr<BatchJob> job_;
  BackgroundBatch background_;
  std::mutex mutex_;
  BatchJob::Step latest_;
  bool posted_ = false;
};

}  // namespace kelvoran
