#include "workspace/workspace.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compiler/resolution.h"
#include "platform/exceptions.h"
#include "runtime/debuginfo.h"
#include "workspace/calc_sheet.h"
#include "workspace/settings.h"
#include "workspace/user_messages.h"

namespace torvan {

namespace {

TWorkspace* current = nullptr;

// Replacing an expression re-binds every row that used it.
void ExpressionReplaced(TCalcList&, TCalcObj* old, TCalcObj* item) {
  TWorkspace* w = TWorkspace::Current();
  if (!w) return;
  for (int32_t i = 1; i <= w->Problems.Count(); ++i)
    w->Problems.Items(i)->Rows.UpdateForExpression(static_cast<TExpression*>(item),
                                                   old->Name.view());
}

} // namespace

TWorkspace::TWorkspace() : previous_(current) {
  current = this;
  LibraryChanged();
  Expressions.OnReplace = ExpressionReplaced;
  Functions.InstallHooks();
  TNameSources& sources = NameSources();
  sources.Functions = &Functions;
  sources.Constants = &Constants;
  sources.CalcSheet = &CalcSheetCommands();
  InitDefaultValues();
}

TWorkspace::~TWorkspace() {
  Clear();
  Functions.RemoveHooks();
  current = previous_;
  LibraryChanged();
  TNameSources& sources = NameSources();
  if (current) {
    current->Functions.InstallHooks();
    sources.Functions = &current->Functions;
    sources.Constants = &current->Constants;
  } else {
    sources.Functions = nullptr;
    sources.Constants = nullptr;
    sources.CalcSheet = nullptr;
  }
}

TWorkspace* TWorkspace::Current() {
  return current;
}

void TWorkspace::Clear() {
  ResetCompiledCode(false);
  Applications.Clear();
  Problems.Clear();
  Functions.Clear();
  Expressions.Clear();
  Constants.ClearAll();
  Constants.Source = AnsiString();
  Constants.Editor = TEditorSlot();
  DebuggerSection = TDebuggerSection();
  AppFrameSection = TAppFrameSection();
  CalcTree.Clear();
  LibTree.Clear();
  CodesTree.Clear();
  Version = 0;
}

int32_t TWorkspace::ListenCodeReset(std::function<void()> listener) {
  codeResetListeners_.emplace_back(nextCodeResetId_, std::move(listener));
  return nextCodeResetId_++;
}

void TWorkspace::ForgetCodeReset(int32_t id) {
  std::erase_if(codeResetListeners_, [id](const auto& l) { return l.first == id; });
}

void TWorkspace::ResetCompiledCode(bool alsoConstants) {
  // A copy: a listener may come or go while the others are told.
  const auto listeners = codeResetListeners_;
  for (const auto& l : listeners)
    l.second();
  LibraryChanged();
  if (alsoConstants) Constants.ClearUsed();
  for (int32_t i = 1; i <= Expressions.Count(); ++i)
    Expressions.Items(i)->ResetCode();
  for (int32_t i = 1; i <= Functions.Count(); ++i) {
    TFunction* f = Functions.Items(i);
    f->Compiling = false;
    f->ResetCode();
  }
  // The structure-field names stay: structure values made by the
  // discarded code may still be alive and name their fields by them.
}

void TWorkspace::RemoveAllBreakpoints() {
  // The marks go with the handlers: a kept mark would come back at the
  // next debug run.
  auto clear = [](TCodes* code) {
    if (!code) return;
    code->DebugInfo->RemoveBreakpoints();
    code->DebugInfo->ClearAllBreaks();
  };
  for (int32_t i = 1; i <= Expressions.Count(); ++i)
    clear(Expressions.Items(i)->Code);
  for (int32_t i = 1; i <= Functions.Count(); ++i)
    clear(Functions.Items(i)->Code);
}

std::string TWorkspace::DataFilePath(const std::string& folder) {
  if (folder.empty()) return "torvan.cdt";
  return folder.back() == '/' ? folder + "torvan.cdt" : folder + "/torvan.cdt";
}

void TWorkspace::SerializeSettings(TCOMFile& file, bool isLoad) {
  SaveLoadSettings(file, isLoad);
  // A reserved list: written empty, its records skipped when read.
  if (isLoad) {
    const int32_t n = file.ReadInt();
    if (n < 0) throw Exception("Invalid or corrupted file");
    for (int32_t i = 0; i < n; ++i)
      file.RecordIO({}, true);
  } else {
    file.WriteInt(0);
  }
  DebuggerSection.SaveLoad(file, isLoad);
  AppFrameSection.SaveLoad(file, isLoad);
  ApplyDateFormat();
  file.RecordIO({}, isLoad); // reserved
}

void TWorkspace::SaveLoad(TCOMFile& file, bool isLoad) {
  if (isLoad) {
    AnsiString header;
    file.ReadStr(header);
    if (header != "TORVAN") throw Exception("The torvan.cdt file is not valid");
    Version = file.ReadInt();
  } else {
    file.WriteStr("TORVAN");
    file.WriteInt(Version);
    TCFG& c = CFG();
    c.CurrentProblem = Problems.CurrentName;
    if (const int32_t current = Problems.IndexOfCurrent()) c.CurrentProblemIndex = current;
  }
  Constants.SaveLoad(file, isLoad);
  Expressions.SaveLoad(file, isLoad);
  Functions.SaveLoad(file, isLoad);
  Problems.SaveLoad(file, isLoad);
  Applications.SaveLoad(file, isLoad);
  SerializeSettings(file, isLoad);
  if (!isLoad) return;
  LibraryChanged();
  const TCFG& c = CFG();
  if (!c.CalcTreeText.empty()) LoadTreeFromText(CalcTree, c.CalcTreeText.view());
  if (!c.LibTreeText.empty()) LoadTreeFromText(LibTree, c.LibTreeText.view());
  if (!c.AppTreeText.empty()) LoadTreeFromText(CodesTree, c.AppTreeText.view());
}

TWorkspace::TStoredSelection TWorkspace::StoredSelection() const {
  const TCFG& c = CFG();
  TStoredSelection s;
  auto inRange = [](int32_t i, int32_t count) { return i >= 1 && i <= count ? i : 0; };
  if (c.AppLastKind == 5) s.AppItem = inRange(c.AppItemIndex, Applications.Count());
  if (c.LibLastKind == 2 || c.LibLastKind == 6)
    s.LibItem = inRange(c.LibItemIndex, Functions.Count());
  if (const TCalculations* rows = Problems.CurrentCalculations())
    s.ValuesCalc = inRange(c.ValuesCalcIndex, rows->Count());
  return s;
}

void TWorkspace::LoadFromFile(const std::string& path) {
  Clear();
  InitDefaultValues();
  AppFrameSection.SetDefaults();
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT)
      throw EInOutError("Cannot open file \"" + path + "\": " + std::strerror(errno));
    Problems.SetCurrent(CFG().CurrentProblem.view());
    return;
  }
  TCOMFile file(TCOMFileMode::ReadFile, path);
  try {
    SaveLoad(file, true);
  } catch (...) {
    Clear();
    InitDefaultValues();
    AppFrameSection.SetDefaults();
    throw;
  }
  Problems.SetCurrent(CFG().CurrentProblem.view());
}

