/*
 * Stands in for the desktop and the file system in tests, and makes and reads back the small
 * drawings they convert. The scripted desktop answers from queues the test fills beforehand and
 * records each request. The gate file system passes calls on to the real one, but can stop the
 * calling thread at a chosen output until another thread calls Release, or refuse a chosen folder.
 * A test therefore arms the gate before the batch starts, waits for Held, acts, then releases. The
 * fixture writers and the first-layer readers share one layer byte, group * 16 + layer.
 */
#include "test_support.h"

#include <cerrno>

#include <QtGlobal>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tools/drawing_files/jwc_files.h"
#include "tools/drawing_files/jwk_files.h"
#include "tools/drawing_files/jws_files.h"
#include "tools/drawing_files/jww_files.h"
#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "formats/jws/jws_file.h"
#include "util/file_io.h"

namespace kelvoran::testing {

Desktop::Answer ScriptedDesktop::ShowMessage(QWidget*, MessageKind kind, Buttons buttons,
                                             const std::string& text) {
  Messages.push_back({kind, buttons, text, {}});
  // An Ok box takes no answer from the queue, so a script lists answers for the Yes/No boxes
  // alone.
  if (buttons == Buttons::Ok) return Answer::Ok;
  if (Answers.empty()) return Answer::Yes;
  Answer answer = Answers.front();
  Answers.pop_front();
  return answer;
}

std::optional<std::string> ScriptedDesktop::ChooseFolder(QWidget*, const std::string& title,
                                                         const std::string& start_folder) {
  FolderTitles.push_back(title);
  FolderStarts.push_back(start_folder);
  if (Folders.empty()) return std::nullopt;
  // A queued nullopt is a scripted cancel, which lets a test cancel one dialog and answer the
  // next.
  std::optional<std::string> answer = Folders.front();
  Folders.pop_front();
  return answer;
}

bool ScriptedDesktop::EscapeHeld() {
  if (OnPoll) OnPoll();
  // OnPoll has already run, so it sees the count without this poll. Counting starts at 1, which is
  // why 0 never matches. With EscapeAtPoll = 2 the polls give false, true, false: Escape is down
  // for that one poll.
  return ++Polls == EscapeAtPoll;
}

void GateFileSystem::HoldAt(const std::string& output) {
  std::lock_guard<std::mutex> lock(mutex_);
  gate_ = output;
}

void GateFileSystem::HoldFirstOutputIn(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  output_folder_ = folder;
}

SystemHandle GateFileSystem::CreateTemporary(std::string& path_template, uint32_t permissions) {
  const SystemHandle file = FileSystem::CreateTemporary(path_template, permissions);
  std::lock_guard<std::mutex> lock(mutex_);
  // The folder is compared as a plain prefix, so it needs its closing slash: "a/out" would also
  // match "a/out2/x". A later temporary file there replaces the remembered handle.
  if (file != kNoHandle && !output_folder_.empty() &&
      path_template.compare(0, output_folder_.size(), output_folder_) == 0)
    written_output_ = file;
  return file;
}

int64_t GateFileSystem::Write(SystemHandle file, const void* buffer, size_t size) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The batch's look whether the folder ignores case makes a temporary file too, but
    // never writes into it: the first write is the first output's.
    if (!output_folder_.empty() && file == written_output_) {
      // Disarms this gate before waiting, so later writes, to this file or the next, pass straight
      // through.
      output_folder_.clear();
      held_ = true;
      // The wait gives up the mutex, without which Held and Release would block. The predicate
      // covers spurious wakeups and a Release that came first, when the wait returns at once.
      opened_.wait(lock, [this] { return released_; });
    }
  }
  return FileSystem::Write(file, buffer, size);
}

bool GateFileSystem::Held() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stays true after Release: it tells that a gate was reached, and a test can poll it from its
  // own thread.
  return held_;
}

void GateFileSystem::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  released_ = true;
  opened_.notify_all();
}

