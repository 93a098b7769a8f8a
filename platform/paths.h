// The one path layer for every file and folder name a script gives. A
// script's names were written for a system where "\" separates folders;
// here "\" and "/" both separate, and "/" is what this layer writes. ":"
// is an ordinary character (there are no drives). Names are byte strings
// and reach the system as they are.
//
// File system changes that must not lose data live here too: a file that
// is rewritten is written beside itself and renamed over the old one, and
// a rename or move never replaces a file that is already there.
#pragma once

#include <string>
#include <string_view>

namespace torvan {

// The name with every "\" made "/".
std::string ScriptPath(std::string_view name);
// The part after the last "\" or "/" (the whole name when there is none).
std::string_view FileNamePart(std::string_view name);
// The part up to and including the last "\" or "/", written with "/"; ""
// for a bare name.
std::string FolderPart(std::string_view name);
// The folder of the running program, with a trailing "/".
std::string ProgramFolder();

// Whether `path` names something that exists and is not a folder; whether
// it names a folder.
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);

// Creates the folder with every missing parent; true when it exists
// afterwards (an empty path creates nothing and succeeds).
bool MakeDirectories(std::string_view path);
// Removes an empty folder.
bool RemoveDirectory(std::string_view path);
// Deletes a file (never a folder).
bool DeleteFile(std::string_view path);
// Renames, failing when the target exists (never replacing it).
bool RenameNoReplace(std::string_view from, std::string_view to);
// Copies a file over `target` (replaced when it exists) through a
// temporary beside it, which keeps the source's mode; a failed copy leaves
// the old target as it was. Copying a file onto itself fails.
bool CopyFileReplacing(std::string_view source, std::string_view target);
// Moves a file (or a folder, within one file system) to `target`, failing
// when the target exists; across file systems a file is copied and then
// deleted.
bool MoveFileNoReplace(std::string_view source, std::string_view target);

// Writes `data` as the whole new content of `path` through a temporary
// beside it renamed over the old file, whose mode the new one keeps: a
// failure leaves the old file (or none) as it was.
bool WriteFileReplacing(std::string_view path, std::string_view data);
// Appends `data` to `path`, creating it when missing.
bool AppendToFile(std::string_view path, std::string_view data);
// The whole content of a file.
bool ReadWholeFile(std::string_view path, std::string& data);

// The current folder, without a trailing "/"; making another one current.
std::string CurrentDirectory();
bool SetCurrentDirectory(std::string_view path);

} // namespace torvan
