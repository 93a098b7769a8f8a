// The build dialog without its widgets: the fields of one executable's
// settings as the dialog shows them, the charset list, storing them back
// (into the executable's settings and the defaults for new executables)
// and the build itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "workspace/applications.h"

namespace torvan {

class TWorkspace;

// What the dialog says to the user: a message box with its caption.
class IExeConfPrompts {
 public:
  virtual ~IExeConfPrompts() = default;
  virtual void ShowMessage(std::string_view text, std::string_view caption) = 0;
};

struct TCharsetRow {
  const char* Text;
  int32_t Value;
};

class TExeConfModel {
 public:
  // `exe`: the settings of the application or scratch page being built;
  // `folder`: the folder of "torvan.cdt", where relative targets go.
  TExeConfModel(TWorkspace& workspace, std::string source, TCXFInfo& exe, std::string folder);

  // The charset list's 15 rows, in list order.
  static const std::array<TCharsetRow, 15>& Charsets();
  // The row of a charset value; -1 when the table has none.
  static int32_t CharsetIndex(int32_t value);
  // Whether a position or size field may hold the text: digits only, at
  // most 2147483647 (empty is allowed and means 0).
  static bool NumberTextValid(std::string_view text);

  // The fields from the executable's settings; a charset of -1 shows the
  // editor font's charset, one outside the table selects no row.
  void Load();
  // The fields into the executable's settings and the position, size and
  // four flags into the defaults for new executables. With no row
  // selected the stored charset is kept.
  void StoreSettings();
  // The build (StoreSettings first); messages go to `prompts`. True when
  // the executable was written: the dialog closes then.
  bool Build(IExeConfPrompts& prompts);
  // The folder the icon file dialog starts in: the current icon's.
  std::string IconFolder() const;

  std::string FileName, AppTitle, T, L, W, H, Icon;
  bool DefVisible = false, Trm = false, AllFunc = false, AllConst = false, Console = false;
  int32_t CharsetRow = -1;

 private:
  TWorkspace& w_;
  std::string source_;
  TCXFInfo& exe_;
  std::string folder_;
};

} // namespace torvan
