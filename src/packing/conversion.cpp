#include "packing/conversion.h"

#include "packing/output_file.h"
#include "util/file_io.h"

namespace kelvoran {

std::string ConversionStatusText(const std::string& source, const std::string& output) {
  return "ファイル「" + source + "」→「" + output + "」変換中です。";
}

std::string BackupPathOf(const std::string& path) {
  std::string folder = FolderOf(path);
  std::string name = NameOf(path);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return folder + name + ".BAK";
}

void BackupOutputFile(const std::string& path, FileSystem& fs) {
  if (!FileExists(path)) return;
  std::string backup = BackupPathOf(path);
  if (FileExists(backup)) RemoveFile(backup, fs);
  RenameFile(path, backup, fs);
}

ConvertResult RunConversion(const std::string& source, const std::string& output,
                            const StatusSink& status, const ConversionSteps& steps,
                            FileSystem& fs) {
  if (status) status(ConversionStatusText(source, output));

  // Moving the output aside must never move the user's original: refuse an output (or
  // its backup name) that is the source file itself, however the path was spelt.
  if (IsSameFile(source, output) || IsSameFile(source, BackupPathOf(output)))
    return ConvertResult::SameAsSource;

  ByteString data;
  if (!ReadWholeFile(source, data, fs) || !steps.Read(data)) return ConvertResult::ReadFailed;
  const size_t source_size = data.size();
  // The source bytes are not needed while the output is built. Assigning an empty string
  // would keep the buffer; swapping hands it to a temporary that frees it.
  ByteString().swap(data);

  BackupOutputFile(output, fs);
  LayerPacker packer;
  steps.Pack(packer);

  // A file still at the output name means the backup could not be made; replacing it
  // would lose it, so the conversion fails instead.
  // The output is about as large as the source. Reserving that once (untouched capacity
  // costs no memory) spares the buffer its doublings, each a copy of all written so far.
  ByteString out;
  out.reserve(source_size + source_size / 8 + 64 * 1024);
  bool written = !FileExists(output) && steps.Write(out) && WriteOutputFile(output, out, fs);
  // The output appears only by an atomic rename, so a failed write leaves no partial
  // file under the output name and nothing there to delete.
  if (steps.AfterWrite) steps.AfterWrite();
  return written ? ConvertResult::Converted : ConvertResult::WriteFailed;
}

}  // namespace kelvoran
