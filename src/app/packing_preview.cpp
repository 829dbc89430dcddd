/*
 * Reads which layer groups and layers of a drawing would move where, and shows that map as a
 * two-level tree under a title line. Show, on the window's thread, leaves a path and a generation
 * number under a mutex for one worker thread, which does the slow read and posts the result back.
 * Present then fills the tree only if no later Show has raised the generation. The widgets, the
 * name and the current generation stay on the window's thread, so only the request fields and the
 * quit flag need the lock.
 */
#include "app/packing_preview.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/drawing_memo.h"
#include "app/messages.h"
#include "conversion/convert.h"
#include "util/file_io.h"

namespace kelvoran {

PackingPreview ReadPackingPreview(const std::string& path, FileSystem& fs) {
  ConvertOptions options;
  options.DryRun = true;
  // A dry run writes nothing, but still makes sure its output is not the source: a name
  // below the source itself can never be a file, so nothing is refused.
  const ItemOutcome o = ConvertItem(path, path + "/" + NameOf(path), fs, options);
  PackingPreview preview;
  // Without a finished plan and a map, Read stays false and Problem carries the cause, which is
  // how Present tells a failure from a drawing with no used groups.
  if (o.Result != ItemResult::Planned || !o.Mapped) {
    preview.Problem = ui::CauseText(o.Why, o.Error, o.Format ? o.Format->Name : nullptr);
    return preview;
  }
  preview.Read = true;
  const LayerPacker& p = o.Packer;
  for (int g = 0; g < 16; ++g) {
    if (p.GroupUsage[g].NewIndex < 0) continue;
    PreviewGroup group{g, p.GroupUsage[g].NewIndex, ShiftJisToUtf8(o.Names.Groups[g]), p.GroupUsage[g].Count, {}};
    for (int l = 0; l < 16; ++l) {
      // The layer rows lie group after group, so group 2, layer 5 is row 37. A NewIndex of 18 is
      // shown as layer 2, since the group's own new number stands on its parent row.
      const UsageRow& row = p.LayerUsage[g * 16 + l];
      if (row.NewIndex >= 0)
        group.Layers.push_back({l, row.NewIndex % 16, ShiftJisToUtf8(o.Names.Layers[g * 16 + l]), row.Count});
    }
    preview.Groups.push_back(std::move(group));
  }
  return preview;
}

PackingPreviewPane::PackingPreviewPane(FileSystem& fs, QWidget* parent) : QWidget(parent), fs_(fs) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  title_ = new QLabel(this);
  title_->setObjectName("PreviewTitle");
  // Ignored keeps a long file name from forcing the pane wider.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(title_);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName("PreviewTree");
  tree_->setColumnCount(3);
  tree_->setHeaderLabels({QString::fromUtf8(ui::kPreviewColumnNumber), QString::fromUtf8(ui::kPreviewColumnName),
                          QString::fromUtf8(ui::kPreviewColumnUses)});
  tree_->setRootIsDecorated(true);
  tree_->setUniformRowHeights(true);
  tree_->setFocusPolicy(Qt::NoFocus);
  tree_->setSelectionMode(QAbstractItemView::NoSelection);
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  layout->addWidget(tree_);
  Show({}, {});
}

// The flag is set under the lock so the worker cannot miss it between testing and sleeping. The
// join comes after the lock is released, because the worker needs the mutex to see the flag. A
// request still waiting is dropped, and fs must live until here.
PackingPreviewPane::~PackingPreviewPane() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

QString PackingPreviewPane::Title() const { return title_->text(); }

void PackingPreviewPane::Show(const std::string& path, const QString& display_name) {
  // Raised for an empty path too, so a read still under way cannot overwrite the hint.
  ++generation_;
  tree_->clear();
  if (path.empty()) {
    title_->setText(QString::fromUtf8(ui::kPreviewHint));
    emit Shown();
    return;
  }
  name_ = display_name;
  title_->setText(QString::fromUtf8(ui::kPreviewReading).arg(name_));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = true;
    pending_generation_ = generation_;
    pending_path_ = path;
  }
  wake_.notify_one();
  // Started at the first real path. The request is already stored, so the new thread finds it
  // without needing the notification above.
  if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
}

// Only the latest request is read: requests made while a file is read replace each other.
void PackingPreviewPane::Work() {
  for (;;) {
    uint64_t generation;
    std::string path;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || pending_; });
      if (quit_) return;
      pending_ = false;
      generation = pending_generation_;
      path = std::move(pending_path_);
    }
    // Read without the lock, so Show never waits for the file. If A (generation 2) is being read
    // when B (3) and C (4) are asked for, C replaces B, and A's result is dropped on arrival.
    PackingPreview preview = ReadPackingPreview(path, fs_);
    // Delivered on the window's thread; dropped with the pane should it be gone by then.
    QMetaObject::invokeMethod(
        this, [this, generation, preview = std::move(preview)] { Present(generation, preview); },
        Qt::QueuedConnection);
  }
}

void PackingPreviewPane::Present(uint64_t generation, const PackingPreview& preview) {
  if (generation != generation_) return;  // a newer selection is under way or shown
  if (!preview.Read) {
    title_->setText(QString::fromUtf8(ui::kPreviewProblem).arg(name_, QString::fromStdString(preview.Problem)));
  } else if (preview.Groups.empty()) {
    title_->setText(QString::fromUtf8(ui::kPreviewNoEntities).arg(name_));
  } else {
    title_->setText(QString::fromUtf8(ui::kPreviewTitle).arg(name_));
    for (const PreviewGroup& g : preview.Groups) {
      auto* item = new QTreeWidgetItem(
          tree_, {QString::fromUtf8(ui::kPreviewGroup).arg(g.Old).arg(g.New), QString::fromStdString(g.Name),
                  QString::number(g.Uses)});
      item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
      for (const PreviewLayer& l : g.Layers) {
        auto* child = new QTreeWidgetItem(
            item, {QString::fromUtf8(ui::kPreviewLayer).arg(l.Old).arg(l.New), QString::fromStdString(l.Name),
                   QString::number(l.Uses)});
        child->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
      }
    }
    // Expanded before the widths are measured, so that the layer rows count too.
    tree_->expandAll();
    tree_->resizeColumnToContents(0);
    tree_->resizeColumnToContents(2);
  }
  emit Shown();
}

}  // namespace kelvoran
