// Plugs the small dialogs into the main window's seams: the expression
// editor, both options dialogs, the command selector (for every code
// editor) and the about box. The general options are made here, at
// start-up; the command selector on first use; both live until the
// program ends.
#pragma once

namespace torvan {

class TWorkspace;
struct TWindowSeams;

void InstallDialogs(TWorkspace& workspace, TWindowSeams& seams);
// Shows the command selector over the last focused code editor.
void ShowCommandSelector(TWorkspace& workspace);

} // namespace torvan
