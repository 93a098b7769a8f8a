// The workspace document: the lists the user keeps (constants,
// expressions, library functions, problems, applications), the one place
// the compiler and the virtual machine reach them through, the discarding
// of compiled code, and the whole data file: the lists, the settings, the
// workspace trees and the windows' sections, in the file's order.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "workspace/applications.h"
#include "workspace/calculations.h"
#include "workspace/constants.h"
#include "workspace/expressions.h"
#include "workspace/settings.h"
#include "workspace/trees.h"
#include "workspace/window_sections.h"

namespace torvan {

class TWorkspace {
 public:
  TWorkspace();
  ~TWorkspace();
  TWorkspace(const TWorkspace&) = delete;
  TWorkspace& operator=(const TWorkspace&) = delete;

  // The workspace the compiler, the sheet's names and the library calls
  // see; the newest one created, until it goes.
  static TWorkspace* Current();

  // Frees every item's compiled code, so that each compiles again on its
  // next use; the windows that keep compiled code of their own (the
  // application frame's pages) are told first.
  void ResetCompiledCode(bool alsoConstants);
  // Listeners of ResetCompiledCode; Listen returns the id for Forget.
  int32_t ListenCodeReset(std::function<void()> listener);
  void ForgetCodeReset(int32_t id);
  void RemoveAllBreakpoints();

  // The data file "torvan.cdt" in `folder`. Only a missing file is an
  // empty workspace (default settings, the problem "VAR"); one that cannot
  // be read raises the file error and one that is not a workspace "The
  // torvan.cdt file is not valid", and neither is ever written over by
  // the load. Saving runs StoreEditors first, then writes a temporary file
  // beside the old one, flushes it to the disk and renames it over the old
  // one: a failure anywhere leaves the old file as it was.
  static std::string DataFilePath(const std::string& folder);
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);
  // SaveToFile that never raises: a failure shows "Problem in writing on
  // disk" and the workspace stays in memory. True when saved.
  bool SaveDataFile(const std::string& path);
  // Removes the temporary files that saves of the data file at `path` left
  // behind when their process was killed mid-save. A save holds a lock on
  // its temporary until it is renamed or removed, so a temporary that
  // another live process is still writing is kept. Returns how many went.
  static int RemoveStaleSaveTemporaries(const std::string& path);
  void SaveLoad(TCOMFile& file, bool isLoad);

  // The stored selections, checked against the lists: an index that names
  // no item is 0 (nothing to select).
  struct TStoredSelection {
    int32_t AppItem = 0;    // an application for kind 5, else 0
    int32_t LibItem = 0;    // a function for kinds 2 and 6, else 0
    int32_t ValuesCalc = 0; // a row of the current problem
  };
  TStoredSelection StoredSelection() const;

  TConstants Constants;
  TExpressions Expressions;
  TFunctions Functions;
  TProblems Problems;
  TCalcApps Applications;
  TCFG Settings;
  TNamingOptions Naming;
  TDebuggerSection DebuggerSection;
  TAppFrameSection AppFrameSection;
  // The three trees as the settings stored them (empty: none stored).
  TTreeNode CalcTree, LibTree, CodesTree;
  int32_t Version = 0; // as read; written back unchanged
  // The editors store what they edit; run before anything is written.
  std::function<void()> StoreEditors;

 private:
  void Clear();
  void SerializeSettings(TCOMFile& file, bool isLoad);
  TWorkspace* previous_;
  std::vector<std::pair<int32_t, std::function<void()>>> codeResetListeners_;
  int32_t nextCodeResetId_ = 1;
};

} // namespace torvan
