/*
 * Turns an application's source into an executable file by packing the compiled workspace into a
 * blob and storing it, with an icon, as resources. BuildExecutable checks the request, test
 * compiles, and then takes one of two ways: a fresh copy of a runner image, or an existing PE
 * image changed in memory. Both ways share the icon fallback and write the target as their last
 * step. Problems are reported through the caller's message callback and a false result.
 */
#include "builder/exe_build.h"

#include <exception>

#include "exe/code_blob.h"
#include "builder/runner_images.h"
#include "exe/ex_icon.h"
#include "exe/pe_file.h"
#include "exe/resource_graphics.h"
#include "runtime/services.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

constexpr const char* kCreationError = "File Creation Error";
constexpr const char* kIconFallback = "Icon file not found. The default icon will be used.";

// The dialog's StoreSettings: the values become the defaults of the next
// new executable.
void StoreSettings(TCFG& settings, const TCXFInfo& exe) {
  // Runs before the blob is packed, so PackCodeBlob gets the settings with these values already in
  // them. They stay changed even when a later step of the build fails.
  settings.ExeTop = exe.Top;
  settings.ExeLeft = exe.Left;
  settings.ExeWidth = exe.Width;
  settings.ExeHeight = exe.Height;
  settings.ExeDefVisible = exe.DefVisible;
  settings.ExeTrm = exe.Trm;
  settings.ExeAllFunc = exe.AllFunc;
  settings.ExeAllConst = exe.AllConst;
}

void AddToPEImage(const std::string& target, TByteView blob, const std::string& iconFile,
                  const TBuildMessage& show) {
  TPEResourceModule module;
  module.LoadFromFile(target);
  // Only an entry of language 0 is overwritten; if the one found has another language, it stays
  // and a new entry is added.
  const TPutResource put = [&module](std::string_view type, std::string_view name, TByteView data) {
    if (TResourceDetails* old = module.FindResource(type, name);
        old && old->ResourceLanguage() == 0) {
      old->ChangeData(data);
      return;
    }
    auto details = CreateResourceDetails(&module, 0, std::string(name), std::string(type), data);
    details->SetDirty(true);
    if (module.AddResource(std::move(details)) < 0)
      throw EResourceError("The resource cannot be added");
  };
  put("10", "CODE", blob);
  // The images of an existing image are numbered as the module's icon
  // group numbers them: the next free names of type 3, the old MAINICON
  // images going with the group's old entries.
  AddIconOrDefault(
      [&](TByteView ico) {
        TExIcon probe;
        probe.LoadFromBytes(ico); // a bad file raises before the module changes
        auto* group =
            dynamic_cast<TIconCursorGroupResourceDetails*>(module.FindResource("14", "MAINICON"));
        // A missing group and an entry of another class both give null here. LoadImage needs a
        // group object to work on, so an empty one is put in and looked up again.
        if (!group) {
          static const uint8_t kEmptyGroup[6] = {0, 0, 1, 0, 0, 0};
          put("14", "MAINICON", kEmptyGroup);
          group =
              dynamic_cast<TIconCursorGroupResourceDetails*>(module.FindResource("14", "MAINICON"));
          if (!group) throw EResourceError("The resource cannot be added");
        }
        group->LoadImage(ico);
      },
      iconFile, show);
  // The PE format expects the entries of a resource directory in ascending order, and put may have
  // added new ones.
  module.SortResources();
  module.SaveToFile(target);
}

} // namespace

std::string ExecutableTarget(std::string_view fileName, const std::string& folder) {
  std::string path(fileName);
  for (char& c : path)
    if (c == '\\') c = '/';
  // Only a leading slash makes a name absolute. With folder "/data", "out\app.exe" becomes
  // "/data/out/app.exe".
  if (path.empty() || path.front() == '/' || folder.empty()) return path;
  return folder.back() == '/' ? folder + path : folder + "/" + path;
}

void AddIconOrDefault(const std::function<void(TByteView ico)>& add, const std::string& iconFile,
                      const TBuildMessage& show) {
  if (!iconFile.empty()) {
    try {
      // add can be called twice, first with the file and then with the default icon, so it must
      // refuse a file before changing anything. Exceptions other than EResourceError go on to the
      // caller.
      add(ReadWholeFile(iconFile));
      return;
    } catch (const EResourceError&) {
      // An unreadable or unusable icon file takes the default icon, as a
      // missing one.
    }
    show(kIconFallback, "");
  }
  // Outside the try block: if the default icon fails as well, the exception ends the build.
  add(DefaultIconFile());
}

void AddCodeAndIcon(const TPutResource& put, TByteView blob, const std::string& iconFile,
                    const TBuildMessage& show) {
  put("10", "CODE", blob);
  AddIconOrDefault(
      [&put](TByteView ico) {
        // Checked before the first put, so that a refused file leaves no icon entries in the
        // update beside the default ones.
        if (!IsUsableIconFile(ico)) throw EResourceError("Invalid Icon or Cursor");
        AddMainIconResource(put, ico);
      },
      iconFile, show);
}

bool BuildExecutable(TWorkspace& workspace, std::string_view source, TCXFInfo& exe,
                     const std::string& folder, const TBuildMessage& show, bool peModule) {
  // The test compile discards all compiled code, also a running program's.
  if (ScriptRunActive()) {
    show("Executable cannot be created because\r\na program is running", kCreationError);
    return false;
  }
  if (exe.FileName.empty()) {
    show("Executable cannot be created because\r\nthe file name is empty", kCreationError);
    return false;
  }
  // Declared before the test compile, so the destructor discards the compiled code on every later
  // way out. The refusals above return without it and leave a running program's code alone.
  struct TResetAfter {
    TWorkspace& Workspace;
    ~TResetAfter() { Workspace.ResetCompiledCode(true); }
  } resetAfter{workspace};
  if (!TestCompile(workspace, source)) {
    show("Executable cannot be created because\r\ncode cannot compile succesfully", kCreationError);
    return false;
  }
  const std::string target = ExecutableTarget(exe.FileName.view(), folder);
  try {
    StoreSettings(workspace.Settings, exe);
    // Packed before the target is touched, so a failure here leaves an existing file as it was.
    const std::vector<uint8_t> blob = PackCodeBlob(workspace, source, exe, workspace.Settings);
    const std::string icon = exe.IconFile.str();
    if (peModule) {
      AddToPEImage(target, blob, icon, show);
    } else {
      const auto runner = RunnerImage(exe.Console != 0);
      // The update works on its own copy of the runner's bytes; an exception before Commit skips
      // the commit.
      TResourceUpdate update(target, TBytes(runner.begin(), runner.end()));
      const TPutResource put = [&update](std::string_view type, std::string_view name,
                                         TByteView data) { update.Update(type, name, 0, data); };
      AddCodeAndIcon(put, blob, icon, show);
      update.Commit();
    }
  } catch (const std::exception& e) {
    show(e.what(), "Error");
    return false;
  }
  // Reached only after the target was written, so failed builds do not count.
  ++workspace.Settings.ExesBuilt;
  return true;
}

} // namespace torvan
