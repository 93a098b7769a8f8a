// Run-time services: what the opcodes and the script controls call for
// their effects outside the value model. Output text, printing and
// clearing, the file and folder dialogs, starting external programs,
// waiting for a user form, the table of a code's live FORM instances, CLASS
// variable set-up and running another stored item. Every window is reached
// through the current host (runtime/host.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/codes.h"
#include "runtime/host.h"
#include "runtime/tvar.h"

namespace torvan {

// ---- output -----------------------------------------------------------------

// The attributes output text gets from a colour value (an RGB colour or
// one of the markers kWindowTextColour and kPaneFontColour) and style
// letters (B bold, I italic, S strike-out, U underline in either case,
// other letters ignored; no letters at all: the target font's style).
TOutputPiece MakeOutputPiece(std::string_view text, bool newLine, int32_t colour,
                             std::string_view style);

// Appends text to the code's output target (its second run word): nothing
// without a target or when the target is gone; the console takes the text
// and the line end; a pane takes colour and style too and then lets the
// windows process pending events so that it repaints during long runs.
void WriteOutputText(TCodes& code, std::string_view text, bool newLine, int32_t colour,
                     std::string_view style);
// Prints the output target's text with the job title "Torvan".
void PrintTextControl(TCodes& code);
// Empties the output target: the console's screen in a console run, else
// the pane.
void ClearOutputText(TCodes& code);

// ---- dialogs ------------------------------------------------------------------

// The open and save dialogs of scripts: the chosen names joined by
// `separator` (one name alone when one is chosen); empty when cancelled.
AnsiString OpenFileDialog(std::string_view initialFolder, std::string_view filter, char separator,
                          bool multiple);
AnsiString SaveFileDialog(std::string_view initialFolder, std::string_view filter, char separator,
                          bool multiple);
// The chosen folder; empty when cancelled.
AnsiString SelectDirectoryDialog(std::string_view initial);

// ---- external programs ----------------------------------------------------------

// The argument vector a script's arguments value gives a program: an
// array's elements one argument each, exactly as they are (no quoting and
// no escaping can break them, and no text is ever run as a command); any
// other value is a command-line tail split into arguments by the rules
// Windows programs read their command lines with.
std::vector<std::string> ProgramArguments(const TVar& arguments);
std::vector<std::string> SplitCommandLine(std::string_view text);

// Starts the program at `path` (searched on PATH when it names no folder)
// with the arguments, never through a shell, inheriting only standard
// input, output and error. With `wait`, returns when the program ends, the
// windows painting but taking no input meanwhile; a terminate request or
// the application quitting ends the wait early (the program goes on and is
// reaped when it ends). Returns whether the program was started.
bool RunProgram(std::string_view path, const TVar& arguments, bool wait);

// ---- waiting for a user form --------------------------------------------------------

// Clears the code's wait flag and processes events until an event handler
// sets it again (opENDWAIT), with the default cursor meanwhile. The wait
// also ends when a terminate request is posted (left standing: the run
// ends at its next instruction), when the application quits (a terminate
// request is posted for it), and when an event handler's failure is
// pending (raised here).
void WaitUntilFlagSet(TCodes& code);

// Whether a wait inside a run must end now: a terminate request stands
// (it is left standing for the run's next instruction), or the application
// quits (a terminate request is posted for it).
bool RunWaitShouldEnd();

// Whether a script run is in progress. Output, waits and started programs
// let the windows process events in the middle of a run; a window must not
// start another run from a user command then, and asks here first.
bool ScriptRunActive() noexcept;

// Shows the main window for mode "u", else hides it (a stand-alone run:
// its own form), and notes that the script touched it.
void ShowHostWindow(TCodes& code, char mode);
// The outermost run has ended: the main window gets back the visibility it
// had before a script first showed or hid it.
void RestoreMainWindowAfterRun() noexcept;

// ---- FORM instances of a code ----------------------------------------------------------

// 0-based index of the record registered under exactly `name`, or -1; with
// it, the index of the first free record (-1 when none is free).
int32_t IndexOfNamedSlot(const TCodes& code, std::string_view name, int32_t& firstFree);
// The FORM variable registered under `name`, or nullptr.
TVar* NamedSlotValue(const TCodes& code, std::string_view name);
// Registers `form` under `name`: in the record of that name, else the
// first free record, else a new one.
void FormInstanceAdd(TCodes& code, const AnsiString& name, TVar& form);
// Frees the record of `name` (nothing when there is none).
void FormInstanceRemove(TCodes& code, std::string_view name);

// ---- CLASS variables ------------------------------------------------------------------

// Sets up the CLASS instance of `variable` for `classCode`: one member per
// entry of `memberKinds` (the value kind of each member register of the
// class code), made a new object for the object kinds (4, 5, 10, 11, 13,
// 14) and empty otherwise; then makes the instance the class code's
// current one, saving the previous member table, instance and instruction
// pointer in `save` for the return. An instance that is already
// constructed raises "Class variables cannot be redefined".
void DefineClassVar(TCodes::TRunning::TClassContext& save, TVar& variable, TCodes& classCode,
                    std::span<const int32_t> memberKinds, const AnsiString& name);

// ---- running another stored item -------------------------------------------------------

// Runs the stored item `name` through the compiler's run-with-parameters
// entry with the code's output target, `value` and copies of up to ten
// parameter values (made by assignment: a temporary array moves in), labelled prefix + name. `text`
// gets the result text (or the error message); true when the run reported no error.
bool RunOtherCode(TCodes& code, const AnsiString& name, AnsiString& text, TVar& value,
                  std::string_view prefix, std::span<TVar> parameters);

} // namespace torvan
