#include "platform/paths.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace torvan {

namespace {

bool IsSeparator(char c) noexcept {
  return c == '/' || c == '\\';
}

size_t LastSeparator(std::string_view name) noexcept {
  for (size_t i = name.size(); i-- > 0;)
    if (IsSeparator(name[i])) return i;
  return std::string_view::npos;
}

// A descriptor closed on every way out.
struct TFd {
  int fd = -1;
  TFd() = default;
  explicit TFd(int f) : fd(f) {}
  ~TFd() {
    if (fd >= 0) close(fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The file a name stands for: a symbolic link is followed, so that
// rewriting a linked file changes the file and keeps the link.
std::string Resolved(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string result(real);
  std::free(real);
  return result;
}

// A new empty file beside `target` (in its folder), created exclusively;
// its name goes to `name`. -1 when none can be made.
int CreateTemporaryBeside(const std::string& target, std::string& name) {
  static std::atomic<unsigned> serial{0};
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + "." + base + "." + std::to_string(getpid()) + "." +
           std::to_string(serial.fetch_add(1)) + ".tmp";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Copies the whole of `from` into `to` from the current positions.
bool CopyContent(int from, int to) {
  for (;;) {
    const ssize_t n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    break;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(to, buffer, static_cast<size_t>(n))) return false;
  }
}

// Writes a temporary beside `target` through `fill`, gives it `mode` and
// puts it in the target's place: renamed over it, or, with `noReplace`,
// only when there is no target yet.
template <typename Fill>
bool ReplaceThroughTemporary(const std::string& target, mode_t mode, bool keepMode, bool noReplace,
                             Fill&& fill) {
  std::string temporary;
  TFd out(CreateTemporaryBeside(target, temporary));
  if (out.fd < 0) return false;
  bool ok = fill(out.fd) && (!keepMode || fchmod(out.fd, mode) == 0);
  ok = close(out.fd) == 0 && ok;
  out.fd = -1;
  if (ok) {
    ok = noReplace ? RenameNoReplace(temporary, target)
                   : rename(temporary.c_str(), target.c_str()) == 0;
  }
  if (!ok) unlink(temporary.c_str());
  return ok;
}

} // namespace

std::string ScriptPath(std::string_view name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string_view FileNamePart(std::string_view name) {
  const size_t at = LastSeparator(name);
  return at == std::string_view::npos ? name : name.substr(at + 1);
}

std::string FolderPart(std::string_view name) {
  const size_t at = LastSeparator(name);
  return at == std::string_view::npos ? std::string() : ScriptPath(name.substr(0, at + 1));
}

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  return FolderPart(std::string_view(buffer, static_cast<size_t>(n)));
}

bool FileExists(std::string_view path) {
  struct stat info;
  return stat(ScriptPath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat info;
  return stat(ScriptPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeDirectories(std::string_view path) {
  const std::string folder = ScriptPath(path);
  if (folder.empty()) return true;
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i != folder.size() && folder[i] != '/') continue;
    if (folder[i - 1] == '/') continue;
    const std::string part = folder.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return DirectoryExists(folder);
}

bool RemoveDirectory(std::string_view path) {
  return rmdir(ScriptPath(path).c_str()) == 0;
}

bool DeleteFile(std::string_view path) {
  const std::string file = ScriptPath(path);
  struct stat info;
  if (lstat(file.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return unlink(file.c_str()) == 0;
}

bool RenameNoReplace(std::string_view from, std::string_view to) {
  const std::string source = ScriptPath(from), target = ScriptPath(to);
  if (syscall(SYS_renameat2, AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
              1u /*RENAME_NOREPLACE*/) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the exclusive rename: a second name, made only
  // when none exists, and then the first one goes.
  struct stat info;
  if (lstat(source.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    if (link(source.c_str(), target.c_str()) != 0) return false;
    if (unlink(source.c_str()) != 0) {
      unlink(target.c_str());
      return false;
    }
    return true;
  }
  if (lstat(target.c_str(), &info) == 0) return false;
  return rename(source.c_str(), target.c_str()) == 0;
}

bool CopyFileReplacing(std::string_view sourceName, std::string_view targetName) {
  const std::string source = ScriptPath(sourceName);
  const std::string target = Resolved(ScriptPath(targetName));
  TFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat from, to;
  if (in.fd < 0 || fstat(in.fd, &from) != 0 || S_ISDIR(from.st_mode)) return false;
  // Onto itself (under any name): the copy would be the file's only copy.
  if (stat(target.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
    return false;
  return ReplaceThroughTemporary(target, from.st_mode & 07777, true, false,
                                 [&](int out) { return CopyContent(in.fd, out); });
}

bool MoveFileNoReplace(std::string_view sourceName, std::string_view targetName) {
  const std::string source = ScriptPath(sourceName), target = ScriptPath(targetName);
  if (RenameNoReplace(source, target)) return true;
  if (errno != EXDEV) return false;
  // Another file system: copied beside the target (never replacing one that
  // appears meanwhile), then the source goes; a source that cannot go takes
  // the copy back.
  TFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat from, to;
  if (in.fd < 0 || fstat(in.fd, &from) != 0 || !S_ISREG(from.st_mode)) return false;
  if (lstat(target.c_str(), &to) == 0) return false;
  if (!ReplaceThroughTemporary(target, from.st_mode & 07777, true, true,
                               [&](int out) { return CopyContent(in.fd, out); }))
    return false;
  if (unlink(source.c_str()) != 0) {
    unlink(target.c_str());
    return false;
  }
  return true;
}

bool WriteFileReplacing(std::string_view path, std::string_view data) {
  const std::string target = Resolved(ScriptPath(path));
  struct stat info;
  const bool exists = stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return false;
  return ReplaceThroughTemporary(target, exists ? info.st_mode & 07777 : 0, exists, false,
                                 [&](int out) { return WriteAll(out, data.data(), data.size()); });
}

bool AppendToFile(std::string_view path, std::string_view data) {
  TFd out(open(ScriptPath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (out.fd < 0) return false;
  const bool ok = WriteAll(out.fd, data.data(), data.size());
  return close(std::exchange(out.fd, -1)) == 0 && ok;
}

bool ReadWholeFile(std::string_view path, std::string& data) {
  data.clear();
  TFd in(open(ScriptPath(path).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (in.fd < 0 || fstat(in.fd, &info) != 0 || S_ISDIR(info.st_mode)) return false;
  // Read in place into room for the size the file has now; a file that
  // grows meanwhile is read on to its end.
  size_t filled = 0;
  data.resize(S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) + 1 : 1 << 16);
  for (;;) {
    if (filled == data.size()) data.resize(data.size() * 2);
    const ssize_t n = read(in.fd, data.data() + filled, data.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      data.clear();
      return false;
    }
    filled += static_cast<size_t>(n);
  }
  data.resize(filled);
  return true;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return {};
  std::string folder(buffer);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool SetCurrentDirectory(std::string_view path) {
  const std::string folder = ScriptPath(path);
  return !folder.empty() && chdir(folder.c_str()) == 0;
}

} // namespace torvan
