// THost: everything the script run-time needs from the windows, in one
// small interface. The run-time never holds a window; it holds a target
// handle (the output pane of a run, the console marker 1) that it got from
// the host, and asks the host whether that handle is still alive before
// every use, because a run that lets the windows process events can
// outlive the pane it writes to.
//
// Three implementations: the program's windows (Qt, with the windows), the
// console (TConsoleHost, below) and the recording fake of the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"

namespace torvan {

// Output targets as a code's second run word holds them.
constexpr intptr_t kNoOutput = 0;
constexpr intptr_t kConsoleOutput = 1;

// The two colour markers of output text; any other value is an RGB colour
// (r + g * 256 + b * 65536).
constexpr int32_t kWindowTextColour = 536870912; // 0x20000000
constexpr int32_t kPaneFontColour = 536870911;   // 0x1FFFFFFF

enum TOutputColourKind : uint8_t {
  ocRGB = 0,        // Colour.RGB
  ocWindowText = 1, // the system's window-text colour
  ocFontColour = 2, // the target control's own font colour
};

enum TOutputStyleBits : uint8_t {
  osBold = 1,
  osItalic = 2,
  osStrikeOut = 4,
  osUnderline = 8,
};

// One piece of output text with its attributes. A rich-text target applies
// colour and style to the piece; a plain text target and the console take
// only the text.
struct TOutputPiece {
  AnsiString Text;      // without the line end
  bool NewLine = false; // a line end follows: CR LF in a pane, the platform's on a console
  TOutputColourKind ColourKind = ocFontColour;
  uint32_t RGB = 0;      // the colour when ColourKind is ocRGB
  bool FontStyle = true; // take the target font's own style (no style letters were given)
  uint8_t Style = 0;     // TOutputStyleBits, when FontStyle is false
};

enum TMessageKind : uint8_t {
  mkPlain = 0,       // a message box with an OK button and no icon
  mkInformation = 1, // the information icon and an OK button
};

// A file dialog of a script: the platform's filter text ("Text|*.txt|All|*.*")
// is passed as the script gave it.
struct TFileDialogRequest {
  AnsiString InitialFolder;
  AnsiString Filter;
  bool Multiple = false;
  bool Save = false;
};

class THost {
 public:
  THost() = default;
  THost(const THost&) = delete;
  THost& operator=(const THost&) = delete;
  virtual ~THost() = default;

  // ---- output targets ------------------------------------------------------
  // Whether `target` (never kNoOutput) still names something to write to:
  // a control handle the host gave out and that is not destroyed yet, or the
  // console marker when the program has a console.
  virtual bool OutputAlive(intptr_t target) = 0;
  // Appends a piece at the end of the target's text, with its change
  // notification off, and scrolls the end into view.
  virtual void AppendOutput(intptr_t target, const TOutputPiece& piece) = 0;
  // Empties the target: the pane's text, or the console's screen.
  virtual void ClearOutput(intptr_t target) = 0;
  // Prints the target's text as a print job with that title.
  virtual void PrintOutput(intptr_t target, std::string_view title) = 0;

  // ---- events --------------------------------------------------------------
  // Processes the pending events and returns (the pane repaints during long
  // runs; the user may act, which is why targets are held weakly).
  virtual void ProcessEvents() = 0;
  // Drops pending user input and lets only painting happen: the windows
  // stay drawn but take no input while a started program is awaited.
  virtual void ProcessPaintEventsOnly() = 0;
  // Handles at least one event, waiting a short while (well under a second)
  // for one when none is pending, so that a waiting caller can look at stop
  // requests between events.
  virtual void WaitForEvent() = 0;
  // The application is shutting down: waits must end.
  virtual bool Quitting() = 0;
  // The default arrow cursor over the application until the matching end
  // (calls nest).
  virtual void BeginDefaultCursor() = 0;
  virtual void EndDefaultCursor() = 0;

  // ---- the main window -------------------------------------------------------
  // The program's main window, or a stand-alone application's own form.
  virtual bool MainWindowVisible() = 0;
  virtual void SetMainWindowVisible(bool visible) = 0;

