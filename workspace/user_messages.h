// What the workspace model says to the user: the information box of a
// rejected duplicate name and the yes/no confirmation. The windows install
// their own; without one the messages go to the run-time's host.
#pragma once

#include <string_view>

namespace torvan {

class IUserMessages {
 public:
  virtual ~IUserMessages() = default;
  // An information box with an OK button.
  virtual void ShowInformation(std::string_view text) = 0;
  // An error box with an OK button.
  virtual void ShowError(std::string_view text) { ShowInformation(text); }
  // A confirmation with Yes and No; true for Yes.
  virtual bool ConfirmYesNo(std::string_view text) = 0;
};

// The messages in use; never null.
IUserMessages& UserMessages();
// Installs `messages` (null: back to the host's) and returns the previous one.
IUserMessages* SetUserMessages(IUserMessages* messages);

bool ConfirmYesNo(std::string_view text);

} // namespace torvan
