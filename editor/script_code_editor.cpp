/*
 * Makes code editors that highlight scripts and registers that maker as the code editor factory.
 */
#include "editor/script_code_editor.h"

#include <memory>

#include "editor/code_edit.h"
#include "editor/highlighter.h"

namespace torvan {

TCodeEditorWidget* MakeScriptCodeEditor(QWidget* parent) {
  auto* editor = new TCodeEdit(parent);
  // Each call builds a separate highlighter with no function library.
  editor->OnHighlight = [] { return std::make_unique<THText>(); };
  editor->Loaded();
  return editor;
}

void InstallScriptCodeEditor() {
  SetCodeEditorFactory(MakeScriptCodeEditor);
}

} // namespace torvan
