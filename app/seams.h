// Where the later windows plug into the main window: one record of the
// operations the main window calls on the calculation sheet, the
// application frame, the function and constants frames, the debugger
// window, the values windows, the dialogs and the form designer. An empty
// operation means that window does not exist yet: its page stays blank
// and the actions that need it are disabled; nothing stands in for it.
// The frames find items by their unique names, never by a held index.
// The main window owns its keys (F2, F3, F4, F5, F6, F8, F10, Escape,
// Ctrl+F12 and the tree keys): a plugged window gives none of them a
// shortcut of its own; the application frame gets F10 and F8 through
// AppFrameKey.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace torvan {

class TCalculation;
class TCalculations;

struct TWindowSeams {
  // ---- the calculation sheet (the Calculations page) ----------------------
  std::function<QWidget*(QWidget* parent)> CreateSheet;
  // Shows these rows (null: shows nothing and lets go of every row).
  std::function<void(TCalculations* rows)> SheetShowRows;
  // The rows changed (membership, order or results): repaint.
  std::function<void()> SheetRefresh;
  // The 1-based current row; 0 when there is none.
  std::function<int32_t()> SheetCurrentRow;
  std::function<void()> SheetAdjustColumns;
  // Before the workspace is written: every problem takes the sheet's
  // column widths.
  std::function<void()> SheetStoreColumns;

  // ---- the application frame (the Applications page) ----------------------
  std::function<QWidget*(QWidget* parent)> CreateAppFrame;
  // The application of that unique name with its display name, or the
  // scratch pages for an empty name.
  std::function<void(const std::string& uniqueName, const std::string& displayName)> ShowApp;
  // Forgets the application shown (it was deleted) without storing it.
  std::function<void()> ClearApp;
  // F10 and F8 while the Applications page shows; true when taken.
  std::function<bool(int key)> AppFrameKey;

  // ---- the function and constants frames (the Library page) ---------------
  std::function<QWidget*(QWidget* parent)> CreateFunctionFrame;
  std::function<QWidget*(QWidget* parent)> CreateConstantsFrame;
  // A function or class by unique name (empty and `isNew`: a new one);
  // `caretLine` >= 0 puts the caret on that 0-based line.
  std::function<void(const std::string& name, bool isNew, bool isClass, int32_t caretLine)>
      ShowFunction;
  std::function<void(int32_t caretLine)> ShowConstants;
  // The function frame forgets its item (it was deleted).
  std::function<void()> ClearFunction;

  // ---- every frame --------------------------------------------------------
  // The frames store what they edit (`forced`: also text that does not
  // compile), before the lists change under them or the file is written.
  std::function<void(bool forced)> StoreFrames;
  std::function<void()> ApplyFonts;

  // ---- the debugger window --------------------------------------------------
  std::function<void()> ShowDebugger;
  // Runs row `index` of the current problem under the debugger.
  std::function<void(TCalculation* row, int32_t index)> DebugCalculation;

  // ---- the values windows ---------------------------------------------------
  std::function<void(TCalculation* row)> ShowValuesWindow;
  // Closes the windows of these rows (null row: of every row of `rows`),
  // before the rows are freed.
  std::function<void(TCalculations& rows, TCalculation* row)> CloseValuesWindows;

  // ---- the dialogs ----------------------------------------------------------
  std::function<void(int32_t position, bool quick, int32_t expressionIndex)> ShowNewCalculation;
  std::function<void(bool edit, int32_t expressionIndex)> ShowExpressionEditor;
  // The calculation-options dialog; the row that stands afterwards (the
  // same or its replacement).
  std::function<TCalculation*(TCalculation* row)> ShowCalculationOptions;
  std::function<void()> ShowGeneralOptions;
  std::function<void()> ShowAboutBox;

  // ---- the form designer ------------------------------------------------------
  std::function<void()> ShowFormDesigner;
};

} // namespace torvan
