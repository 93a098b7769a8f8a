/*
 * Sends the model's messages to the installed object or, while there is none, to the run-time's
 * host, choosing anew at each call.
 */
#include "workspace/user_messages.h"

#include "runtime/host.h"

namespace torvan {

namespace {

class THostMessages final : public IUserMessages {
 public:
  void ShowInformation(std::string_view text) override {
    CurrentHost().ShowMessage(text, mkInformation);
  }
  bool ConfirmYesNo(std::string_view text) override { return CurrentHost().Confirm(text); }
};

struct TMessagesPlace {
  THostMessages Host;
  IUserMessages* Current = nullptr;
};

TMessagesPlace& Place() {
  static TMessagesPlace place;
  return place;
}

} // namespace

IUserMessages& UserMessages() {
  TMessagesPlace& p = Place();
  return p.Current ? *p.Current : p.Host;
}

// The pointer is kept without ownership: the object must outlive its installation, and the
// returned one lets the caller restore it.
IUserMessages* SetUserMessages(IUserMessages* messages) {
  IUserMessages* previous = Place().Current;
  Place().Current = messages;
  return previous;
}

bool ConfirmYesNo(std::string_view text) {
  return UserMessages().ConfirmYesNo(text);
}

} // namespace torvan
