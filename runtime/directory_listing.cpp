// Filling an array with the files of a directory tree.
//
// On this host a listing reads the directory with opendir and looks at each
// entry with lstat: hidden entries are the dot files, "system" entries are
// everything that is neither a regular file nor a directory, and a symbolic
// link counts as the file it points to but is never walked as a directory,
// so a link back up the tree cannot send the walk round in circles. Names
// come in no particular order from the system; each directory's files and
// subdirectories are taken in name order (letter case ignored), as the
// original platform's file system gave them.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/floattext.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"

namespace torvan {

namespace {

struct TDirEntry {
  std::string Name;
  struct stat Info;
};

// Whether `name` matches `mask` with "*" (any run of characters) and "?"
// (any one character), letter case ignored; "*.*" is every name, with or
// without a dot in it.
bool MaskMatches(std::string_view name, std::string_view mask) {
  if (mask == "*.*") return true;
  size_t n = 0, m = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || AnsiUpperChar(mask[m]) == AnsiUpperChar(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*')
    ++m;
  return m == mask.size();
}

bool NameOrder(const TDirEntry& a, const TDirEntry& b) {
  int c = AnsiCompareText(a.Name, b.Name);
  return c != 0 ? c < 0 : a.Name < b.Name;
}

// Reads `directory` ("" for the current one) into its plain files and its
// subdirectories, hidden entries left out. False when the directory does not
// exist; one that cannot be read gives nothing, as an empty one does.
bool ReadDirectory(const std::string& directory, std::vector<TDirEntry>& files,
                   std::vector<TDirEntry>& folders) {
  std::string opened = directory.empty() ? std::string(".") : directory;
  DIR* dir = opendir(opened.c_str());
  if (!dir) return errno != ENOENT && errno != ENOTDIR;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    TDirEntry found{name, {}};
    std::string full = directory + name;
    if (lstat(full.c_str(), &found.Info) != 0) continue;
    if (S_ISLNK(found.Info.st_mode)) {
      if (stat(full.c_str(), &found.Info) != 0 || !S_ISREG(found.Info.st_mode)) continue;
      files.push_back(std::move(found));
    } else if (S_ISREG(found.Info.st_mode)) {
      files.push_back(std::move(found));
    } else if (S_ISDIR(found.Info.st_mode)) {
      folders.push_back(std::move(found));
    }
  }
  closedir(dir);
  std::sort(files.begin(), files.end(), NameOrder);
  std::sort(folders.begin(), folders.end(), NameOrder);
  return true;
}

// "date|time" parts of a file's modification time, in local time; false when
// the date has no calendar form.
bool FileDateTime(const struct stat& info, AnsiString& date, std::string& time) {
  std::time_t seconds = info.st_mtime;
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return false;
  double serial = 0;
  if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, serial)) return false;
  date = DateToText(serial);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  time = text;
  return true;
}

} // namespace

void TMemArr::LoadDirectory(std::string_view path, bool fullPath, int32_t depthLimit, bool details,
                            char separator) {
  Clear();
  int32_t depth = 0;
  LoadDirectoryLevel(AnsiString(path), fullPath, depthLimit, details, separator, depth);
}

void TMemArr::LoadDirectoryLevel(const AnsiString& path, bool fullPath, int32_t depthLimit,
                                 bool details, char separator, int32_t& depth) {
  ++depth;
  if (depthLimit > 0 && depth > depthLimit) {
    --depth;
    return;
  }
  std::string_view whole = path.view();
  size_t slash = whole.rfind('/');
  std::string directory(slash == std::string_view::npos ? std::string_view()
                                                        : whole.substr(0, slash + 1));
  std::string_view mask = slash == std::string_view::npos ? whole : whole.substr(slash + 1);

  std::vector<TDirEntry> files, folders;
  if (!ReadDirectory(directory, files, folders))
    RaiseRuntimeError("Directory not found (" + path.str() + ")");

  for (const TDirEntry& file : files) {
    if (!MaskMatches(file.Name, mask)) continue;
    std::string text = fullPath ? directory + file.Name : file.Name;
    if (details) {
      AnsiString date;
      std::string time;
      if (!FileDateTime(file.Info, date, time))
        RaiseRuntimeError("Invalid file date (" + text + ")");
      text += separator;
      text += IntToText(static_cast<int64_t>(file.Info.st_size)).view();
      text += separator;
      text += date.view();
      text += separator;
      text += time;
      text += separator;
      // The read-only attribute of the original platform is the file's own
      // mark, not the reader's rights: the owner's write permission.
      text += (file.Info.st_mode & S_IWUSR) ? '0' : '1';
    }
    AddString(text);
  }

  if (!(depthLimit > 0 && depth >= depthLimit))
    for (const TDirEntry& folder : folders)
      LoadDirectoryLevel(AnsiString(directory + folder.Name + "/" + std::string(mask)), fullPath,
                         depthLimit, details, separator, depth);
  --depth;
}

} // namespace torvan
