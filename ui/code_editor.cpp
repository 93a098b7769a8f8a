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
  setFocusProxy(edit_);
  SetFontSize(10);
}

std::string TPlainCodeEditor::Text() const {
  const std::string text = FromQString(edit_->toPlainText());
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void TPlainCodeEditor::SetText(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines += text[i];
    }
  }
  edit_->setPlainText(ToQString(lines));
}

void TPlainCodeEditor::SetReadOnly(bool on) {
  edit_->setReadOnly(on);
}

void TPlainCodeEditor::SetFontSize(int32_t size) {
  if (size < 1) return;
  QFont font = edit_->font();
  font.setPointSize(size);
  edit_->setFont(font);
}

} // namespace torvan
