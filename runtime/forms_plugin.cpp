#include "runtime/forms_plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "platform/paths.h"

namespace torvan {

namespace {

// The file of the module that holds the engine: the companion library or
// the executable itself.
std::string EngineModulePath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&LoadFormsPlugin), &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

const TFormsPlugin* Load(std::string& error) {
  const std::string engine = EngineModulePath();
  // The plugin binds to the engine's exported symbols. An executable's
  // are global already; a companion library opened on its own (as the
  // runners open it) is made global here, before the plugin comes.
  if (!engine.empty() && engine.find('/') != std::string::npos)
    ::dlopen(engine.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
  // Beside the engine's module, then beside the executable.
  std::vector<std::string> folders;
  if (const std::string folder = FolderPart(engine); !folder.empty()) folders.push_back(folder);
  if (const std::string folder = ProgramFolder(); folders.empty() || folder != folders[0])
    folders.push_back(folder);
  error.clear(); // none there
  for (const std::string& folder : folders) {
    const std::string path = folder + kFormsPluginFile;
    if (::access(path.c_str(), F_OK) != 0) continue;
    // Never unloaded: Qt keeps threads and handlers of its own.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      error = why ? why : path + " cannot be loaded";
      continue;
    }
    auto entry = reinterpret_cast<TFormsPluginEntry>(::dlsym(library, kFormsPluginEntry));
    const TFormsPlugin* plugin = entry ? entry() : nullptr;
    if (plugin && plugin->Size == sizeof(TFormsPlugin) && plugin->Version == kFormsPluginVersion)
      return plugin;
    error = path + " is of another version";
  }
  return nullptr;
}

} // namespace

const TFormsPlugin* LoadFormsPlugin(std::string* error) {
  static std::mutex lock;
  static const TFormsPlugin* plugin = nullptr;
  std::lock_guard<std::mutex> hold(lock);
  if (!plugin) {
    std::string why;
    plugin = Load(why);
    if (!plugin && error) *error = why;
  }
  return plugin;
}

} // namespace torvan
