// The program's host for scripts and the workspace: the Qt host of the
// forms library (events, cursors, dialogs, message boxes, the clipboard
// and the application frame's output pane), and the workspace's messages.
#pragma once

#include "forms/qt_host_base.h"
#include "workspace/user_messages.h"

namespace torvan {

class TQtHost final : public TQtHostBase {};

// The workspace's messages as message boxes over the active window.
class TQtMessages final : public IUserMessages {
 public:
  void ShowInformation(std::string_view text) override;
  void ShowError(std::string_view text) override;
  bool ConfirmYesNo(std::string_view text) override;
};

} // namespace torvan
