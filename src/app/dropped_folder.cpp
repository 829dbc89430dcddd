/*
 * Turns dragged data into a folder path, giving nothing at the first check that fails; the disk is
 * asked last, through fs.
 */
#include "app/dropped_folder.h"

#include <QMimeData>
#include <QUrl>

#include "app/app_paths.h"
#include "app/qt_path.h"
#include "util/file_io.h"

namespace kelvoran {

namespace {

#ifdef _WIN32
// Explorer's URLs are UTF-16 names: "file:///C:/図面" and, for a share, "file://server/share".
std::string LocalPath(const QUrl& url) { return PathFromQt(url.toLocalFile()); }
#else
// The fully encoded path is plain ASCII, so toLatin1 loses nothing and "%90%EC" comes back as
// bytes 0x90 0xEC, which decoding into a QString would not preserve.
std::string LocalPath(const QUrl& url) {
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}
#endif

}  // namespace

std::optional<std::string> DroppedFolder(const QMimeData* data, FileSystem& fs) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
  const QUrl url = data->urls().front();
  if (!url.isLocalFile()) return std::nullopt;
  std::string folder = LocalPath(url);
  if (folder.empty() || !DirectoryExists(folder, fs)) return std::nullopt;
  return WithSeparator(folder);
}

}  // namespace kelvoran
