#include "app/dropped_folder.h"

#include <QMimeData>
#include <QUrl>

#include "util/file_io.h"

namespace kelvoran {

std::optional<std::string> DroppedFolder(const QMimeData* data, FileSystem& fs) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
  const QUrl url = data->urls().front();
  if (!url.isLocalFile()) return std::nullopt;
  std::string folder =
      QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  if (folder.empty() || !DirectoryExists(folder, fs)) return std::nullopt;
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace kelvoran
