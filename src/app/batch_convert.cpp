#include "app/batch_convert.h"

#include <optional>

#include "conversion/drawing_format.h"

namespace kelvoran {

BatchRefusal CheckBatch(bool folder_tree_ready, bool file_list_shown,
                        const std::string& output_folder, const std::string& listed_folder) {
  if (!folder_tree_ready) return BatchRefusal::NoFolderTree;
  if (!file_list_shown) return BatchRefusal::NoFileList;
  if (output_folder.empty()) return BatchRefusal::NoOutputFolder;
  if (output_folder == listed_folder) return BatchRefusal::OutputIsListedFolder;
  return BatchRefusal::None;
}

void ConvertListedFile(const std::string& listed_folder, const std::string& name,
                       const std::string& output_folder, const StatusSink& status,
                       const ConvertOptions& options) {
  const std::string source = listed_folder + name;
  std::optional<DrawingFormat> format = FormatForFileName(name);
  if (format && HasFormatSignature(*format, source))
    ConvertFile(*format, source, output_folder + name, status, options);
}

}  // namespace kelvoran