namespace {

// The file a save must replace: a symbolic link is followed (a relative one
// from its own folder) so that the link stays and the file it names gets
// the new contents; a chain too long for the system stops where it is.
std::string SaveTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) break;
    link.resize(static_cast<size_t>(n));
    if (link[0] != '/') {
      const size_t slash = target.rfind('/');
      if (slash != std::string::npos) link = target.substr(0, slash + 1) + link;
    }
    target = link;
  }
  return target;
}

// Whether `name` is one of the temporaries mkstemp makes from `base`:
// base, ".", then six letters or digits.
bool IsSaveTemporary(const std::string& name, const std::string& base) {
  if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0 ||
      name[base.size()] != '.')
    return false;
  for (size_t i = base.size() + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

} // namespace

int TWorkspace::RemoveStaleSaveTemporaries(const std::string& linkPath) {
  const std::string path = SaveTarget(linkPath);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsSaveTemporary(name, base)) continue;
    const std::string temporary = (slash == std::string::npos ? "" : folder) + name;
    // A regular file only, not followed through a link, and only when no
    // save holds it: a save keeps its lock until the temporary is gone.
    const int fd = open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        unlink(temporary.c_str()) == 0)
      ++removed;
    close(fd);
  }
  closedir(dir);
  return removed;
}

namespace {

// The lock a save holds on its temporary while it lives (see
// RemoveStaleSaveTemporaries); closing the descriptor lets it go.
struct TTemporaryLock {
  int Fd;
  ~TTemporaryLock() { close(Fd); }
};

} // namespace

void TWorkspace::SaveToFile(const std::string& linkPath) {
  if (StoreEditors) StoreEditors();
  const std::string path = SaveTarget(linkPath);
  std::string pattern = path + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw EInOutError("Cannot create file \"" + pattern + "\": " + std::strerror(errno));
  TTemporaryLock held{fd};
  flock(fd, LOCK_EX);
  // The new file keeps the old one's permissions.
  struct stat old;
  if (stat(path.c_str(), &old) == 0) {
    fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  const std::string temporary = pattern;
  try {
    TCOMFile file(TCOMFileMode::WriteFile, temporary);
    SaveLoad(file, false);
    file.Flush();
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    throw EInOutError("Cannot write file \"" + path + "\": " + std::strerror(error));
  }
  // The rename itself reaches the disk with the folder.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

bool TWorkspace::SaveDataFile(const std::string& path) {
  try {
    SaveToFile(path);
    return true;
  } catch (...) {
    UserMessages().ShowError("Problem in writing on disk");
    return false;
  }
}

} // namespace torvan
