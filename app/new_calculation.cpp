/*
 * Names a new calculation row and adds it to the current problem. CreateQuick runs the whole path:
 * it takes the expression's name, has a free row name made from it and hands that to Create, which
 * puts the prefix in front where it is missing and inserts the row. The naming options and the
 * current problem's rows are fetched anew by each step.
 */
#include "app/new_calculation.h"

#include <string>
#include <unordered_set>

#include "platform/codepage.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// A problem's row names in upper case, asked once: a numbering that
// probes thousands of names would otherwise search the whole list each
// time.
std::unordered_set<std::string> UpperNames(const TCalculations* rows) {
  std::unordered_set<std::string> names;
  for (int32_t i = 1; rows && i <= rows->Count(); ++i)
    names.insert(AnsiUpperCase(rows->Items(i)->Name).str());
  return names;
}

} // namespace

std::string GenerateCalculationName(const TCalculations* rows, std::string_view expressionName) {
  std::string bare;
  for (char c : expressionName)
    if (c != ' ') bare += c;
  if (bare.empty()) return std::string();
  const TNamingOptions& naming = NamingOptions();
  std::string stem = naming.UsePrefix ? naming.Prefix.str() : std::string();
  stem += naming.UseName ? naming.NameText.str() : bare;
  const std::unordered_set<std::string> taken = UpperNames(rows);
  int n = 1;
  // Names are compared in upper case: with CALC1 and calc2 taken, the stem Calc gives Calc3.
  while (n < 10000 && taken.count(AnsiUpperCase(stem + std::to_string(n)).str()) != 0)
    ++n;
  return stem + std::to_string(n);
}

TNewCalculation::TNewCalculation(TWorkspace& workspace, int32_t position)
    : w_(workspace), position_(position) {}

std::string TNewCalculation::GenerateName(std::string_view expressionName) const {
  return GenerateCalculationName(w_.Problems.CurrentCalculations(), expressionName);
}

int32_t TNewCalculation::Create(std::string_view name, int32_t expressionIndex) {
  TCalculations* rows = w_.Problems.CurrentCalculations();
  if (!rows || name.empty() || expressionIndex < 1 || expressionIndex > w_.Expressions.Count())
    return 0;
  const TNamingOptions& naming = NamingOptions();
  std::string full(name);
  // A generated name already has the prefix and stays as it is. The test is case-sensitive: with
  // the prefix R_, a typed r_x becomes R_r_x.
  if (naming.UsePrefix && !full.starts_with(naming.Prefix.view()))
    full = naming.Prefix.str() + full;
  const int32_t before = rows->Count();
  if (!rows->Add(new TCalculation(full, w_.Expressions.Items(expressionIndex)), position_))
    return 0;
  // With 5 rows before, position 3 returns 3; position 0 or 6 means the row went to the end, so
  // the new count, 6, is returned.
  return position_ >= 1 && position_ <= before ? position_ : rows->Count();
}

int32_t TNewCalculation::CreateQuick(int32_t expressionIndex) {
  if (expressionIndex < 1 || expressionIndex > w_.Expressions.Count()) return 0;
  return Create(GenerateName(w_.Expressions.Items(expressionIndex)->Name.view()), expressionIndex);
}

} // namespace torvan
