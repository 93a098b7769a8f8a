// The code editor as a widget: a scroll area that paints its viewport from
// the editor's engine (which holds the text, the cells, the selection and
// the undo history), feeds it keys and mouse events, and answers its
// requests with the clipboard, message boxes and the find dialogs. The
// frames, the debugger window, the designer and the script control embed
// it; owners switch documents with SaveState / Text / RestoreState.
#pragma once

#include <QFont>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "editor/editor_core.h"
#include "ui/code_editor.h"

class QAction;
class QMenu;
class QMimeData;

namespace torvan {

// The code editors' font, which the panes beside them (the output pane,
// the values window's memo) share: the family of the settings' editor font
// when the system has it, else the system's fixed-pitch font; `size` in
// points (below 1: the font's own size).
QFont CodeEditorFont(int32_t size);

class TCodeEdit : public TCodeEditorWidget {
  Q_OBJECT

 public:
  explicit TCodeEdit(QWidget* parent = nullptr);
  ~TCodeEdit() override;

  // Events. Owners call Loaded() after wiring OnHighlight.
  std::function<std::unique_ptr<IHighlight>()> OnHighlight;
  std::function<void()> OnChange;
  std::function<void(int32_t x, int32_t y)> OnCursorChange; // 1-based column, line
  std::function<void(int32_t line, bool& brkValid, int32_t& mode)> OnLineInfo;
  std::function<void(int32_t line)> OnGutterClick; // 1-based line
  // A drag over the text: true accepts it. A drop then arrives here.
  std::function<bool(QObject* source, const QMimeData* data, QPoint pos)> OnDragOver;
  std::function<void(QObject* source, const QMimeData* data, QPoint pos)> OnDragDrop;
  // F1 on a word: when assigned it takes the word in place of the help's
  // keyword look-up.
  std::function<void(const std::string& word)> OnHelp;

  void Loaded();

  // Text with CR LF line ends out, any line ends in; Windows-1252 bytes.
  std::string Text() const override { return core_.GetText(); }
  void SetText(std::string_view text) override;
  void Clear();
  void SetFontSize(int32_t size) override;
  void InsertText(std::string_view text);
  void GotoLine(int32_t n);
  int32_t GetCaretTextPos() const { return core_.GetCaretTextPos(); }
  void SetCaretTextPos(int32_t p);
  void Rehighlight();
  // The highlighter's context word (see TCodeEditCore::SetHighlightContext).
  void SetHighlightContext(int32_t context);
  void SaveState(TEdState& state) const { core_.SaveState(state); }
  void RestoreState(const TEdState& state);

  bool ReadOnly() const { return core_.ReadOnly; }
  void SetReadOnly(bool on) override;
  bool ForDbg() const { return core_.ForDbg(); }
  void SetForDbg(bool on);

  // The engine, for owners and tests that read cells and selection.
  TCodeEditCore& Core() { return core_; }
  const TCodeEditCore& Core() const { return core_; }
  QMenu* PopupMenu() const { return popup_; }
  // Enables the popup's items as it is about to open.
  void PreparePopup();
  // Paints the visible lines into `painter` (the viewport's own paint does
  // this; benchmarks paint into an image).
  void PaintView(QPainter& painter);

  // The editor that last lost the focus (null when it is gone).
  static TCodeEdit* LastFocused();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  class THost;
  struct TKey;
  TKey Translate(const QKeyEvent& e) const;
  bool Claims(const QKeyEvent& e) const;
  void TypeText(const QString& text);
  void BuildPopup();
  void MeasureFont(int32_t size);
  // After every change of the engine: scroll bars, caret and repaint.
  void Sync();
  void RestartCaret();
  QRect CaretRect() const;
  // The restored first line and column over the editor's real size.
  void ShowRestoredView();

  std::unique_ptr<THost> host_;
  TCodeEditCore core_;
  QFont font_, boldFont_;
  bool cellByCell_ = false;
  int32_t ascent_ = 0;
  QMenu* popup_ = nullptr;
  QAction* popupActions_[14] = {};
  QTimer caretTimer_;
  bool caretOn_ = false;
  int32_t wheelRest_ = 0;
  TPaintLine paintLine_;
  // A state restored before the editor was shown: the view it asked for,
  // set once the editor has its size.
  bool viewPending_ = false;
  // A restored view not yet moved by the user: each new size makes it again.
  bool viewSettling_ = false;
  int32_t pendingTop_ = 0, pendingLeft_ = 0;
};

} // namespace torvan
