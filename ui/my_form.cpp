#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QToolTip>
#include <algorithm>
#include <string>
#include <vector>

#include "ui/my_form.h"
#include "ui/guarded.h"
#include "platform/help.h"
#include "workspace/user_messages.h"

namespace torvan {

namespace {

int hintHidePause = 0; // ms; 0: Qt's own

class TWindowKeys final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && widget->isModal())
        Guarded([&] { type == QEvent::Show ? ModalShown(widget) : ModalHidden(widget); });
      return false;
    }
    if (type == QEvent::ToolTip && watched->isWidgetType())
      return GuardedValue(false, [&] { return ShowHint(static_cast<QWidget*>(watched), event); });
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    return GuardedValue(false,
                        [&] { return WindowKeyEvent(watched, static_cast<QKeyEvent*>(event)); });
  }

 private:
  // A control's own hint stays up for the hint hide pause, unless the
  // control chose a time of its own.
  static bool ShowHint(QWidget* widget, QEvent* event) {
    if (hintHidePause <= 0 || widget->toolTip().isEmpty() || widget->toolTipDuration() > 0)
      return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), hintHidePause);
    return true;
  }

  // A modal box or dialog and the window, with its focused control, that
  // was active when it opened.
  struct TOpener {
    QPointer<QWidget> Modal;
    QPointer<QWidget> Window;
    QPointer<QWidget> Focus;
  };
  std::vector<TOpener> openers_;

  void ModalShown(QWidget* modal) {
    // A box's parent is the window that opened it; a box without one
    // belongs to the window active as it opens.
    QWidget* window =
        modal->parentWidget() ? modal->parentWidget()->window() : QApplication::activeWindow();
    if (!window || window == modal) return;
    std::erase_if(openers_, [&](const TOpener& o) { return !o.Modal || o.Modal == modal; });
    openers_.push_back({modal, window, window->focusWidget()});
  }

  // The window that opened a modal box gets the activation and its focus
  // back when the box goes: with no window manager to hand it back, the
  // next keys would go nowhere.
  void ModalHidden(QWidget* modal) {
    const auto it = std::find_if(openers_.begin(), openers_.end(),
                                 [&](const TOpener& o) { return o.Modal == modal; });
    if (it == openers_.end()) return;
    const TOpener opener = *it;
    openers_.erase(it);
    QWidget* window = opener.Window;
    if (!window || !window->isVisible()) return;
    // Another modal box still up keeps the activation.
    if (QWidget* other = QApplication::activeModalWidget();
        other && other != modal && other != window)
      return;
    if (QWidget* focus = opener.Focus;
        focus && focus->window() == window && focus->isVisible() && focus->isEnabled())
      focus->setFocus(Qt::ActiveWindowFocusReason);
    window->activateWindow();
  }

  static bool WindowKeyEvent(QObject* watched, QKeyEvent* key) {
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
  if (!PlainKey(key, Qt::Key_Escape) || ItemEditorOpen(focus)) return false;
  if (act) reject();
  return true;
}

void SetHintHidePause(int milliseconds) {
  hintHidePause = milliseconds;
  InstallWindowKeys();
}

int HintHidePause() {
  return hintHidePause;
}

void InstallWindowKeys() {
  static QPointer<TWindowKeys> filter;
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
