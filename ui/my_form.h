// The base of every window of the program: the main window and each
// dialog. One application-wide event filter gives them their keys before
// the focused control sees them: Escape closes a dialog (the main window
// routes its keys through its own command table), and F1 opens the
// window's help topic, its HelpContext, unless the focused control serves
// its own help (it sets the property kOwnHelpProperty, as the code editor
// does). A popup or an open item editor keeps every key: Escape then
// cancels the popup or the edit, never the window.
#pragma once

#include <QDialog>

class QKeyEvent;

namespace torvan {

// A widget with this property set to true gets F1 itself.
constexpr const char* kOwnHelpProperty = "torvanOwnHelp";

class TMyWindow {
 public:
  virtual ~TMyWindow() = default;
  // Asked with `act` false whether the window takes the key (so that no
  // shortcut of a control fires for it), then with `act` true to act on
  // it; `focus` is the control the key was sent to. True: the key is the
  // window's and no control sees it.
  virtual bool WindowKey(const QKeyEvent& key, QWidget* focus, bool act) = 0;
  // F1: the help topic of HelpContext; "No help is installed" when there
  // is no help.
  void HelpRequested() const;

  int HelpContext = 0;
};

class TMyForm : public QDialog, public TMyWindow {
  Q_OBJECT

 public:
  explicit TMyForm(QWidget* parent = nullptr);
  // Escape rejects the dialog, whether or not it has a Cancel button.
  bool WindowKey(const QKeyEvent& key, QWidget* focus, bool act) override;
};

// Installs the one filter on the application (once; later calls do
// nothing). TMyForm does it; a main window calls it itself. The same filter
// gives a window that opened a modal box its activation and focus back
// when the box closes, and shows the controls' hints.
void InstallWindowKeys();
// How long a control's hint stays up, in milliseconds (0: Qt's own time,
// which depends on the text's length).
void SetHintHidePause(int milliseconds);
int HintHidePause();
// Whether `widget` is (inside) an item view's in-place editor.
bool ItemEditorOpen(const QWidget* widget);
// A key without modifiers (the keypad's mark aside).
bool PlainKey(const QKeyEvent& key, int code);

} // namespace torvan
