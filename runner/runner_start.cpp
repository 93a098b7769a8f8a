#include "runner/runner_start.h"

#include <dlfcn.h>
#include <unistd.h>

#include "builder/exe_trailer.h"
#include "runner/velolib.h"

namespace torvan {

namespace {

void* LoadCompanion(const std::string& self, const std::string& dllpath) {
  const size_t slash = self.rfind('/');
  if (slash != std::string::npos) {
    if (void* h = ::dlopen((self.substr(0, slash + 1) + "velolib.so").c_str(), RTLD_NOW)) return h;
  }
  if (void* h = ::dlopen("velolib.so", RTLD_NOW)) return h;
  if (!dllpath.empty()) return ::dlopen(dllpath.c_str(), RTLD_NOW);
  return nullptr;
}

} // namespace

std::string RunnerSelfPath() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  path.resize(static_cast<size_t>(n));
  return path;
}

int StartRunner(const TRunnerStart& start) {
  const auto say = [&start](const char* text) {
    if (start.Say) start.Say(text, kRunnerCaption);
    return 1;
  };
  // The setting is read as the fixed buffer of the original held it.
  std::string dllpath = start.DllPath;
  if (dllpath.size() > 999) dllpath.resize(999);
  // The library stays loaded for the rest of the process: objects it made
  // (Qt's plugins, thread-local state) may still be torn down at exit.
  void* library = LoadCompanion(start.SelfPath, dllpath);
  auto exec = library ? reinterpret_cast<TExecTorvanCode>(::dlsym(library, start.Export)) : nullptr;
  if (!exec) return say("velolib.so cannot be found/loaded");
  try {
    const TBytes image = ReadWholeFile(start.SelfPath);
    const TTrailer trailer = LocateTrailer(image);
    if (trailer.State != TTrailerState::Found) return say("Error loading Torvan code");
    const TByteView section = TByteView(image).subspan(trailer.Offset, trailer.Size);
    const auto resources = DecodeResourceSection(section, 0);
    const TResourceDetails* code = FindCodeResource(resources);
    if (!code) return say("Error loading Torvan code");
    TRunnerModule module{sizeof(TRunnerModule), TORVAN_RUNNER_MODULE_VERSION, start.SelfPath.c_str(),
                         start.Argc, start.Argv, section.data(), section.size(),
                         code->Data().size()};
    return exec(&module, code->Data().data()) == 0 ? 0 : 1;
  } catch (...) {
    return say("Error loading Torvan code");
  }
}

} // namespace torvan
