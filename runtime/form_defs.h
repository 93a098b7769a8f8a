// Compiled form definitions: the records the compiler makes of a FORMDEF
// text and keeps in the program, and that the run-time forms and the form
// designer build windows from. No code runs for a definition: everything
// in it was settled when it compiled.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/control_properties.h"

namespace torvan {

// The property values of a form or of one control: one value per
// TPropType code, an integer or a text as the code's type says, and per
// code whether the definition gave it. Values not given stay 0 or empty;
// whoever builds the window applies its own defaults for them.
class TProperties {
 public:
  // The integer of an integer id; 0 for text ids and codes outside the table.
  int32_t Number(int32_t id) const noexcept;
  // The text of a text id; empty for integer ids and codes outside the table.
  const AnsiString& Text(int32_t id) const noexcept;
  bool Given(int32_t id) const noexcept;
  // A stored value as the text a control property is written with.
  AnsiString ValueText(int32_t id) const;

  // Writes go to the field of the id's own type; ids outside the table are
  // ignored.
  void SetNumber(int32_t id, int32_t value) noexcept;
  void SetText(int32_t id, const AnsiString& value);
  void SetGiven(int32_t id, bool given = true) noexcept;
  void Clear();

  friend bool operator==(const TProperties&, const TProperties&) = default;

 private:
  static bool InTable(int32_t id) noexcept { return id >= 0 && id < kPropTypeCodes; }
  std::array<int32_t, kPropTypeCodes> numbers_{};
  std::array<AnsiString, kPropTypeCodes> texts_{};
  std::array<uint8_t, kPropTypeCodes> given_{};
};

// One control of a definition.
struct TFormControl {
  AnsiString Id;           // unique in the form, without regard to case
  AnsiString ParentId;     // empty for a control placed on the form itself
  AnsiString ControlClass; // the script control class that makes it ("TButton2")
  uint16_t TypeCode = 0;   // the control-type word it was declared with (195-216)
  TProperties Properties;

  friend bool operator==(const TFormControl&, const TFormControl&) = default;
};

struct TFormDef {
  AnsiString Name;
  // Every control of the form in order of appearance, nested ones
  // included: a container comes before the controls it holds.
  std::vector<TFormControl> Controls;
  TProperties Properties; // the form's own

  friend bool operator==(const TFormDef&, const TFormDef&) = default;
};

} // namespace torvan