bool GateFileSystem::PutInPlace(SystemHandle temporary, const std::string& from, const std::string& to) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Needs the exact spelling of the path given to HoldAt; an empty gate_ holds nothing.
    if (!gate_.empty() && gate_ == to) {
      held_ = true;
      opened_.wait(lock, [this] { return released_; });
    }
  }
  // The real rename runs after the inner block has dropped the lock, so slow file work never
  // blocks Held or Release.
  return FileSystem::PutInPlace(temporary, from, to);
}

void GateFileSystem::DenyWritingIn(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  denied_ = folder;
  while (denied_.size() > 1 && (denied_.back() == '/' || denied_.back() == '\\')) denied_.pop_back();
}

bool GateFileSystem::CanWriteIn(const std::string& folder) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string f = folder;
    while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
    // Both sides have lost their trailing slashes, so "/a/b/" and "/a/b" match, while a lone "/"
    // is kept. Subfolders of the denied folder are not refused.
    if (!denied_.empty() && f == denied_) {
      // Callers that look at errno find the reason a real refusal would leave.
      errno = EACCES;
      return false;
    }
  }
  return FileSystem::CanWriteIn(folder);
}

SystemHandle GateFileSystem::OpenForReading(const std::string& path, Links links) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!gate_.empty() && gate_ == path) {
      held_ = true;
      opened_.wait(lock, [this] { return released_; });
    }
  }
  return FileSystem::OpenForReading(path, links);
}

SystemHandle GateFileSystem::OpenFolder(const std::string& path) {
  if (!failed_folder_.first.empty() && path == failed_folder_.first) {
    errno = failed_folder_.second;
    return kNoHandle;
  }
  return FileSystem::OpenFolder(path);
}

std::string Scratch::Folder(const std::string& name) const {
  // Creates missing parents too, and an existing folder is no error.
  std::filesystem::create_directories(FsPath(path_ + name));
  return path_ + name + "/";
}

std::string Scratch::File(const std::string& name, const std::string& content) const {
  // Binary mode keeps line ends as given on Windows. The unnamed stream closes at the end of this
  // statement, so the content is written out before the path is returned.
  std::ofstream(FsPath(path_ + name), std::ios::binary) << content;
  return path_ + name;
}

ByteString ReadFile(const std::string& path) {
  ByteString content;
  ReadWholeFile(path, content, SystemFileSystem());
  return content;
}

bool Exists(const std::string& path) { return std::filesystem::exists(FsPath(path)); }

std::filesystem::path FsPath(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
  return std::filesystem::path(path);  // the bytes as they are, UTF-8 or not
#endif
}

bool MakeFolderLink(const std::string& target, const std::string& link) {
  std::error_code error;
  // The overload with an error code reports a refusal instead of throwing, so the caller can react
  // to false.
  std::filesystem::create_directory_symlink(FsPath(target), FsPath(link), error);
  return !error;
}

void MakeReadOnly(const std::string& path) {
  using std::filesystem::perms;
  std::filesystem::permissions(FsPath(path), perms::owner_read | perms::group_read | perms::others_read);
}

namespace {

TEntBase On(int layer_byte) {
  TEntBase base;
  base.PenStyle = 1;
  base.PenColor = 1;
  // 0x42 is 66: 66 / 16 gives group 4 and 66 % 16 gives layer 2. LayerByteOf reverses it: 4 * 16 +
  // 2 = 66.
  base.LayerGroup = static_cast<uint16_t>(layer_byte / 16);
  base.Layer = static_cast<uint16_t>(layer_byte % 16);
  return base;
}

template <size_t N>
ByteString Bytes(const std::array<uint8_t, N>& bytes) {
  // The explicit length keeps zero bytes, at which a C string would end.
  return ByteString(reinterpret_cast<const char*>(bytes.data()), N);
}

int LayerByteOf(const TEntBase& base) { return base.LayerGroup * 16 + base.Layer; }

void Written(bool ok, const std::string& path) {
  // qFatal ends the test program, so a missing fixture is reported here and not as a puzzling
  // failure later.
  if (!ok) qFatal("fixture %s could not be written", path.c_str());
}

}  // namespace

