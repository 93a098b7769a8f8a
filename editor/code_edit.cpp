#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QFontInfo>
#include <algorithm>

#include "editor/code_edit.h"
#include "editor/find_dialogs.h"
#include "editor/key_map.h"
#include "ui/my_form.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "platform/codepage.h"
#include "platform/help.h"
#include "workspace/settings.h"
#include "workspace/user_messages.h"

namespace torvan {

namespace {

QPointer<TCodeEdit>& LastFocusedEditor() {
  static QPointer<TCodeEdit> editor;
  return editor;
}

QColor Rgb(uint32_t c) {
  return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | c));
}

// One character as the editor's text holds it; 0 when Windows-1252 has no
// such character.
char ToAnsiChar(char32_t cp) {
  if (cp > 0xFFFF) return 0;
  const std::string c = Utf16ToCp1252(std::u16string(1, static_cast<char16_t>(cp)));
  if (c.size() != 1 || (c[0] == '?' && cp != U'?')) return 0;
  return c[0];
}

} // namespace

// ---- the editor's surroundings ------------------------------------------

class TCodeEdit::THost : public IEditorHost {
 public:
  explicit THost(TCodeEdit& owner) : owner_(owner) {}

  void Beep() override { QApplication::beep(); }
  void Information(std::string_view text) override {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), ToQString(text),
                    QMessageBox::Ok, &owner_);
    box.exec();
  }
  TReplaceAnswer ConfirmReplace(std::string_view text) override {
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("Confirm"), ToQString(text),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll, &owner_);
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes: return TReplaceAnswer::Yes;
    case QMessageBox::No: return TReplaceAnswer::No;
    case QMessageBox::YesToAll: return TReplaceAnswer::YesToAll;
    default: return TReplaceAnswer::Cancel;
    }
  }
  bool FindDialog(std::string& findText) override { return TFFindDlg::Execute(findText, &owner_); }
  bool ReplaceDialog(TFindReplace& values) override {
    return TFindReplaceDlg::Execute(values, &owner_);
  }
  bool ClipboardHasText() override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
  }
  // Characters the code page lacks arrive as "?".
  std::string ClipboardText() override { return FromQString(QGuiApplication::clipboard()->text()); }
  // Line ends on the clipboard are LF, as other Linux programs expect.
  void SetClipboardText(std::string_view text) override {
    std::string lf;
    lf.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    QGuiApplication::clipboard()->setText(ToQString(lf));
  }
  void CommandSelector() override {}
  void Help(std::string_view keyword) override {
    const std::string word(keyword);
    if (owner_.OnHelp) {
      owner_.OnHelp(word);
      return;
    }
    if (torvan::Help().HtmlHelpKeyword(word) == THelpResult::NoHelpInstalled)
      UserMessages().ShowInformation(THelp::kNoHelpMessage);
  }

 private:
  TCodeEdit& owner_;
};

// ---- construction ---------------------------------------------------------

TCodeEdit::TCodeEdit(QWidget* parent)
    : TCodeEditorWidget(parent), host_(std::make_unique<THost>(*this)), core_(host_.get()) {
  core_.OnHighlight = [this]() -> std::unique_ptr<IHighlight> {
    return OnHighlight ? OnHighlight() : nullptr;
  };
  core_.OnChange = [this] {
    if (OnChange) OnChange();
  };
  core_.OnCursorChange = [this](int32_t x, int32_t y) {
    if (OnCursorChange) OnCursorChange(x, y);
  };
  core_.OnGutterClick = [this](int32_t line) {
    if (OnGutterClick) OnGutterClick(line);
  };
  core_.OnLineInfo = [this](int32_t line, bool& valid, int32_t& mode) {
    if (OnLineInfo) OnLineInfo(line, valid, mode);
  };
  core_.FontMetrics = [this](int32_t size, int32_t& width, int32_t& height) {
    MeasureFont(size);
    const QFontMetrics metrics(font_);
    width = metrics.horizontalAdvance(QLatin1Char('a'));
    height = metrics.height();
  };

  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::IBeamCursor);
  // F1 is the editor's word help, not the window's topic.
  setProperty(kOwnHelpProperty, true);
  viewport()->setProperty(kOwnHelpProperty, true);

  connect(&caretTimer_, &QTimer::timeout, this, [this] {
    Guarded([this] {
      caretOn_ = !caretOn_;
      viewport()->update(CaretRect());
    });
  });

  SetFontSize(10);
  BuildPopup();
  resize(121, 60);
  core_.SetClientSize(viewport()->width(), viewport()->height());
  Sync();
}

