// The build of a stand-alone executable: test compile, pack the blob,
// copy the runner and write "CODE" and the main icon into its resource
// section, all or nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "builder/exe_icons.h"
#include "workspace/applications.h"

namespace torvan {

class TWorkspace;

// Each message the build shows: its text and its caption.
using TBuildMessage = std::function<void(std::string_view text, std::string_view caption)>;

// The file an executable's FileName names: as typed (no extension added),
// "\" separating folders as in script file names, a relative name taken
// from `folder` (the folder of "torvan.cdt").
std::string ExecutableTarget(std::string_view fileName, const std::string& folder);

// Adds "CODE" (RCDATA, language 0) and the main icon to an update: the
// default icon for an empty icon file name, else the file's, or the
// default with "Icon file not found. The default icon will be used." when
// it cannot be read or its directory is unusable.
void AddCodeAndIcon(const TPutResource& put, TByteView blob, const std::string& iconFile,
                    const TBuildMessage& show);

// Adds the icon file's image through `add`, or the default icon: at once
// for an empty name, else with "Icon file not found. The default icon will
// be used." when the file cannot be read or `add` refuses it (raising
// EResourceError before it changes anything).
void AddIconOrDefault(const std::function<void(TByteView ico)>& add, const std::string& iconFile,
                      const TBuildMessage& show);

// The build with the settings `exe` of the application whose source is
// `source`; `exe` and the settings' defaults for new executables take the
// dialog's values as the build stores them. With `peModule` the target
// is an existing PE image that gets the resources instead of a runner.
// True when the executable was written; all compiled code is discarded
// again either way. Refused (false) while a script runs.
bool BuildExecutable(TWorkspace& workspace, std::string_view source, TCXFInfo& exe,
                     const std::string& folder, const TBuildMessage& show, bool peModule = false);

} // namespace torvan