void WriteJww(const std::string& path, const ByteString& memo, int layer_byte, const ByteString& layer_name) {
  auto doc = std::make_unique<TJwwDocument>();
  ClearJwwDocument(*doc);
  doc->Header.Magic = ByteString(jww::JwwSignature());
  doc->Header.Version = doc->Drawing.Version = 600;
  doc->Header.Memo = memo;
  AppendEntity(doc->Drawing.Entities, TEntSen{On(layer_byte)});
  // The layer table is indexed by the same combined byte as the entity, so the name lands on the
  // line's own layer.
  doc->Drawing.Layers[layer_byte].Name = layer_name;
  Written(WriteJwwFile(path, *doc, 600), path);
}

void WriteJws(const std::string& path, int layer_byte) {
  auto doc = std::make_unique<TJwsDocument>();
  ClearJwsDocument(*doc);
  doc->Header.Magic = ByteString(JwsSignature());
  doc->Header.Version = doc->Drawing.Version = 600;
  AppendEntity(doc->Drawing.Entities, TEntSen{On(layer_byte)});
  Written(WriteJwsFile(path, *doc, 600), path);
}

void WriteJwc(const std::string& path, const ByteString& memo1, const ByteString& memo2,
              int layer_byte) {
  auto doc = std::make_unique<TJwcDocument>();
  ClearJwcDocument(*doc);
  doc->Header.Signature = Bytes(JwcSignature);
  doc->Header.FloatScales = false;  // this signature does not announce float scales
  doc->Header.Memo1 = memo1;
  doc->Header.Memo2 = memo2;
  TSen2 line;
  line.LayerByte = static_cast<uint8_t>(layer_byte);
  doc->SenList.push_back(line);
  // The header's count must agree with the one line just added to the list.
  doc->Header.SetSenCount(1);
  Written(WriteJwcFile(path, *doc), path);
}

void WriteJwk(const std::string& path, const ByteString& memo1, const ByteString& memo2,
              int layer_byte) {
  auto doc = std::make_unique<TJwkDocument>();
  ClearJwkDocument(*doc);
  doc->Header.Signature = Bytes(JwkSignature);
  doc->Header.Memo1 = memo1;
  doc->Header.Memo2 = memo2;
  TSen2 line;
  line.LayerByte = static_cast<uint8_t>(layer_byte);
  doc->SenList.push_back(line);
  doc->Header.SenCount = 1;
  Written(WriteJwkFile(path, *doc), path);
}

int JwwFirstLayerByte(const std::string& path) {
  auto doc = std::make_unique<TJwwDocument>();
  // -1 lies outside the byte range, so no real layer can be mistaken for a failed read or a
  // drawing without lines.
  if (!ReadJwwFile(path, *doc) || doc->Drawing.Entities.Lines.empty()) return -1;
  return LayerByteOf(doc->Drawing.Entities.Lines[0].Base);
}

int JwsFirstLayerByte(const std::string& path) {
  auto doc = std::make_unique<TJwsDocument>();
  if (!ReadJwsFile(path, *doc) || doc->Drawing.Entities.Lines.empty()) return -1;
  return LayerByteOf(doc->Drawing.Entities.Lines[0].Base);
}

int JwcFirstLayerByte(const std::string& path) {
  auto doc = std::make_unique<TJwcDocument>();
  if (!ReadJwcFile(path, *doc) || doc->SenList.empty()) return -1;
  // Here the group and layer are already packed in one byte, so nothing has to be combined.
  return doc->SenList[0].LayerByte;
}

int JwkFirstLayerByte(const std::string& path) {
  auto doc = std::make_unique<TJwkDocument>();
  if (!ReadJwkFile(path, *doc) || doc->SenList.empty()) return -1;
  return doc->SenList[0].LayerByte;
}

}  // namespace kelvoran::testing
