#pragma once

#include <QTemporaryDir>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/desktop.h"
#include "util/byte_string.h"
#include "util/file_system.h"

namespace kelvoran::testing {

// Answers the window's dialogs from a script and records what the user would have seen.
class ScriptedDesktop : public Desktop {
 public:
  struct Message {
    Desktop::MessageKind Kind;
    Desktop::Buttons Buttons;
    std::string Text;
    std::string Details;
  };

  void Beep() override { ++Beeps; }
  Answer ShowMessage(QWidget*, MessageKind kind, Buttons buttons, const std::string& text) override;
  void ShowMessageWithDetails(QWidget*, MessageKind kind, const std::string& text,
                              const std::string& details) override {
    Messages.push_back({kind, Buttons::Ok, text, details});
  }
  std::optional<std::string> ChooseFolder(QWidget*, const std::string& title,
                                          const std::string& start_folder) override;
  void OpenWithAssociatedApplication(const std::string& path,
                                     std::function<void()> no_program) override {
    Opened.push_back(path);
    if (!HasProgram) no_program();
  }
  bool EscapeHeld() override;
  void ProcessPendingEvents() override {
    if (OnPoll) OnPoll();
  }

  int Beeps = 0;
  std::vector<Message> Messages;
  std::deque<Answer> Answers;  // for Yes/No boxes; Yes when empty
  std::deque<std::optional<std::string>> Folders;  // the folder dialog's answers; cancel when empty
  std::vector<std::string> FolderTitles, FolderStarts;
  std::vector<std::string> Opened;
  bool HasProgram = true;  // whether the desktop has a program for the files opened
  int EscapeAtPoll = 0;  // 1 = Escape is down at the first poll; 0 = never
  int Polls = 0;
  std::function<void()> OnPoll;  // what the user does while a search lets events through
};

// The real file system, except that the rename that puts one chosen output in place waits
// until the test releases it: a batch caught in the middle of a file.
class GateFileSystem : public FileSystem {
 public:
  ~GateFileSystem() override { Release(); }
  void HoldAt(const std::string& output);
  // The first write of an output into folder waits at the gate: a batch caught in the
  // middle of its first file (whose output then waits for its group, not for a rename).
  void HoldFirstOutputIn(const std::string& folder);
  SystemHandle CreateTemporary(std::string& path_template, uint32_t permissions) override;
  int64_t Write(SystemHandle file, const void* buffer, size_t size) override;
  bool Held();     // the batch is waiting at the gate
  void Release();  // lets it go on; the gate stays open
  bool PutInPlace(SystemHandle temporary, const std::string& from, const std::string& to) override;
  // The gate holds the opening of that path for reading as well.
  SystemHandle OpenForReading(const std::string& path, Links links) override;
  // A folder the user may not write in, whoever runs the tests (root writes anywhere).
  void DenyWritingIn(const std::string& folder);
  bool CanWriteIn(const std::string& folder) override;
  // The folder cannot be opened, with that errno: a folder without the right to read it,
  // also for a test run by the superuser, whom the permission bits do not stop.
  void FailFolder(const std::string& folder, int error) { failed_folder_ = {folder, error}; }
  SystemHandle OpenFolder(const std::string& path) override;

 private:
  std::pair<std::string, int> failed_folder_;
  std::mutex mutex_;
  std::string denied_;
  std::condition_variable opened_;
  std::string gate_;
  std::string output_folder_;              // HoldFirstOutputIn's, until its gate has held
  SystemHandle written_output_ = kNoHandle;  // the last temporary file made there
  bool held_ = false;
  bool released_ = false;
};

// A scratch folder removed with its content; Path() ends with '/'.
class Scratch {
 public:
  Scratch() : path_(dir_.path().toStdString() + "/") {}
  const std::string& Path() const { return path_; }
  std::string Folder(const std::string& name) const;  // created, ends with '/'
  std::string File(const std::string& name, const std::string& content = "x") const;

 private:
  QTemporaryDir dir_;
  std::string path_;
};

ByteString ReadFile(const std::string& path);
bool Exists(const std::string& path);

// A path of the tests for std::filesystem. The tests' paths are the seam's (UTF-8 on
// Windows), and a narrow string would be read in the ANSI code page there.
std::filesystem::path FsPath(const std::string& path);
// Makes link a symbolic link to the folder target; false when the system lets this user
// make none (Wine makes none; Windows only with a privilege or in developer mode).
bool MakeFolderLink(const std::string& target, const std::string& link);
// Takes the right to write the file away: mode 0444, or on Windows the read-only attribute.
void MakeReadOnly(const std::string& path);

// Small drawings written by the formats' own writers, each with one entity on the given
// layer (group * 16 + layer) so that a conversion has something to move.
// A JWW drawing may name the entity's layer (Shift-JIS bytes).
void WriteJww(const std::string& path, const ByteString& memo, int layer_byte = 0x42,
              const ByteString& layer_name = {});
void WriteJws(const std::string& path, int layer_byte = 0x42);
void WriteJwc(const std::string& path, const ByteString& memo1, const ByteString& memo2,
              int layer_byte = 0x42);
void WriteJwk(const std::string& path, const ByteString& memo1, const ByteString& memo2,
              int layer_byte = 0x42);

// Layer byte of the first entity of a converted file, to tell a packed output.
int JwwFirstLayerByte(const std::string& path);
int JwsFirstLayerByte(const std::string& path);
int JwcFirstLayerByte(const std::string& path);
int JwkFirstLayerByte(const std::string& path);

}  // namespace kelvoran::testing
