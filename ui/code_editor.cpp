/*
 * Hands out code editors, made by an installed factory function or, failing that, by wrapping a
 * plain text edit in a scroll area. The factory pointer is looked up at each request, so a change
 * affects only editors made afterwards.
 */
#include "ui/code_editor.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace torvan {

namespace {

TCodeEditorFactory& Factory() {
  static TCodeEditorFactory factory = nullptr;
  return factory;
}

} // namespace

void SetCodeEditorFactory(TCodeEditorFactory factory) {
  Factory() = factory;
}

TCodeEditorFactory CodeEditorFactory() {
  return Factory();
}

TCodeEditorWidget* MakeCodeEditor(QWidget* parent) {
  // A factory that returns null also leads to the plain editor.
  if (const TCodeEditorFactory factory = Factory())
    if (TCodeEditorWidget* editor = factory(parent)) return editor;
  return new TPlainCodeEditor(parent);
}

// The text edit fills the viewport; the scroll bars are its own.
TPlainCodeEditor::TPlainCodeEditor(QWidget* parent)
    : TCodeEditorWidget(parent), edit_(new QPlainTextEdit(viewport())) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* layout = new QVBoxLayout(viewport());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit_);
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Focus given to the outer widget goes on to the inner edit, which handles the typing.
  setFocusProxy(edit_);
  SetFontSize(10);
}

std::string TPlainCodeEditor::Text() const {
  return FromQStringLines(edit_->toPlainText());
}

void TPlainCodeEditor::SetText(std::string_view text) {
  edit_->setPlainText(ToQStringLines(text));
}

void TPlainCodeEditor::SetReadOnly(bool on) {
  edit_->setReadOnly(on);
}

void TPlainCodeEditor::SetFontSize(int32_t size) {
  // Qt needs a point size above zero, so 0 or -3 leaves the current size, at first 10, in place.
  if (size < 1) return;
  QFont font = edit_->font();
  font.setPointSize(size);
  edit_->setFont(font);
}

} // namespace torvan
