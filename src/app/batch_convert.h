#pragma once

#include <functional>
#include <string>
#include <vector>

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

// The status text shown while a file is converted.
std::string ConversionStatusText(const std::string& source, const std::string& output);

// Converts the named files of the listed folder into output_folder, in their order, as
// one planned batch: other extensions and files without their format's signature are
// passed over silently; status is told of each file before it is converted. Both folders
// end with '/'. Returns each file's outcome, in the order of names.
std::vector<ItemOutcome> ConvertListedFiles(const std::string& listed_folder,
                                            const std::vector<std::string>& names,
                                            const std::string& output_folder,
                                            const std::function<void(const std::string&)>& status,
                                            ConvertOptions options);

}  // namespace kelvoran
