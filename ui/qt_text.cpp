/*
 * Converts text between single-byte Windows-1252 strings and QString by way of UTF-16. The Lines
 * variants change line ends on the single-byte side and leave the character conversion to the
 * plain pair.
 */
#include "ui/qt_text.h"

#include "platform/codepage.h"

namespace torvan {

QString ToQString(std::string_view text) {
  const std::u16string wide = Cp1252ToUtf16(text);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string FromQString(const QString& text) {
  return Utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<size_t>(text.size())));
}

QString ToQStringLines(std::string_view text) {
  std::string lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lf += '\n';
      // Skips the LF of a CR LF pair; otherwise one line end would become two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lf += text[i];
    }
  }
  return ToQString(lf);
}

std::string FromQStringLines(const QString& text) {
  std::string out;
  for (const char c : FromQString(text)) {
    if (c == '\n')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

} // namespace torvan