TCodeEdit::~TCodeEdit() = default;

TCodeEdit* TCodeEdit::LastFocused() {
  return LastFocusedEditor().data();
}

QFont CodeEditorFont(int32_t size) {
  const QString family = ToQString(CFG().FontName.view());
  QFont font;
  if (family.isEmpty() || !QFontDatabase::hasFamily(family)) {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  } else {
    font = QFont(family);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
  }
  if (size > 0) font.setPointSize(size);
  return font;
}

void TCodeEdit::MeasureFont(int32_t size) {
  const QFont font = CodeEditorFont(size);
  font_ = font;
  boldFont_ = font;
  boldFont_.setBold(true);
  // A cell is a whole number of pixels, the glyphs' advance may not be: the
  // spacing makes every character of a string, bold or not, advance by
  // exactly one cell, so text drawn as one string stays on the cells that
  // the caret, the mouse and the selection use.
  const int cell = QFontMetrics(font_).horizontalAdvance(QLatin1Char('a'));
  for (QFont* f : {&font_, &boldFont_})
    f->setLetterSpacing(QFont::AbsoluteSpacing,
                        cell - QFontMetricsF(*f).horizontalAdvance(QLatin1Char('a')));
  ascent_ = QFontMetrics(font_).ascent();
  // A family without fixed pitch is drawn a character per cell.
  cellByCell_ = !QFontInfo(font_).fixedPitch();
}

// ---- the API ----------------------------------------------------------------

void TCodeEdit::Loaded() {
  core_.Loaded();
  Sync();
}

void TCodeEdit::SetText(std::string_view text) {
  viewPending_ = viewSettling_ = false;
  core_.SetText(text);
  Sync();
}

void TCodeEdit::Clear() {
  viewPending_ = viewSettling_ = false;
  core_.Clear();
  Sync();
}

void TCodeEdit::SetFontSize(int32_t size) {
  core_.SetFontSize(size);
  Sync();
}

void TCodeEdit::InsertText(std::string_view text) {
  viewSettling_ = false;
  core_.InsertText(text);
  Sync();
}

void TCodeEdit::GotoLine(int32_t n) {
  viewSettling_ = false;
  core_.GotoLine(n);
  Sync();
}

void TCodeEdit::SetCaretTextPos(int32_t p) {
  viewSettling_ = false;
  core_.SetCaretTextPos(p);
  Sync();
}

void TCodeEdit::Rehighlight() {
  core_.Rehighlight();
  Sync();
}

void TCodeEdit::SetHighlightContext(int32_t context) {
  core_.SetHighlightContext(context);
  Sync();
}

void TCodeEdit::RestoreState(const TEdState& state) {
  core_.RestoreState(state);
  pendingTop_ = state.TopLine;
  pendingLeft_ = state.LeftCol;
  if (isVisible()) {
    viewPending_ = false;
    ShowRestoredView();
  } else {
    // Hidden, the editor has no size yet to scroll the caret into view
    // with: the view waits for the first showing.
    viewPending_ = true;
    core_.SetTopLine(pendingTop_);
    core_.SetLeftCol(pendingLeft_);
  }
  Sync();
  if (isVisible()) setFocus();
}

