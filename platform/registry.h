// The one registry value the program keeps, "dllpath" (where the companion
// library lies), as a small key=value text file of our own:
// $XDG_CONFIG_HOME/TorvanApp/registry.ini (default ~/.config/TorvanApp/).
// The runners read it too, so it needs nothing beyond the C++ library.
#pragma once

#include <optional>
#include <string>

namespace torvan {

// The file's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string RegistryFilePath();
// The value of `key`; none when the file or the key is missing.
std::optional<std::string> ReadRegistryValue(const std::string& key);
// Sets `key`, keeping the file's other lines; creates the folder and the
// file when missing. False when the file cannot be written.
bool WriteRegistryValue(const std::string& key, const std::string& value);

} // namespace torvan
