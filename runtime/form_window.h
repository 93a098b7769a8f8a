// The windows of script forms as the run-time sees them. A script's FORM
// variable (TUDForm) builds its window and controls through one factory,
// reads and writes their properties by table name, shows the window modally
// and gets the windows' events back through IFormEvents. The run-time holds
// no GUI code: the program sets a factory made of real widgets, the tests a
// recording fake. Without a factory no form can be built.
//
// Ownership: the form object owns its window (std::unique_ptr); the window
// owns its controls and frees them with itself. Control pointers stay valid
// until the window is destroyed. Destroying a window fires no events.
//
// Errors: every call the run-time makes into a window or control may throw.
// A TError (RaiseRuntimeError, CheckIndex and the other run-time error
// services) is a script's run-time error and passes to the script unchanged
// ("Property/Method (LINE) not supported by this control", "Invalid index
// ..." of a list or grid, "Invalid alignment value for the Grid Cell").
// Any other exception (a property the target lacks, a text that is no
// number, a line outside a memo) is wrapped by the form object into its
// "[Form] : ..." message, with the exception's own text.
//
// Events: the widgets call IFormEvents from inside the GUI's event dispatch.
// Those calls never throw: an error of the script's handler is kept by the
// run-time, which closes the form and raises the error again when the modal
// show returns.
//
// Text crosses this interface as the scripts hold it: 8-bit Windows-1252.
//
// The grid control's rows and script methods, and the "|" lists and chart
// data of the other controls, are kept without widgets in grid_rows.h.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/ansistring.h"

namespace torvan {

struct TVar;
struct TFormControl;
class IControlWindow;

// Event codes as the script's event handler receives them (its third
// argument).
enum TFormEventCode : int32_t {
  feClick = 1,       // a button's activation, a check box or radio button changing state, a click
  feChange = 2,      // text or position of edits, memos, combos, page and tab controls, track bars
  feMouseMove = 3,   // argument "x|y" in the client coordinates of the control under the mouse
  feKeyPress = 4,    // argument a reference to the key's character code
  feTimer = 5,       // a tick of the form's timer
  feClose = 6,       // the form is about to close
  feRowDeleted = 7,  // a grid row was deleted
  feRowInserted = 8, // a grid row was inserted
  feSelectCell = 9,  // a grid cell is about to be selected; the argument a reference to 1
};

// The class code of the form window itself (what ControlKind answers).
constexpr int32_t kFormClassCode = 208;

// How a published property is read and written. An ordinal (integers,
// enumerations, Booleans as 0 and 1, colours as the raw 32-bit value) is
// read as its decimal text and written from a text converted to an
// integer; a text property is read and written as it is.
enum class TPropertyType : uint8_t {
  None, // the target has no property of that name
  Ordinal,
  Text,
  Other, // the target has it, of a type scripts cannot read or write
};

// What a form window and each of its controls answer: the script class
// code, the published properties by their table name (the name of the
// TPropType code in the property-name table, compared without regard to
// case), and the method members.
class IScriptWindow {
 public:
  virtual ~IScriptWindow() = default;

  // The script class code: 195 to 216 for controls (a check-list box
  // answers 214, as the list box), 208 for the form window.
  virtual int32_t ControlKind() const = 0;

  // The type of published property `name`; None when the target has none.
  virtual TPropertyType PropertyType(std::string_view name) const = 0;
  // Reads and writes of an Ordinal property. A value the property refuses
  // throws (see Errors above).
  virtual int32_t GetOrdinal(std::string_view name) = 0;
  virtual void SetOrdinal(std::string_view name, int32_t value) = 0;
  // Reads and writes of a Text property.
  virtual AnsiString GetText(std::string_view name) = 0;
  virtual void SetText(std::string_view name, const AnsiString& value) = 0;

  // A method member, codes 68 to 83 and 88 to 91 (LINE, LINESCOUNT, the
  // grid's methods, NONE, CHECKED, COUNT, SELECTED). `arguments` are the
  // script values the method was called with (CELL and MOVEROW take two,
  // most take one, COUNT none); the widget reads them with the run-time's
  // conversions (TVar::GetInt, GetString). The form object answers
  // SHOWFORM, WINHANDLE, SETOUTPUT and CLOSEFORM (84 to 87) itself and
  // never passes them here. A code the class lacks raises
  // "Property/Method (" + table name + ") not supported by this control".
  virtual AnsiString GetMember(int32_t code, std::span<const TVar> arguments) = 0;
  virtual void SetMember(int32_t code, std::span<const TVar> arguments,
                         const AnsiString& value) = 0;

