#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace kelvoran {

// Everything the window asks of the desktop around it: message boxes, the beep, the two
// folder choosers, handing a file to its associated application, and the Escape poll of
// the blocking searches. The window talks to the user only through this, so tests can
// answer the dialogs and press Escape at a chosen moment.
class Desktop {
 public:
  enum class MessageKind { Error, Information, Confirmation };
  enum class Buttons { Ok, YesNo };
  enum class Answer { Ok, Yes, No };

  virtual ~Desktop() = default;

  virtual void Beep() = 0;
  virtual Answer ShowMessage(QWidget* parent, MessageKind kind, Buttons buttons,
                             const std::string& text) = 0;
  // A message with an OK button whose details (empty for none) the user can unfold: for
  // lists too long to read in a box.
  virtual void ShowMessageWithDetails(QWidget* parent, MessageKind kind, const std::string& text,
                                      const std::string& details) = 0;

  // Lets the user pick a folder, starting in start_folder. The answer is the chosen
  // folder ending with a separator, or nothing when the user cancels. Paths are as the
  // file system seam takes them.
  virtual std::optional<std::string> ChooseFolder(QWidget* parent, const std::string& title,
                                                  const std::string& start_folder) = 0;

  // Opens a file with the application the desktop associates with it. When there is
  // none, or it cannot be started, no_program is called, possibly later.
  virtual void OpenWithAssociatedApplication(const std::string& path,
                                             std::function<void()> no_program) = 0;

  // Lets pending window events through (repaints; user input meanwhile is dropped so a
  // blocking search cannot be re-entered) and tells whether Escape was pressed since the
  // last poll.
  virtual bool EscapeHeld() = 0;
  virtual void ProcessPendingEvents() = 0;
};

}  // namespace kelvoran
