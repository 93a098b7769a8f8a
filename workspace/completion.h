// The entries of the command selector: the language's words, the library
// functions by signature and the constants by name, each behind its
// one-character kind mark.
#pragma once

#include <string_view>
#include <vector>

#include "platform/ansistring.h"

namespace torvan {

class TWorkspace;

// Empties `list` and fills it with the entries whose text (after the mark)
// starts with `prefix`, letter case aside: the compiler's completion words
// (marked by kind), every library function and Class as "&" + signature,
// every constant that is not a folder as "+" + name. Sorted by the text
// after the mark, letter case aside; entries of equal text keep that order.
void FillCompletionList(std::vector<AnsiString>& list, std::string_view prefix,
                        const TWorkspace& workspace);

} // namespace torvan
