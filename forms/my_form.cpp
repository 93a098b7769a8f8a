/*
 * Takes the F1 and Escape keys for the program's windows before the focused control sees them. One
 * event filter on the application object finds the window that the receiving widget belongs to and
 * lets it answer through HelpRequested or WindowKey. Qt sends such a key first as a
 * ShortcutOverride, where it is just claimed, and then as a KeyPress, where it acts. Constructing
 * a TMyForm puts the filter in place if it is not there yet.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <string>

#include "forms/UMyForm.h"
#include "forms/guarded.h"
#include "platform/help.h"
#include "workspace/user_messages.h"

namespace torvan {

namespace {

class TWindowKeys final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    return GuardedValue(false, [&] { return WindowKeyEvent(watched, static_cast<QKeyEvent*>(event)); });
  }

 private:
  static bool WindowKeyEvent(QObject* watched, QKeyEvent* key) {
    // An open popup keeps its keys, so Escape closes a menu or drop-down list and not the form
    // behind it.
    if (!watched->isWidgetType() || QApplication::activePopupWidget()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* window = dynamic_cast<TMyWindow*>(widget->window());
    if (!window) return false;
    // A key a control left unused travels up to its parents: the control
    // that had it first is the focused one below the receiver.
    if (QWidget* focus = QApplication::focusWidget(); focus && widget->isAncestorOf(focus))
      widget = focus;
    const bool act = key->type() == QEvent::KeyPress;
    bool taken = false;
    if (PlainKey(*key, Qt::Key_F1)) {
      if (widget->property(kOwnHelpProperty).toBool()) return false;
      taken = true;
      if (act) window->HelpRequested();
    } else {
      taken = window->WindowKey(*key, widget, act);
    }
    if (taken) key->accept();
    return taken;
  }
};

} // namespace

void TMyWindow::HelpRequested() const {
  if (Help().HtmlHelpCall(THelp::hcHelpContext, std::to_string(HelpContext)) ==
      THelpResult::NoHelpInstalled)
    UserMessages().ShowInformation(THelp::kNoHelpMessage);
}

TMyForm::TMyForm(QWidget* parent) : QDialog(parent) {
  InstallWindowKeys();
}

bool TMyForm::WindowKey(const QKeyEvent& key, QWidget* focus, bool act) {
  // Escape during an item edit is left to the editor; taken here, it would close the whole form.
  if (!PlainKey(key, Qt::Key_Escape) || ItemEditorOpen(focus)) return false;
  if (act) reject();
  return true;
}

void InstallWindowKeys() {
  static QPointer<TWindowKeys> filter;
  // The application owns the filter, and the QPointer turns null when it is deleted, so a later
  // call can install a new one.
  if (filter || !qApp) return;
  filter = new TWindowKeys(qApp);
  qApp->installEventFilter(filter);
}

bool ItemEditorOpen(const QWidget* widget) {
  // Item editors live on their view's viewport.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    if (!parent) break;
    if (auto* view = qobject_cast<const QAbstractItemView*>(parent->parentWidget()))
      if (view->viewport() == parent) return true;
  }
  return false;
}

bool PlainKey(const QKeyEvent& key, int code) {
  return key.key() == code && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace torvan