// The stored first line stays unless the caret is out of view from it;
// a stored first column that hides the caret's column is dropped (a view
// scrolled sideways hides the start of every line), and only a caret out
// of view from the first column scrolls the view to it. Until the user
// moves or scrolls, the view is made again at every new size: a window
// being laid out shows the editor narrow first, and the caret scrolled
// into that narrow view would leave the full one scrolled sideways.
void TCodeEdit::ShowRestoredView() {
  viewSettling_ = true;
  core_.SetTopLine(pendingTop_);
  const int32_t x = core_.CaretX();
  const bool caretShows = x >= pendingLeft_ && x < pendingLeft_ + core_.VisibleColumns();
  core_.SetLeftCol(caretShows ? pendingLeft_ : 0);
  core_.SetCaret(x, core_.CaretY());
}

void TCodeEdit::SetReadOnly(bool on) {
  if (core_.ReadOnly == on) return;
  core_.ReadOnly = on;
  BuildPopup();
}

void TCodeEdit::SetForDbg(bool on) {
  core_.SetForDbg(on);
  Sync();
}

// ---- view -------------------------------------------------------------------

// The bars count cells. Setting them never feeds back: their signals are
// blocked, so only the user's scrolling reaches scrollContentsBy. A view
// beyond the range (the caret past the longest line) widens the range, as
// a bar would otherwise pull the view back.
void TCodeEdit::Sync() {
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  {
    const QSignalBlocker blockV(v), blockH(h);
    const int32_t vmax = std::max({core_.VScrollMax(), core_.TopLine(), 0});
    v->setRange(0, vmax);
    v->setSingleStep(1);
    v->setPageStep(core_.VisibleLines());
    v->setValue(core_.TopLine());
    v->setEnabled(vmax > 0);
    const int32_t hmax = std::max({core_.HScrollMax(), core_.LeftCol(), 0});
    h->setRange(0, hmax);
    h->setSingleStep(1);
    h->setPageStep(core_.VisibleColumns());
    h->setValue(core_.LeftCol());
    h->setEnabled(hmax > 0);
  }
  RestartCaret();
  viewport()->update();
}

void TCodeEdit::RestartCaret() {
  caretOn_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    caretTimer_.start(flash / 2);
  else
    caretTimer_.stop();
}

QRect TCodeEdit::CaretRect() const {
  return QRect(core_.GutterWidth() + (core_.CaretX() - core_.LeftCol()) * core_.CharWidth(),
               (core_.CaretY() - core_.TopLine()) * core_.LineHeight(), 2, core_.LineHeight());
}

void TCodeEdit::scrollContentsBy(int dx, int dy) {
  Guarded([&] {
    viewSettling_ = false;
    if (dy != 0) core_.SetTopLine(verticalScrollBar()->value());
    if (dx != 0) core_.SetLeftCol(horizontalScrollBar()->value());
    Sync();
  });
}

void TCodeEdit::showEvent(QShowEvent* e) {
  QAbstractScrollArea::showEvent(e);
  Guarded([&] {
    if (!viewPending_) return;
    viewPending_ = false;
    core_.SetClientSize(viewport()->width(), viewport()->height());
    ShowRestoredView();
    Sync();
  });
}

void TCodeEdit::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  Guarded([&] {
    core_.SetClientSize(viewport()->width(), viewport()->height());
    if (viewSettling_ && !viewPending_ && isVisible()) ShowRestoredView();
    Sync();
  });
}

void TCodeEdit::wheelEvent(QWheelEvent* e) {
  Guarded([&] {
    viewSettling_ = false;
    // One line per notch (120 units), however finely the device reports.
    wheelRest_ += e->angleDelta().y();
    bool moved = false;
    for (; wheelRest_ >= 120; wheelRest_ -= 120, moved = true)
      core_.Wheel(1);
    for (; wheelRest_ <= -120; wheelRest_ += 120, moved = true)
      core_.Wheel(-1);
    if (moved) Sync();
    e->accept();
  });
}

// ---- painting ---------------------------------------------------------------

void TCodeEdit::paintEvent(QPaintEvent*) {
  Guarded([&] {
    QPainter painter(viewport());
    PaintView(painter);
  });
}

