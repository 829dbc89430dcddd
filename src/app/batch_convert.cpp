#include "app/batch_convert.h"

#include "app/file_list.h"
#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "formats/jws/jws_file.h"
#include "formats/jww/jww_file.h"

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
  const std::string output = output_folder + name;
  const std::string ext = UpperExtension(name);
  if (ext == ".JWW") {
    if (IsJwwFile(source)) ConvertJwwFile(source, output, status, options);
  } else if (ext == ".JWS") {
    if (IsJwsFile(source)) ConvertJwsFile(source, output, status, options);
  } else if (ext == ".JWC") {
    if (IsJwcFile(source)) ConvertJwcFile(source, output, status, options);
  } else if (ext == ".JWK") {
    if (IsJwkFile(source)) ConvertJwkFile(source, output, status, options);
  }
}

}  // namespace kelvoran
