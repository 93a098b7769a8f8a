// torvan-run-console: the console runner a built executable is made of.
// It loads the companion library (beside itself, then through the dynamic
// loader, then from the "dllpath" setting), reads its own resource
// section through /proc/self/exe and hands the "CODE" blob over.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "builder/exe_trailer.h"
#include "platform/registry.h"
#include "runner/velolib.h"

namespace {

constexpr const char* kExport = "ExecTorvanCodeConsole";

std::string OwnPath() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  path.resize(static_cast<size_t>(n));
  return path;
}

void* LoadLibrary(const std::string& ownPath, const std::string& dllpath) {
  const size_t slash = ownPath.rfind('/');
  if (slash != std::string::npos) {
    if (void* h = ::dlopen((ownPath.substr(0, slash + 1) + "velolib.so").c_str(), RTLD_NOW))
      return h;
  }
  if (void* h = ::dlopen("velolib.so", RTLD_NOW)) return h;
  if (!dllpath.empty()) return ::dlopen(dllpath.c_str(), RTLD_NOW);
  return nullptr;
}

int Say(const char* line) {
  std::puts(line);
  std::fflush(stdout);
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  // The setting is read as the fixed buffer of the original held it.
  std::string dllpath = torvan::ReadRegistryValue("dllpath").value_or("");
  if (dllpath.size() > 999) dllpath.resize(999);
  const std::string self = OwnPath();
  void* library = LoadLibrary(self, dllpath);
  auto exec = library ? reinterpret_cast<TExecTorvanCode>(::dlsym(library, kExport)) : nullptr;
  if (!exec) return Say("velolib.so cannot be found/loaded");
  try {
    const torvan::TBytes image = torvan::ReadWholeFile("/proc/self/exe");
    const torvan::TTrailer trailer = torvan::LocateTrailer(image);
    if (trailer.State != torvan::TTrailerState::Found) return Say("Error loading Torvan code");
    const torvan::TByteView section = torvan::TByteView(image).subspan(trailer.Offset, trailer.Size);
    const auto resources = torvan::DecodeResourceSection(section, 0);
    const torvan::TResourceDetails* code = torvan::FindCodeResource(resources);
    if (!code) return Say("Error loading Torvan code");
    TRunnerModule module{sizeof(TRunnerModule), TORVAN_RUNNER_MODULE_VERSION, self.c_str(), argc,
                         argv, section.data(), section.size(), code->Data().size()};
    const int status = exec(&module, code->Data().data());
    std::fflush(stdout);
    return status == 0 ? 0 : 1;
  } catch (...) {
    return Say("Error loading Torvan code");
  }
}
