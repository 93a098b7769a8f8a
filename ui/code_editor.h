// A code editor for the windows that sit under the editor's layer (script
// forms' code edit control, the form designer's text view): what they use
// of one, and the factory that makes it. The program, the GUI runner and
// the forms plugin, which link the editor, install the script editor's
// factory; without one a plain text editor stands in.
#pragma once

#include <QAbstractScrollArea>
#include <cstdint>
#include <string>
#include <string_view>

class QPlainTextEdit;

namespace torvan {

// The editor widget, as its owner (its parent) drives it.
class TCodeEditorWidget : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TCodeEditorWidget(QWidget* parent = nullptr) : QAbstractScrollArea(parent) {}

  // Text with CR LF line ends out, any line ends in; Windows-1252 bytes.
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;
  virtual void SetReadOnly(bool on) = 0;
  // In points.
  virtual void SetFontSize(int32_t size) = 0;
};

// Makes an editor owned by `parent` (none when null).
using TCodeEditorFactory = TCodeEditorWidget* (*)(QWidget* parent);

// Null takes the installed factory away.
void SetCodeEditorFactory(TCodeEditorFactory factory);
TCodeEditorFactory CodeEditorFactory();

// An editor from the installed factory, else a plain one.
TCodeEditorWidget* MakeCodeEditor(QWidget* parent = nullptr);

// The stand-in: a plain text edit in a fixed-pitch font, no colours.
class TPlainCodeEditor final : public TCodeEditorWidget {
  Q_OBJECT

 public:
  explicit TPlainCodeEditor(QWidget* parent = nullptr);

  std::string Text() const override;
  void SetText(std::string_view text) override;
  void SetReadOnly(bool on) override;
  void SetFontSize(int32_t size) override;
  QPlainTextEdit* Edit() const { return edit_; }

 private:
  QPlainTextEdit* edit_;
};

} // namespace torvan
