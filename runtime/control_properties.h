// The control-property vocabulary as the run-time sees it: the TPropType
// codes of the properties and methods of script controls, the lookup of a
// published property name, and the per-kind lists of the property codes a
// control kind supports.
//
// The names of the codes have one table of truth: the compiler registers
// every property as a standard symbol and fills its property-name table as
// it does; it hands that table to the run-time at start-up
// (SetPropertyNameTable). Until then no name is known.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"

namespace torvan {

// Codes 1 to 65 are properties (0 and 67 mark the ends of the range, 66 is
// a property without a name), 68 to 91 are methods.
enum TPropType : uint8_t {
  prSTART = 0,
  prTop = 1,
  prLeft = 2,
  prWidth = 3,
  prHeight = 4,
  prVisible = 5,
  prFONTName = 6,
  prFONTSize = 7,
  prFONTColor = 8,
  prText = 9,
  prColor = 10,
  prEnabled = 11,
  prLABText = 12,
  prLISTITEMS = 13,
  prCHECKED = 14,
  prREADONLY = 15,
  prWORDWRAP = 16,
  prSCROLLBARS = 17,
  prALLIGN = 18,
  prALLIGNMENT = 19,
  prBEVELINNER = 20,
  prBEVELOUTER = 21,
  prBEVELWIDTH = 22,
  prBORDER = 23,
  prBORDERWIDTH = 24,
  prBOLD = 25,
  prNUMERIC = 26,
  prACTIVEPAGE = 27,
  prBEVELED = 28,
  prFONTCHARSET = 29,
  prLABELPOSITION = 30,
  prLENGTH = 31,
  prNAME = 32,
  prPAGEINDEX = 33,
  prITEMINDEX = 34,
  prDROPCOUNT = 35,
  prACTIVECONTROL = 36,
  prHINT = 37,
  prMAX = 38,
  prMIN = 39,
  prORIENTATION = 40,
  prFREQUENCY = 41,
  prPOSITION = 42,
  prMARKS = 43,
  prSLIDERSZ = 44,
  prCHARTTYPE = 45,
  prCHARTDATA = 46,
  prCHART3D = 47,
  prLEGEND = 48,
  prFixRow = 49,
  prFixCol = 50,
  prFixColor = 51,
  prROWSIZING = 52,
  prCOLSIZING = 53,
  prROWCOUNT = 54,
  prCOLCOUNT = 55,
  prVERTLINE = 56,
  prHORZLINE = 57,
  prLINEWIDTH = 58,
  prDEFAULTROWH = 59,
  prDEFAULTCOLW = 60,
  prROWSELECT = 61,
  prROWINSERTS = 62,
  prASKFORDEL = 63,
  prTABS = 64,
  prTABINDEX = 65,
  prITEMS = 66,
  prEND = 67,
  mbLINE = 68,
  mbLINESCOUNT = 69,
  mbCELL = 70,
  mbCOLWIDTH = 71,
  mbROWHEIGHT = 72,
  mbCOLALIGN = 73,
  mbCOL = 74,
  mbROW = 75,
  mbINSERTROW = 76,
  mbDELETEROW = 77,
  mbCLEARROW = 78,
  mbMOVEROW = 79,
  mbSWAPROWS = 80,
  mbEMPTYROW = 81,
  mbROWPACK = 82,
  mbPACK = 83,
  mbSHOWFORM = 84,
  mbWINHANDLE = 85,
  mbSETOUTPUT = 86,
  mbCLOSEFORM = 87,
  mbNONE = 88,
  mbCHECKED = 89,
  mbCOUNT = 90,
  mbSELECTED = 91,
};
constexpr int32_t kPropTypeCodes = 92;

// ---------------------------------------------------------------------------
// The property table: one row a property code, saying what its value is.
// The run-time, the compiler and the designer take a property's value
// kind, its value names and its pick list from its row, and from nowhere
// else.

// What a property's value is.
enum class TPropValue : uint8_t {
  Number,      // a 32-bit integer, written in decimal
  Text,        // a text
  Name,        // the control's name: a text that a definition's call carries
               // apart from the other properties
  Boolean,     // 1 "TRUE", 0 "FALSE"
  Colour,      // a colour, written by its identifier or as "RGB(r,g,b)"
  Enumeration, // small integers with names
};

struct TPropertyRow {
  TPropType Code = prSTART;
  TPropValue Value = TPropValue::Number;
  // The designer's property grid applies an edit of the row as it happens
  // (the pick-list and caption rows); other rows when the cell closes.
  bool AppliesAtOnce = false;
  // Enumerations: the names by value (script constants, so a written name
  // compiles back to its number), and the designer's pick list when it is
  // not those names in value order.
  std::span<const char* const> Names = {};
  const char* PickList = nullptr;
};

inline constexpr const char* kScrollBarsNames[] = {"ssNONE", "ssHORIZONTAL", "ssVERTICAL",
                                                   "ssBOTH"};
inline constexpr const char* kAlignNames[] = {"alNONE", "alTOP",   "alBOTTOM",
                                              "alLEFT", "alRIGHT", "alCLIENT"};
inline constexpr const char* kAlignmentNames[] = {"taLEFTJUSTIFY", "taRIGHTJUSTIFY", "taCENTER"};
inline constexpr const char* kBevelNames[] = {"bvNONE", "bvLOWERED", "bvRAISED", "bvSPACE"};
inline constexpr const char* kBorderNames[] = {"bsNONE", "bsSINGLE", "bsSIZEABLE", "bsDIALOG"};
inline constexpr const char* kLabelPositionNames[] = {"lpABOVE", "lpBELOW", "lpLEFT", "lpRIGHT"};
inline constexpr const char* kOrientationNames[] = {"orHORIZONTAL", "orVERTICAL"};
inline constexpr const char* kMarksNames[] = {"mrRIGHTBOTTOM", "mrLEFTTOP", "mrBOTH"};
inline constexpr const char* kChartTypeNames[] = {"crBAR", "crLINE", "crPIE"};
inline constexpr const char* kRowInsertsNames[] = {"roNOINSERTS", "roATENDONLY", "roALLPOS"};

namespace property_table_detail {
using enum TPropValue;
constexpr bool kAtOnce = true;
// The properties, 1 to 65, in code order. The border's pick list is the
// design form's; a control's has only "bsNONE,bsSINGLE".
inline constexpr TPropertyRow kRows[] = {
    {prTop, Number},
    {prLeft, Number},
    {prWidth, Number},
    {prHeight, Number},
    {prVisible, Boolean, kAtOnce},
    {prFONTName, Text, kAtOnce},
    {prFONTSize, Number},
    {prFONTColor, Colour, kAtOnce},
    {prText, Text, kAtOnce},
    {prColor, Colour, kAtOnce},
    {prEnabled, Boolean, kAtOnce},
    {prLABText, Text, kAtOnce},
    {prLISTITEMS, Text},
    {prCHECKED, Boolean, kAtOnce},
    {prREADONLY, Boolean, kAtOnce},
    {prWORDWRAP, Boolean, kAtOnce},
    {prSCROLLBARS, Enumeration, kAtOnce, kScrollBarsNames},
    {prALLIGN, Enumeration, kAtOnce, kAlignNames, "alBOTTOM,alCLIENT,alLEFT,alNONE,alRIGHT,alTOP"},
    {prALLIGNMENT, Enumeration, kAtOnce, kAlignmentNames},
    {prBEVELINNER, Enumeration, kAtOnce, kBevelNames, "bvLOWERED,bvNONE,bvRAISED,bvSPACE"},
    {prBEVELOUTER, Enumeration, kAtOnce, kBevelNames, "bvLOWERED,bvNONE,bvRAISED,bvSPACE"},
    {prBEVELWIDTH, Number},
    {prBORDER, Enumeration, kAtOnce, kBorderNames, "bsNONE,bsSINGLE,bsDIALOG,bsSIZEABLE"},
    {prBORDERWIDTH, Number},
    {prBOLD, Boolean, kAtOnce},
    {prNUMERIC, Boolean, kAtOnce},
    {prACTIVEPAGE, Text},
    {prBEVELED, Boolean, kAtOnce},
    {prFONTCHARSET, Number, kAtOnce},
    {prLABELPOSITION, Enumeration, kAtOnce, kLabelPositionNames},
    {prLENGTH, Number, kAtOnce},
    {prNAME, Name},
    {prPAGEINDEX, Number},
    {prITEMINDEX, Number},
    {prDROPCOUNT, Number},
    {prACTIVECONTROL, Text},
    {prHINT, Text},
    {prMAX, Number},
    {prMIN, Number},
    {prORIENTATION, Enumeration, kAtOnce, kOrientationNames},
    {prFREQUENCY, Number},
    {prPOSITION, Number},
    {prMARKS, Enumeration, kAtOnce, kMarksNames, "mrBOTH,mrLEFTTOP,mrRIGHTBOTTOM"},
    {prSLIDERSZ, Number},
    {prCHARTTYPE, Enumeration, false, kChartTypeNames},
    {prCHARTDATA, Text},
    {prCHART3D, Boolean},
    {prLEGEND, Boolean},
    {prFixRow, Boolean},
    {prFixCol, Boolean},
    {prFixColor, Colour},
    {prROWSIZING, Boolean},
    {prCOLSIZING, Boolean},
    {prROWCOUNT, Number},
    {prCOLCOUNT, Number},
    {prVERTLINE, Boolean},
    {prHORZLINE, Boolean},
    {prLINEWIDTH, Number},
    {prDEFAULTROWH, Number},
    {prDEFAULTCOLW, Number},
    {prROWSELECT, Boolean},
    {prROWINSERTS, Enumeration, false, kRowInsertsNames},
    {prASKFORDEL, Boolean},
    {prTABS, Text},
    {prTABINDEX, Number},
};
constexpr bool RowsInCodeOrder() {
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (kRows[i].Code != i + 1) return false;
  return std::size(kRows) == prTABINDEX;
}
static_assert(RowsInCodeOrder(), "one row a property, in code order");

// Every code, the rows at their codes and plain numbers elsewhere.
constexpr std::array<TPropertyRow, kPropTypeCodes> ByCode() {
  std::array<TPropertyRow, kPropTypeCodes> table{};
  for (size_t code = 0; code < table.size(); ++code)
    table[code].Code = static_cast<TPropType>(code);
  for (const TPropertyRow& row : kRows)
    table[row.Code] = row;
  return table;
}
inline constexpr std::array<TPropertyRow, kPropTypeCodes> kByCode = ByCode();
} // namespace property_table_detail

// The row of a code; codes outside the table read as plain numbers.
constexpr const TPropertyRow& PropertyRow(int32_t code) noexcept {
  using property_table_detail::kByCode;
  return code >= 0 && code < kPropTypeCodes ? kByCode[static_cast<size_t>(code)] : kByCode[0];
}

// Whether the value of property `id` is a text; every other code holds a
// 32-bit integer.
constexpr bool IsStringProperty(int32_t id) noexcept {
  return PropertyRow(id).Value == TPropValue::Text;
}

// Script class codes of the control kinds the property lists treat apart.
constexpr int32_t kKindLabel = 197;
constexpr int32_t kKindPanel = 203;
constexpr int32_t kKindForm = 208;
constexpr int32_t kKindTrackBar = 210;
constexpr int32_t kKindChart = 211;

// Installs the property-name table (kPropTypeCodes names by code, empty
// where a code has none); the table must live as long as the process.
void SetPropertyNameTable(std::span<const AnsiString> names);
// The name of a code; empty for codes without a name, codes outside the
// table and while no table is installed.
AnsiString PropertyName(int32_t code);

// The first code, from 0 upwards, whose name equals `name` with ASCII
// letters upper-cased on both sides; false when none does.
bool FindPropertyName(std::string_view name, int32_t& code);

// What the property-list builder needs of a script control. The forms'
// controls answer it (their script class code and the names of their
// published properties, ancestors' included).
class IPublishedProperties {
 public:
  virtual ~IPublishedProperties() = default;
  virtual int32_t ControlKind() const = 0;
  virtual std::vector<AnsiString> PublishedPropertyNames() const = 0;
};

// The property codes of `control` for a control of `kind`: its published
// properties in name order, each that is a known property name taken, less
// those the kind does not serve (NAME and ALIGN on the form, POSITION on
// anything but the track bar, the bevels on anything but the panel and the
// chart, WIDTH and HEIGHT on the label).
std::vector<uint8_t> BuildControlPropertyList(const IPublishedProperties& control, int32_t kind);
// The list of the control's kind, built from this control when the kind
// has none yet, and kept for the life of the process.
const std::vector<uint8_t>& EnsureControlPropertyList(const IPublishedProperties& control);
// The kept list of a kind; nullptr while none was built.
const std::vector<uint8_t>* ControlPropertyList(int32_t kind);
// Forgets every kept list (a new name table, tests).
void ClearControlPropertyLists();

// When a form's properties are copied in two passes: ACTIVEPAGE needs the
// pages to exist and goes in the second, everything else in the first.
inline bool PropertyInPass(int32_t code, bool secondPass) noexcept {
  return (code == prACTIVEPAGE) == secondPass;
}

} // namespace torvan
