/*
 * Holds the build dialog's state as plain strings, flags and a charset row, and converts it to and
 * from one executable's settings. Load fills the fields, the dialog edits them, and StoreSettings
 * parses them back into the settings and the workspace defaults. Build stores first and then hands
 * the same settings to BuildExecutable. Number fields stay text in between, so checking and
 * parsing them is done here.
 */
#include "app/exe_config_model.h"

#include <limits>

#include "builder/exe_build.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// CharsetRow is an index into this table, for example 7 for GREEK (161), so the order must match
// the rows the dialog shows.
constexpr std::array<TCharsetRow, 15> kCharsets{{
    {"ANSI (0)", 0},
    {"ARABIC (178)", 178},
    {"BALTIC (186)", 186},
    {"CHINESEBIG5 (136)", 136},
    {"DEFAULT (1)", 1},
    {"EAST EUROPE (238)", 238},
    {"GB2312 (134)", 134},
    {"GREEK (161)", 161},
    {"HANGEUL (129)", 129},
    {"HEBREW (177)", 177},
    {"JOHAB (130)", 130},
    {"RUSSIAN (204)", 204},
    {"THAI (222)", 222},
    {"TURKISH (162)", 162},
    {"VIETNAMESE (163)", 163},
}};

// The fields hold digits only; empty is 0.
int32_t FieldValue(std::string_view text) {
  // The sum is 64 bits wide and checked after each digit, so it cannot overflow: "3000000000"
  // gives 2147483647. Parsing stops at the first character that is not a digit.
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

} // namespace

TExeConfModel::TExeConfModel(TWorkspace& workspace, std::string source, TCXFInfo& exe,
                             std::string folder)
    : w_(workspace), source_(std::move(source)), exe_(exe), folder_(std::move(folder)) {}

const std::array<TCharsetRow, 15>& TExeConfModel::Charsets() {
  return kCharsets;
}

int32_t TExeConfModel::CharsetIndex(int32_t value) {
  for (size_t i = 0; i < kCharsets.size(); ++i)
    if (kCharsets[i].Value == value) return static_cast<int32_t>(i);
  return -1;
}

bool TExeConfModel::NumberTextValid(std::string_view text) {
  // Ten digits are the length of 2147483647, and the limit keeps the 64-bit sum from overflowing.
  // "2147483648" passes here and fails the comparison at the end; eleven characters fail even with
  // leading zeros.
  if (text.size() > 10) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= std::numeric_limits<int32_t>::max();
}

void TExeConfModel::Load() {
  FileName = exe_.FileName.str();
  AppTitle = exe_.Title.str();
  // Negative numbers cannot be typed into the fields: they show as 0.
  auto field = [](auto value) {
    const std::string text = std::to_string(value);
    return NumberTextValid(text) ? text : std::string(1, '0');
  };
  T = field(exe_.Top);
  L = field(exe_.Left);
  W = field(exe_.Width);
  H = field(exe_.Height);
  DefVisible = exe_.DefVisible != 0;
  Trm = exe_.Trm != 0;
  AllFunc = exe_.AllFunc != 0;
  AllConst = exe_.AllConst != 0;
  Console = exe_.Console != 0;
  Icon = exe_.IconFile.str();
  // A charset of -1 falls back to the editor font's. When that is found in the table, its row is
  // selected and storing writes the value in place of -1.
  CharsetRow = CharsetIndex(exe_.Charset == -1 ? w_.Settings.FontCharset : exe_.Charset);
}

void TExeConfModel::StoreSettings() {
  TCFG& s = w_.Settings;
  s.ExeTop = FieldValue(T);
  s.ExeLeft = FieldValue(L);
  s.ExeWidth = FieldValue(W);
  s.ExeHeight = FieldValue(H);
  s.ExeDefVisible = DefVisible;
  s.ExeTrm = Trm;
  s.ExeAllFunc = AllFunc;
  s.ExeAllConst = AllConst;
  exe_.FileName = AnsiString(FileName);
  exe_.Title = AnsiString(AppTitle);
  // The numbers are parsed once, into the defaults, and copied from there, so both places hold the
  // same values.
  exe_.Top = s.ExeTop;
  exe_.Left = s.ExeLeft;
  exe_.Width = s.ExeWidth;
  exe_.Height = s.ExeHeight;
  exe_.DefVisible = DefVisible;
  exe_.Trm = Trm;
  exe_.AllFunc = AllFunc;
  exe_.AllConst = AllConst;
  exe_.Console = Console;
  exe_.IconFile = AnsiString(Icon);
  // Row -1 fails this test, so a charset the table does not list survives opening and closing the
  // dialog.
  if (CharsetRow >= 0 && CharsetRow < static_cast<int32_t>(kCharsets.size()))
    exe_.Charset = kCharsets[static_cast<size_t>(CharsetRow)].Value;
}

bool TExeConfModel::Build(IExeConfPrompts& prompts) {
  // BuildExecutable reads exe_ and not the text fields, so the edits have to be stored before it
  // runs.
  StoreSettings();
  return BuildExecutable(w_, source_, exe_, folder_,
                         [&prompts](std::string_view text, std::string_view caption) {
                           prompts.ShowMessage(text, caption);
                         });
}

// "icons/app.ico" gives "icons", while a name without a slash gives an empty string.
std::string TExeConfModel::IconFolder() const {
  const size_t slash = Icon.find_last_of('/');
  return slash == std::string::npos ? std::string() : Icon.substr(0, slash);
}

} // namespace torvan
