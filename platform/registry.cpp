/*
 * Keeps settings as key=value lines in a per-user text file. Nothing is cached: each read or write
 * of a value loads the file's lines afresh. A write changes or appends its line in memory, puts
 * all lines into a temporary file and renames that over the real one.
 */
#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace torvan {

namespace {

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/TorvanApp";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/TorvanApp";
  return {};
}

// A missing file gives no lines, just as an empty one does, so a first write starts from nothing.
// Lines lose a trailing CR, so a rewrite leaves LF endings.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// For "/a/b" this makes "/a", then "/a/b"; starting at 1 skips the leading slash. Folders already
// there are no failure.
bool MakeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i != folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

} // namespace

std::string RegistryFilePath() {
  const std::string folder = ConfigFolder();
  return folder.empty() ? folder : folder + "/registry.ini";
}

std::optional<std::string> ReadRegistryValue(const std::string& key) {
  const std::string path = RegistryFilePath();
  if (path.empty()) return std::nullopt;
  for (const std::string& line : ReadLines(path)) {
    const size_t eq = line.find('=');
    // The whole text before the first '=' must equal the key, with no trimming: "dllpath=/a=b"
    // yields "/a=b", and "dllpath2=x" does not match.
    if (eq != std::string::npos && line.compare(0, eq, key) == 0) return line.substr(eq + 1);
  }
  return std::nullopt;
}

bool WriteRegistryValue(const std::string& key, const std::string& value) {
  const std::string path = RegistryFilePath();
  if (path.empty() || !MakeFolders(ConfigFolder())) return false;
  std::vector<std::string> lines = ReadLines(path);
  bool found = false;
  for (std::string& line : lines) {
    const size_t eq = line.find('=');
    // No break here: duplicate lines of the key all get the new value.
    if (eq != std::string::npos && line.compare(0, eq, key) == 0) {
      line = key + "=" + value;
      found = true;
    }
  }
  if (!found) lines.push_back(key + "=" + value);
  // Written aside and renamed, so a reader never sees half a file.
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines)
      out << line << '\n';
    // Flushed before the test, so that a full disk shows up while the old file is still in place.
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

} // namespace torvan
