/*
 * Builds one sorted list from three sources that share a form: a one-character mark, then the
 * text. FillCompletionList matches the prefix against the text alone, so the mark affects neither
 * the filtering nor the order.
 */
#include "workspace/completion.h"

#include <algorithm>
#include <string>

#include "compiler/standard_symbols.h"
#include "platform/codepage.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// Whether `text` starts with `prefix`, compared through the case table.
bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AnsiSameText(text.substr(0, prefix.size()), prefix);
}

} // namespace

void FillCompletionList(std::vector<AnsiString>& list, std::string_view prefix,
                        const TWorkspace& workspace) {
  list.clear();
  // The empty test must come first: substr(1) on an empty view throws std::out_of_range.
  for (const AnsiString& word : StandardSymbols().CompletionWords)
    if (!word.empty() && StartsWithText(word.view().substr(1), prefix)) list.push_back(word);
  const TFunctions& functions = workspace.Functions;
  for (int32_t i = 1; i <= functions.Count(); ++i) {
    const AnsiString signature = functions.Items(i)->GetColumnText(1);
    if (StartsWithText(signature.view(), prefix)) list.push_back(AnsiString("&" + signature.str()));
  }
  const TConstants& constants = workspace.Constants;
  for (int32_t i = 1; i <= constants.Count(); ++i) {
    const TConstant* constant = constants.Items(i);
    if (constant->IsFolder() || !StartsWithText(constant->Name.view(), prefix)) continue;
    list.push_back(AnsiString("+" + constant->Name.str()));
  }
  // "&Sin(x)" sorts as "Sin(x)"; only a stable sort keeps equal texts in the order words,
  // functions, constants.
  std::stable_sort(list.begin(), list.end(), [](const AnsiString& a, const AnsiString& b) {
    return AnsiCompareText(a.view().substr(1), b.view().substr(1)) < 0;
  });
}

} // namespace torvan
