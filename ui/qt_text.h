// Text crosses between the workspace (Windows-1252 bytes) and the widgets
// (UTF-16) here only.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace torvan {

QString ToQString(std::string_view text);
std::string FromQString(const QString& text);

// The same for the text of a multi-line widget: any line ends in (CR LF,
// CR or LF) become its LF, and its LF comes out as CR LF.
QString ToQStringLines(std::string_view text);
std::string FromQStringLines(const QString& text);

} // namespace torvan
