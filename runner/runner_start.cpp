#include "runner/runner_start.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "exe/exe_trailer.h"
#include "runner/velolib.h"

namespace torvan {

namespace {

// Whether the file at `path` holds all that its ELF headers say it does:
// the program headers, every segment's bytes and the section header
// table. The loader maps a library without reading it, so a copy cut
// short would fault (SIGBUS) on the first page past its end; such a file
// counts as no library. A file that is no 64-bit ELF file, or too short
// for the ELF header, is left to the loader, which reads (not maps) the
// header and refuses it by itself.
bool WholeLibrary(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true; // none there: the loader says so
  struct stat info;
  Elf64_Ehdr header;
  bool whole = ::fstat(fd, &info) == 0;
  const auto size = static_cast<uint64_t>(whole ? info.st_size : 0);
  if (whole && ReadFileAt(fd, &header, sizeof header, 0) &&
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64) {
    const auto fits = [size](uint64_t offset, uint64_t count, uint64_t each) {
      return offset <= size && (each == 0 || count <= (size - offset) / each);
    };
    whole = fits(header.e_phoff, header.e_phnum, header.e_phentsize) &&
            fits(header.e_shoff, header.e_shnum, header.e_shentsize) &&
            header.e_phentsize >= sizeof(Elf64_Phdr);
    for (uint16_t i = 0; whole && i < header.e_phnum; ++i) {
      Elf64_Phdr segment;
      whole = ReadFileAt(fd, &segment, sizeof segment,
                         header.e_phoff + static_cast<uint64_t>(i) * header.e_phentsize) &&
              fits(segment.p_offset, segment.p_filesz, 1);
    }
  }
  ::close(fd);
  return whole;
}

void* Open(const std::string& path) {
  return WholeLibrary(path) ? ::dlopen(path.c_str(), RTLD_NOW) : nullptr;
}

// Where the loader itself would find "velolib.so" first among the folders
// of LD_LIBRARY_PATH; empty when none holds it (the system's folders are
// then searched by the loader alone).
std::string OnLibraryPath() {
  const char* list = std::getenv("LD_LIBRARY_PATH");
  if (!list) return {};
  for (std::string_view rest = list;;) {
    const size_t end = rest.find_first_of(":;");
    const std::string_view folder = rest.substr(0, end);
    std::string path = folder.empty() ? std::string(".") : std::string(folder);
    path += "/velolib.so";
    if (::access(path.c_str(), F_OK) == 0) return path;
    if (end == std::string_view::npos) return {};
    rest.remove_prefix(end + 1);
  }
}

void* LoadCompanion(const std::string& self, const std::string& dllpath) {
  const size_t slash = self.rfind('/');
  if (slash != std::string::npos) {
    if (void* h = Open(self.substr(0, slash + 1) + "velolib.so")) return h;
  }
  const std::string onPath = OnLibraryPath();
  if (onPath.empty() || WholeLibrary(onPath)) {
    if (void* h = ::dlopen("velolib.so", RTLD_NOW)) return h;
  }
  if (!dllpath.empty()) return Open(dllpath);
  return nullptr;
}

// The runner's message sink as the module hands it to the companion
// library: a plain function over the start's own.
const TRunnerStart* gStart = nullptr;

void SayThroughStart(const char* text, const char* caption) {
  if (gStart && gStart->Say) gStart->Say(text, caption);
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
    // Only the appended section is read: the runner's own bytes (or the
    // padding of a huge file) are never the program's business.
    const TTrailerSection trailer = ReadTrailerSection(start.SelfPath);
    if (trailer.State != TTrailerState::Found) return say("Error loading Torvan code");
    const TByteView section = trailer.Section;
    const auto resources = DecodeResourceSection(section, 0);
    const TResourceDetails* code = FindCodeResource(resources);
    if (!code) return say("Error loading Torvan code");
    TRunnerModule module{sizeof(TRunnerModule),
                         TORVAN_RUNNER_MODULE_VERSION,
                         start.SelfPath.c_str(),
                         start.Argc,
                         start.Argv,
                         section.data(),
                         section.size(),
                         code->Data().size(),
                         SayThroughStart};
    gStart = &start;
    const int status = exec(&module, code->Data().data());
    gStart = nullptr;
    return status == 0 ? 0 : 1;
  } catch (...) {
    return say("Error loading Torvan code");
  }
}

} // namespace torvan