void TCodeEdit::PaintView(QPainter& painter) {
  const QRect area = viewport()->rect();
  painter.fillRect(area, Rgb(kEdWindowColor));
  if (!core_.Highlighter()) return;
  const int32_t gutter = core_.GutterWidth(), cw = core_.CharWidth(), lh = core_.LineHeight();
  const int32_t left = core_.LeftCol(), top = core_.TopLine();
  // Text never covers the gutter, however far the view is scrolled.
  painter.setClipRect(QRect(gutter, 0, std::max(area.width() - gutter, 0), area.height()));
  painter.setClipping(false);
  for (int32_t i = 0, n = core_.PaintLineCount(); i < n; ++i) {
    core_.PaintLine(top + i, paintLine_);
    const int32_t y = i * lh;
    if (paintLine_.Gutter) {
      painter.fillRect(0, y, gutter, lh, Rgb(kEdGutterColor));
      if (paintLine_.Mark)
        painter.fillRect((gutter - kEdMarkSize) / 2, y + (lh - kEdMarkSize) / 2, kEdMarkSize,
                         kEdMarkSize, Rgb(paintLine_.MarkColor));
    }
    painter.setClipping(true);
    if (paintLine_.Background != kEdWindowColor)
      painter.fillRect(gutter, y, area.width() - gutter, lh, Rgb(paintLine_.Background));
    for (const TPaintPiece& piece : paintLine_.Pieces) {
      // Each piece starts at its own cell: a wider bold glyph never moves
      // the characters after it off the cells the mouse and caret use.
      const int32_t x = gutter + (piece.Column - left) * cw;
      const int32_t count = static_cast<int32_t>(piece.Text.size());
      if (piece.Background != paintLine_.Background)
        painter.fillRect(x, y, count * cw, lh, Rgb(piece.Background));
      painter.setPen(Rgb(piece.Color));
      painter.setFont(piece.Bold ? boldFont_ : font_);
      const QString text = ToQString(piece.Text);
      if (cellByCell_) {
        for (int32_t k = 0; k < count; ++k)
          painter.drawText(QPointF(x + k * cw, y + ascent_), text.at(k));
      } else {
        painter.drawText(QPointF(x, y + ascent_), text);
      }
    }
    painter.setClipping(false);
  }
  if (hasFocus() && caretOn_) {
    const QRect caret = CaretRect();
    if (caret.left() >= gutter) painter.fillRect(caret, Qt::black);
  }
}

// ---- keys -------------------------------------------------------------------

struct TCodeEdit::TKey {
  int32_t Key = ekNone;
  uint32_t Modifiers = 0;
  std::string Typed; // the key's text in the code page, printable characters only
};

TCodeEdit::TKey TCodeEdit::Translate(const QKeyEvent& e) const {
  TKey k;
  const Qt::KeyboardModifiers m = e.modifiers();
  if (m & Qt::ShiftModifier) k.Modifiers |= emShift;
  if (m & Qt::ControlModifier) k.Modifiers |= emCtrl;
  if (m & Qt::AltModifier) k.Modifiers |= emAlt;
  const int q = e.key();
  switch (q) {
  case Qt::Key_Backspace: k.Key = ekBackspace; break;
  case Qt::Key_Tab:
  case Qt::Key_Backtab: k.Key = ekTab; break;
  case Qt::Key_Return:
  case Qt::Key_Enter: k.Key = ekEnter; break;
  case Qt::Key_Escape: k.Key = ekEscape; break;
  case Qt::Key_Insert: k.Key = ekInsert; break;
  case Qt::Key_Delete: k.Key = ekDelete; break;
  case Qt::Key_Home: k.Key = ekHome; break;
  case Qt::Key_End: k.Key = ekEnd; break;
  case Qt::Key_PageUp: k.Key = ekPageUp; break;
  case Qt::Key_PageDown: k.Key = ekPageDown; break;
  case Qt::Key_Left: k.Key = ekLeft; break;
  case Qt::Key_Up: k.Key = ekUp; break;
  case Qt::Key_Right: k.Key = ekRight; break;
  case Qt::Key_Down: k.Key = ekDown; break;
  case Qt::Key_F1: k.Key = ekF1; break;
  default:
    if ((q >= Qt::Key_A && q <= Qt::Key_Z) || (q >= Qt::Key_0 && q <= Qt::Key_9)) k.Key = q;
    break;
  }
  // Shift turns the digit row into punctuation; the X11 scan codes 10 to
  // 18 still name the digits 1 to 9.
  const uint32_t scan = e.nativeScanCode();
  if (k.Key == ekNone && (k.Modifiers & emCtrl) && (k.Modifiers & emShift) && scan >= 10 &&
      scan <= 18)
    k.Key = '1' + static_cast<int32_t>(scan - 10);
  for (char32_t cp : e.text().toUcs4()) {
    if (cp < 32 || cp == 127) continue;
    if (const char c = ToAnsiChar(cp)) k.Typed += c;
  }
  // AltGr arrives as Ctrl+Alt on some systems: a key that types text
  // types it.
  if ((k.Modifiers & emCtrl) && (k.Modifiers & emAlt) && !k.Typed.empty()) {
    k.Key = ekNone;
    k.Modifiers = 0;
  }
  return k;
}

