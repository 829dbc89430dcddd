#pragma once

#include <string>

#include "conversion/convert.h"

namespace kelvoran {

// Why the convert button refuses to start, checked in this order.
enum class BatchRefusal {
  None,
  NoFolderTree,          // no search folder was chosen yet
  NoFileList,            // the list holds no file
  NoOutputFolder,        // no output folder was chosen
  OutputIsListedFolder,  // output and listed folder are the same text
};

// The output folder is compared as text, letter case included: a folder that differs
// only in case is taken as another folder.
BatchRefusal CheckBatch(bool folder_tree_ready, bool file_list_shown,
                        const std::string& output_folder, const std::string& listed_folder);

// Converts one listed file into output_folder by its format, chosen by the upper-cased
// extension and confirmed by the file's signature. Other extensions and files without
// the signature are passed over silently. Both folders end with '/'.
void ConvertListedFile(const std::string& listed_folder, const std::string& name,
                       const std::string& output_folder, const StatusSink& status,
                       const ConvertOptions& options);

}  // namespace kelvoran