  // The native window handle (a 64-bit number on this host).
  virtual int64_t Handle() = 0;
  // Paints again at once (after a script wrote a control's TEXT).
  virtual void Repaint() = 0;
};

// One control of a form window.
class IControlWindow : public IScriptWindow {
 public:
  // Where the output of a script goes when this control is made its output
  // target (SETOUTPUT): a target handle the current THost writes to and
  // knows alive (host.h). 0 for every control but a memo and a rich memo.
  virtual intptr_t OutputTarget() = 0;
};

// A form's window. It is built hidden; ShowModal shows it.
class IFormWindow : public IScriptWindow {
 public:
  // Makes the control of definition record `record` (its TypeCode is the
  // class code; 215 makes a check-list box) as a child of `parent`
  // (nullptr: the form itself). The control is named after record.Id,
  // placed at the record's LEFT and TOP, sized by its WIDTH and HEIGHT
  // only where those are greater than 0 (else the class's own default
  // size), given the record's TEXT, takes neither its parent's colour nor
  // its parent's font, and reports its events through this window's
  // IFormEvents. A tab sheet joins its parent page control; a splitter
  // takes its ALIGN and BEVELED from the record at once. The record's
  // other properties are written afterwards by the form object.
  virtual IControlWindow* CreateControl(const TFormControl& record, IScriptWindow* parent) = 0;

  // Shows the window modally: returns when the window has been closed (by
  // the user, by Close, from inside an event handler too). Events are
  // delivered while it runs. Calling it again after a close shows the
  // window again.
  virtual void ShowModal() = 0;
  // Hides the window and so ends a running ShowModal. Before closing, the
  // window calls IFormEvents::CloseQuery, whether the user closes it or the
  // run-time does; the answer cannot refuse the close.
  virtual void Close() = 0;

  // One repeating timer per window: Start replaces a running one; each tick
  // calls IFormEvents::TimerTick. Stop does nothing when none runs.
  virtual void StartTimer(int32_t milliseconds) = 0;
  virtual void StopTimer() = 0;

  virtual AnsiString Caption() = 0;
  virtual void SetCaption(const AnsiString& caption) = 0;

  // Geometry in pixels: left and top of the window on the screen, width
  // and height of its client area.
  virtual int32_t Left() = 0;
  virtual int32_t Top() = 0;
  virtual int32_t Width() = 0;
  virtual int32_t Height() = 0;
  virtual void Move(int32_t left, int32_t top) = 0;
};

// The run-time's side of a form, which the widgets call. `control` is the
// control the event belongs to, nullptr for the form window itself.
class IFormEvents {
 public:
  virtual ~IFormEvents() = default;

  // Event reports; none throws (see Events above).
  virtual void Click(IControlWindow* control) noexcept = 0;
  virtual void Change(IControlWindow* control) noexcept = 0;
  virtual void MouseMove(IControlWindow* control, int32_t x, int32_t y) noexcept = 0;
  // A key typed into an edit, labelled edit, memo or rich memo: `key` is
  // its Windows-1252 code. On return the widget inserts the character
  // whose code `key` then holds; 0 swallows the key.
  virtual void KeyPress(IControlWindow* control, uint8_t& key) noexcept = 0;
  virtual void TimerTick() noexcept = 0;
  virtual void CloseQuery() noexcept = 0;
  // A grid's row events (feRowDeleted, feRowInserted: `argument` nullptr;
  // feSelectCell: an integer value 1 that the handler may set to 0 to
  // refuse the selection; the grid reads it after the call).
  virtual void FireEvent(IControlWindow* control, int32_t code, TVar* argument) noexcept = 0;

  // Services for the widgets' own properties, called while the run-time
  // reads or writes a property, so they may throw:
  // the control of that name (without regard to case; nullptr for an empty
  // name, meaning the form), else "Control not found (NAME)";
  virtual IControlWindow* ControlByName(std::string_view name) = 0;
  // the name of one of the form's controls, ">>Control not found<<" for
  // anything else (ACTIVEPAGE, ACTIVECTRL);
  virtual AnsiString ControlNameOf(const IScriptWindow* control) const = 0;
  // the column separator of the form's program (grid PACK and ROWPACK
  // with an empty separator text).
  virtual char Separator() const = 0;
};

// Makes the windows. The program sets one at start-up; there is none by
// default, and then building a form raises "Forms cannot be shown in this
// program".
class IFormWindowFactory {
 public:
  virtual ~IFormWindowFactory() = default;

  // A new hidden form window without controls, reporting to `events`,
  // which outlives it.
  virtual std::unique_ptr<IFormWindow> CreateFormWindow(IFormEvents& events) = 0;
  // The size of the primary screen, for centring.
  virtual void ScreenSize(int32_t& width, int32_t& height) = 0;
  // Called with the first form window built in each outermost run (its
  // serial number is 1). In a stand-alone runner that form stands for the
  // application's main window; any other program ignores the call. The
  // window may go before the program ends: the factory forgets it when it
  // is destroyed.
  virtual void SetApplicationWindow(IFormWindow& window) = 0;
};

// The factory in use, nullptr when none is set.
IFormWindowFactory* FormWindowFactory() noexcept;
// Sets the factory (nullptr: none) and returns the one it replaces. The
// caller keeps ownership; the factory must outlive every form it built.
IFormWindowFactory* SetFormWindowFactory(IFormWindowFactory* factory) noexcept;

} // namespace torvan
