#include "app/batch_convert.h"

#include "conversion/batch_plan.h"

namespace kelvoran {

BatchRefusal CheckBatch(bool folder_tree_ready, bool file_list_shown,
                        const std::string& output_folder, const std::string& listed_folder) {
  if (!folder_tree_ready) return BatchRefusal::NoFolderTree;
  if (!file_list_shown) return BatchRefusal::NoFileList;
  if (output_folder.empty()) return BatchRefusal::NoOutputFolder;
  if (output_folder == listed_folder) return BatchRefusal::OutputIsListedFolder;
  return BatchRefusal::None;
}

std::string ConversionStatusText(const std::string& source, const std::string& output) {
  return "ファイル「" + source + "」→「" + output + "」変換中です。";
}

std::vector<ItemOutcome> ConvertListedFiles(const std::string& listed_folder,
                                            const std::vector<std::string>& names,
                                            const std::string& output_folder,
                                            const std::function<void(const std::string&)>& status,
                                            ConvertOptions options) {
  std::vector<BatchSource> sources;
  for (const std::string& name : names) sources.push_back({listed_folder + name, name, {}});
  const std::vector<PlannedItem> plan = PlanBatch(sources, output_folder);
  OutputTree outputs(output_folder);
  options.Outputs = &outputs;
  std::vector<ItemOutcome> outcomes(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].Verdict != ItemResult::Converted) {
      outcomes[i].Result = plan[i].Verdict;
      outcomes[i].Why = plan[i].Why;
      outcomes[i].Reason = plan[i].Reason;
      outcomes[i].Format = plan[i].Format;
      continue;
    }
    if (status) status(ConversionStatusText(plan[i].Source, plan[i].Output));
    outcomes[i] = ConvertItem(plan[i].Source, plan[i].Output, options);
  }
  return outcomes;
}

}  // namespace kelvoran
