// Plugs the form designer into the main window's seams. The designer window
// is made on first use and kept until the program ends; saving the
// workspace while it is open stores the form being designed first.
#pragma once

namespace torvan {

struct TWindowSeams;

// Call after the editor frames installed their StoreFrames.
void InstallFormDesigner(TWindowSeams& seams);

} // namespace torvan
