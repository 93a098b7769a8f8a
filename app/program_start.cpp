#include "app/program_start.h"

#include <sys/stat.h>

#include "compiler/Uexpr.h"
#include "workspace/startup.h"
#include "workspace/update_check.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

constexpr const char* kCannotStart = "Torvan Cannot Start";

} // namespace

TStartup::TStartup(TStartupServices services) : s_(std::move(services)) {}

TStartup::~TStartup() {
  workspace_.reset();
  if (globals_) DoneGlobals();
}

std::string TStartup::DataFile() const {
  return TWorkspace::DataFilePath(s_.DataFolder);
}

TStartState TStartup::Start() {
  InitStandardSymbols();
  InitGlobals();
  globals_ = true;
  state_ = TStartState::Failed;
  try {
    if (s_.AcquireGuard && !s_.AcquireGuard()) {
      if (s_.NotifyOwner) s_.NotifyOwner();
      return state_ = TStartState::Refused;
    }
    if (s_.RegisterLibrary) s_.RegisterLibrary();
    workspace_ = std::make_unique<TWorkspace>();
    const std::string path = DataFile();
    // This instance owns the data folder now: what saves killed mid-way
    // left behind goes (a save still running elsewhere keeps its file).
    TWorkspace::RemoveStaleSaveTemporaries(path);
    struct stat info;
    const bool newWorkspace = stat(path.c_str(), &info) != 0;
    const TStartResult loaded = LoadDataFileAtStart(*workspace_, path);
    if (!loaded.Ok) {
      workspace_.reset();
      if (s_.ShowStartError) s_.ShowStartError(loaded.Caption, loaded.Message);
      return state_;
    }
    if (s_.CreateWindows) s_.CreateWindows(*workspace_, newWorkspace);
    // Without an address to ask there is no check, and the day of the last
    // check stays as it was.
    const std::string base = UpdateBaseUrl();
    auto networkAlive = [&] { return !base.empty() && s_.NetworkAlive && s_.NetworkAlive(); };
    const double today = s_.Today ? s_.Today() : 0;
    const int32_t ticks = s_.TickCount ? s_.TickCount() : 0;
    if (ApplyStartSwitches(s_.Args, today, networkAlive, ticks) && s_.StartVersionCheck)
      s_.StartVersionCheck(VersionCheckUrl(base));
  } catch (const std::exception& e) {
    if (s_.ShowStartError) s_.ShowStartError(kCannotStart, e.what());
    return state_ = TStartState::Failed;
  }
  return state_ = TStartState::Running;
}

} // namespace torvan
