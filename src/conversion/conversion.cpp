#include "conversion/conversion.h"

#include <sys/stat.h>

#include <exception>

#include "conversion/output_file.h"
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

namespace {

void ReserveForFile(const std::string& path, ByteString& buffer) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
  size_t size = static_cast<size_t>(st.st_size);
  try {
    buffer.reserve(size + size / 8 + 64 * 1024);
  } catch (const std::exception&) {
    // Only a head start: the read sizes the buffer itself.
  }
}

}  // namespace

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

  // One buffer holds the source and then the output, which is about as large: the pages
  // the source was read into are in memory already, and room for some growth (capacity
  // left untouched costs no memory) spares the output a doubling, a copy of all written.
  ByteString buffer;
  ReserveForFile(source, buffer);
  if (!ReadWholeFile(source, buffer, fs) || !steps.Read(buffer)) return ConvertResult::ReadFailed;
  buffer.clear();  // the source bytes are not needed while the output is built

  BackupOutputFile(output, fs);
  LayerPacker packer;
  steps.Pack(packer);

  // A file still at the output name means the backup could not be made; replacing it
  // would lose it, so the conversion fails instead.
  bool written =
      !FileExists(output) && steps.Write(buffer) && WriteOutputFile(output, buffer, fs);
  // The output appears only by an atomic rename, so a failed write leaves no partial
  // file under the output name and nothing there to delete.
  if (steps.AfterWrite) steps.AfterWrite();
  return written ? ConvertResult::Converted : ConvertResult::WriteFailed;
}

}  // namespace kelvoran
