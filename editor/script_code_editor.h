// The code editor with the script highlighter as the code editor of the
// windows under the editor's layer (ui/code_editor.h): the program, the GUI
// runner and the forms plugin install it for script forms and the form
// designer.
#pragma once

#include "ui/code_editor.h"

namespace torvan {

TCodeEditorWidget* MakeScriptCodeEditor(QWidget* parent);
void InstallScriptCodeEditor();

} // namespace torvan
