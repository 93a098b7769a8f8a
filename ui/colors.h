// Colour values as the workspace and scripts keep them (0x00BBGGRR; a
// negative value names a system colour by its index in the low byte) turned
// into the colours the widgets paint with.
#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace torvan {

// The font style bits stored beside a colour.
enum TFontStyleBits : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The colour a value stands for. System colours come from `palette`, by
// the role that plays the same part there (clHighlightText is the
// highlighted text); "no colour" (0x1FFFFFFF) is transparent and "the
// default colour" (0x20000000) the palette's text.
QColor TColorToQColor(int32_t color, const QPalette& palette);
// The same against the application's palette.
QColor TColorToQColor(int32_t color);

} // namespace torvan