  // ---- dialogs and messages ----------------------------------------------------
  // The platform's open or save dialog; false when cancelled. `names` gets
  // the chosen files in the dialog's order.
  virtual bool FileDialog(const TFileDialogRequest& request, std::vector<AnsiString>& names) = 0;
  // Folder selection, creating folders allowed and confirmed; false when
  // cancelled.
  virtual bool SelectDirectory(std::string_view initial, AnsiString& folder) = 0;
  // A modal message box with an OK button.
  virtual void ShowMessage(std::string_view text, TMessageKind kind) = 0;
  // A modal confirmation with OK and Cancel; true for OK.
  virtual bool Confirm(std::string_view text) = 0;
  virtual void Beep() = 0;

  // ---- the clipboard -----------------------------------------------------------
  // Its plain text, 8-bit as scripts hold it (empty when it holds none), and
  // a new plain text for it. Lines end as the platform's clipboard ends them.
  virtual AnsiString ClipboardText() = 0;
  virtual void SetClipboardText(std::string_view text) = 0;
};

// The process-wide current host. Until one is set (and after it is unset)
// a silent host stands in: nothing is alive, nothing is shown, dialogs are
// cancelled, so engine code never needs to ask whether a host exists.
THost& CurrentHost() noexcept;
// Makes `host` current (nullptr: the silent host again) and returns the one
// it replaces (nullptr for the silent host). The caller keeps ownership.
THost* SetCurrentHost(THost* host) noexcept;

// Makes a host current for a scope and puts the previous one back.
class TScopedHost {
 public:
  explicit TScopedHost(THost& host) : previous_(SetCurrentHost(&host)) {}
  ~TScopedHost() { SetCurrentHost(previous_); }
  TScopedHost(const TScopedHost&) = delete;
  TScopedHost& operator=(const TScopedHost&) = delete;

 private:
  THost* previous_;
};

// Blanks the whole terminal screen and scroll-back and puts the cursor at
// the top left, when `stream` is a terminal; a redirected stream gets
// nothing (escape codes would only garble a file or a pipe).
void ConsoleClearScreen(FILE* stream);

// A host without windows: nothing to pump, no cursor, no main window,
// dialogs cancelled, and output and messages going nowhere until a
// subclass says otherwise. Its clipboard is a text of the process, shared
// by every windowless host, so that what a script writes there it (or the
// next run) reads back.
class TWindowlessHost : public THost {
 public:
  bool OutputAlive(intptr_t) override { return false; }
  void AppendOutput(intptr_t, const TOutputPiece&) override {}
  void ClearOutput(intptr_t) override {}
  void PrintOutput(intptr_t, std::string_view) override {}
  void ProcessEvents() override {}
  void ProcessPaintEventsOnly() override {}
  // No windows send events: a short sleep, so that a waiting script ends
  // by a stop request.
  void WaitForEvent() override;
  bool Quitting() override { return false; }
  void BeginDefaultCursor() override {}
  void EndDefaultCursor() override {}
  bool MainWindowVisible() override { return false; }
  void SetMainWindowVisible(bool) override {}
  bool FileDialog(const TFileDialogRequest&, std::vector<AnsiString>&) override { return false; }
  bool SelectDirectory(std::string_view, AnsiString&) override { return false; }
  void ShowMessage(std::string_view, TMessageKind) override {}
  bool Confirm(std::string_view) override { return false; }
  void Beep() override {}
  AnsiString ClipboardText() override;
  void SetClipboardText(std::string_view text) override;
};

// The host of a console run: every output target is the one stream given
// at construction, written as plain text (no colour, no style) and flushed
// at once, so that it interleaves correctly with the output of programs the
// script starts. There are no windows: dialogs are cancelled, messages are
// written as lines, and a confirmation reads a line from `input` when one
// is given (an answer starting with "y" or "o" is OK).
class TConsoleHost : public TWindowlessHost {
 public:
  explicit TConsoleHost(FILE* output, FILE* input = nullptr) : out_(output), in_(input) {}

  bool OutputAlive(intptr_t target) override { return target != kNoOutput && out_ != nullptr; }
  void AppendOutput(intptr_t target, const TOutputPiece& piece) override;
  void ClearOutput(intptr_t target) override;
  void ShowMessage(std::string_view text, TMessageKind kind) override;
  bool Confirm(std::string_view text) override;
  void Beep() override;

 private:
  FILE* out_;
  FILE* in_;
};

} // namespace torvan
