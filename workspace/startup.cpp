/*
 * Chooses the folder for the data file, sets up and drops the program's global objects, and turns
 * a failed load into a result the caller can show. Folder strings pass through WithSlash before a
 * file name is appended, so callers may give them with or without the final slash.
 */
#include "workspace/startup.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/help.h"
#include "platform/registry.h"
#include "workspace/debug_run.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

std::unique_ptr<TDebug> debugObject;

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Makes each parent before its child: "/a/b" gives mkdir "/a", then "/a/b". Starting at 1 skips
// the root slash, and EEXIST counts as success because the upper folders usually exist.
bool MakeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i != folder.size() && folder[i] != '/') continue;
    if (mkdir(folder.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

} // namespace

std::string DataFolder(const std::string& programFolder) {
  if (const char* dir = std::getenv("TORVAN_DATA_DIR"); dir && *dir) return WithSlash(dir);
  const std::string program = WithSlash(programFolder);
  const std::string file = program + "torvan.cdt";
  // The second test accepts a read-only folder whose data file can still be written in place.
  if (access(program.c_str(), W_OK) == 0 || (Exists(file) && access(file.c_str(), W_OK) == 0))
    return program;
  std::string data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    data = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    data = std::string(home) + "/.local/share";
  else
    return program;
  data = WithSlash(data) + "torvan/";
  MakeFolders(data.substr(0, data.size() - 1));
  return data;
}

void InitGlobals() {
  debugObject = std::make_unique<TDebug>();
  Help().SetHelpFolder(ProgramFolder() + "help/");
}

// Ends the debug object at a chosen moment instead of during static destruction.
void DoneGlobals() {
  debugObject.reset();
}

void RegisterCompanionLibrary(const std::string& programFolder) {
  // The path keeps its letter case: Linux file names are case-sensitive.
  const std::string path = WithSlash(programFolder) + "velolib.so";
  if (ReadRegistryValue("dllpath") != path) WriteRegistryValue("dllpath", path);
}

// A std::exception ends here as a result; other exception types pass through to the caller.
TStartResult LoadDataFileAtStart(TWorkspace& workspace, const std::string& path) {
  try {
    workspace.LoadFromFile(path);
    return {};
  } catch (const std::exception& e) {
    return {false, "Torvan Cannot Start", e.what()};
  }
}

} // namespace torvan
