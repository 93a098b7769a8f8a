// Text crosses between the workspace (Windows-1252 bytes) and the widgets
// (UTF-16) here only.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace torvan {

QString ToQString(std::string_view text);
std::string FromQString(const QString& text);

} // namespace torvan
