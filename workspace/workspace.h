// The workspace document: the lists the user keeps (expressions, library
// functions, problems), the one place the compiler and the virtual machine
// reach them through, the discarding of compiled code, and the data file.
#pragma once

#include <string>

#include "workspace/calculations.h"
#include "workspace/expressions.h"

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
  // next use.
  void ResetCompiledCode(bool alsoConstants);
  void RemoveAllBreakpoints();

  // The data file "torvan.cdt" in `folder`. A missing file is an empty
  // workspace; one that is not a workspace raises "The torvan.cdt file is
  // not valid". Saving writes a temporary file beside it and renames it
  // over the old one.
  static std::string DataFilePath(const std::string& folder);
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);
  void SaveLoad(TCOMFile& file, bool isLoad);

  TExpressions Expressions;
  TFunctions Functions;
  TProblems Problems;
  int32_t Version = 0; // as read; written back unchanged

 private:
  void Clear();
  TWorkspace* previous_;
};

} // namespace torvan
