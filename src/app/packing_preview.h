#pragma once

#include <QWidget>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/file_system.h"

class QLabel;
class QTreeWidget;

namespace kelvoran {

// The packing map of one drawing as the list's side pane shows it: every used group with
// its used layers, old number to new, names decoded for reading, and how many layer
// references (entities, dimension parts, block entities) each holds. It is the map the
// conversion itself builds, read by a dry run of the conversion: no second reckoning.
struct PreviewLayer {
  int Old = 0, New = 0;
  std::string Name;  // UTF-8
  int32_t Uses = 0;
};
struct PreviewGroup {
  int Old = 0, New = 0;
  std::string Name;  // UTF-8
  int32_t Uses = 0;
  std::vector<PreviewLayer> Layers;
};
struct PackingPreview {
  bool Read = false;
  std::string Problem;  // in Japanese, when the file could not be read as a drawing
  std::vector<PreviewGroup> Groups;  // empty for a drawing without entities
};

PackingPreview ReadPackingPreview(const std::string& path, FileSystem& fs);

// The pane below the file list. Show reads the file on a thread of the pane's own, so the
// list stays responsive over a slow share or a large drawing; a newer Show supersedes an
// older one, whose result, should it still arrive, is dropped.
class PackingPreviewPane : public QWidget {
  Q_OBJECT

 public:
  PackingPreviewPane(FileSystem& fs, QWidget* parent = nullptr);
  ~PackingPreviewPane() override;  // waits for a read under way

  // path: a drawing to read, shown under display_name; empty shows the hint.
  void Show(const std::string& path, const QString& display_name);
  // The text of the pane's title line and its rows, for tests.
  QString Title() const;
  QTreeWidget* Tree() const { return tree_; }

 signals:
  void Shown();  // a result (or the hint) is on the pane

 private:
  void Work();
  void Present(uint64_t generation, const PackingPreview& preview);

  FileSystem& fs_;
  QLabel* title_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QString name_;
  uint64_t generation_ = 0;  // on the window's thread only

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool pending_ = false;
  uint64_t pending_generation_ = 0;
  std::string pending_path_;
};

}  // namespace kelvoran