bool TCodeEdit::Claims(const QKeyEvent& e) const {
  const TKey k = Translate(e);
  if (k.Typed.size() > 1 && !(k.Modifiers & emCtrl)) return !core_.ReadOnly;
  const TEdCommand cmd = MapEditorKey(k.Key, k.Modifiers, k.Typed, core_.ReadOnly);
  return cmd.Help || TCodeEditCore::CommandActs(cmd.Code);
}

bool TCodeEdit::event(QEvent* e) {
  // Tab does nothing in the editor, and the focus stays: text typed next
  // must land here.
  if (e->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(e);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      e->accept();
      return true;
    }
  }
  // Keys the editor acts on are its own while it has the focus: a
  // window's shortcut (the designer's Ctrl+C, Delete) must not take them.
  if (e->type() == QEvent::ShortcutOverride) {
    if (GuardedValue(false, [&] { return Claims(*static_cast<QKeyEvent*>(e)); })) {
      e->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

void TCodeEdit::keyPressEvent(QKeyEvent* e) {
  Guarded([&] {
    viewSettling_ = false;
    const TKey k = Translate(*e);
    if (k.Typed.size() > 1 && !(k.Modifiers & emCtrl)) {
      if (core_.ReadOnly) {
        e->ignore();
        return;
      }
      TypeText(e->text());
      e->accept();
      return;
    }
    const TEdCommand cmd = MapEditorKey(k.Key, k.Modifiers, k.Typed, core_.ReadOnly);
    if (cmd.Help) {
      core_.HelpKey();
    } else if (TCodeEditCore::CommandActs(cmd.Code)) {
      core_.Execute(cmd.Code, cmd.Shift);
      Sync();
    } else {
      // Escape, the other F-keys, Ctrl+Alt: the window's.
      e->ignore();
      return;
    }
    e->accept();
  });
}

void TCodeEdit::TypeText(const QString& text) {
  viewSettling_ = false;
  bool typed = false;
  for (char32_t cp : text.toUcs4()) {
    if (cp < 32 || cp == 127) continue;
    const char c = ToAnsiChar(cp);
    if (!c) continue;
    const TEdCommand cmd = MapEditorKey(ekNone, 0, std::string_view(&c, 1), core_.ReadOnly);
    if (!cmd.Code) continue;
    core_.Execute(cmd.Code, false);
    typed = true;
  }
  if (typed) Sync();
}

void TCodeEdit::inputMethodEvent(QInputMethodEvent* e) {
  Guarded([&] {
    TypeText(e->commitString());
    e->accept();
  });
}

QVariant TCodeEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  return GuardedValue(QVariant(), [&]() -> QVariant {
    switch (query) {
    case Qt::ImEnabled: return !core_.ReadOnly;
    case Qt::ImCursorRectangle: return CaretRect().translated(viewport()->pos());
    case Qt::ImFont: return font_;
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
  });
}

// ---- mouse ------------------------------------------------------------------

// Only the left button selects and moves the caret: the right one opens the
// popup over the selection it is meant for.
void TCodeEdit::mousePressEvent(QMouseEvent* e) {
  Guarded([&] {
    setFocus(Qt::MouseFocusReason);
    viewSettling_ = false;
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    core_.MouseDown(p.x(), p.y());
    Sync();
  });
}

void TCodeEdit::mouseMoveEvent(QMouseEvent* e) {
  Guarded([&] {
    const QPoint p = e->position().toPoint();
    viewport()->setCursor(p.x() < core_.GutterWidth() ? Qt::ArrowCursor : Qt::IBeamCursor);
    // Qt's implicit grab keeps the moves coming outside while the button is down.
    if (!(e->buttons() & Qt::LeftButton) || !core_.Selecting()) return;
    core_.MouseMove(p.x(), p.y());
    Sync();
  });
}

void TCodeEdit::mouseReleaseEvent(QMouseEvent* e) {
  Guarded([&] {
    if (e->button() == Qt::LeftButton) core_.MouseUp();
  });
}

// Qt sends this in place of the second press, so nothing has to skip a
// clearing of the selection afterwards.
void TCodeEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  Guarded([&] {
    if (e->button() != Qt::LeftButton) return;
    viewSettling_ = false;
    const QPoint p = e->position().toPoint();
    core_.MouseDown(p.x(), p.y());
    core_.DoubleClick(p.x(), p.y(), false);
    Sync();
  });
}

// ---- popup ------------------------------------------------------------------

void TCodeEdit::BuildPopup() {
  if (!popup_) popup_ = new QMenu(this);
  popup_->clear();
  std::fill(std::begin(popupActions_), std::end(popupActions_), nullptr);
  const std::vector<TPopupItem> items = core_.PopupItems();
  for (size_t tag = 0; tag < items.size(); ++tag) {
    if (std::string_view(items[tag].Caption) == "-") {
      popup_->addSeparator();
      continue;
    }
    QAction* action = popup_->addAction(QString::fromLatin1(items[tag].Caption));
    popupActions_[tag] = action;
    connect(action, &QAction::triggered, this, [this, tag] {
      Guarded([&] {
        core_.PopupCommand(static_cast<int32_t>(tag));
        Sync();
      });
    });
  }
}

void TCodeEdit::PreparePopup() {
  const std::vector<TPopupItem> items = core_.PopupItems();
  for (size_t tag = 0; tag < items.size() && tag < std::size(popupActions_); ++tag)
    if (popupActions_[tag]) popupActions_[tag]->setEnabled(items[tag].Enabled);
}

void TCodeEdit::contextMenuEvent(QContextMenuEvent* e) {
  Guarded([&] {
    PreparePopup();
    popup_->exec(e->globalPos());
    e->accept();
  });
}

// ---- focus ------------------------------------------------------------------

void TCodeEdit::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  Guarded([&] {
    RestartCaret();
    viewport()->update();
    if (OnCursorChange) OnCursorChange(core_.CaretX() + 1, core_.CaretY() + 1);
  });
}

void TCodeEdit::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  Guarded([&] {
    LastFocusedEditor() = this;
    caretTimer_.stop();
    caretOn_ = false;
    viewport()->update();
  });
}

// ---- drag and drop ----------------------------------------------------------

void TCodeEdit::dragEnterEvent(QDragEnterEvent* e) {
  dragMoveEvent(e);
}

void TCodeEdit::dragMoveEvent(QDragMoveEvent* e) {
  Guarded([&] {
    if (OnDragOver && OnDragOver(e->source(), e->mimeData(), e->position().toPoint()))
      e->acceptProposedAction();
    else
      e->ignore();
  });
}

void TCodeEdit::dropEvent(QDropEvent* e) {
  Guarded([&] {
    if (!OnDragDrop) {
      e->ignore();
      return;
    }
    OnDragDrop(e->source(), e->mimeData(), e->position().toPoint());
    e->acceptProposedAction();
  });
}

} // namespace torvan
