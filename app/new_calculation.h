// The rules of a new calculation row, without the dialog: the name made
// from the expression and the naming options, the prefix a typed name
// gets, and the row put into the current problem at the position the
// sheet asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvan {

class TCalculations;
class TWorkspace;

// The name for a new row of the expression `expressionName` among `rows`
// (null: none): the stem (the prefix when "Use prefix" is on, then the
// fixed name when "Use Name" is on, else the expression's name without
// blanks) with the first number from 1 that no row has, or 10000 when all
// below are taken. Empty for an expression name without anything but
// blanks.
std::string GenerateCalculationName(const TCalculations* rows, std::string_view expressionName);

class TNewCalculation {
 public:
  // `position`: the row the new one goes before; 0 or beyond the last row:
  // after the last.
  TNewCalculation(TWorkspace& workspace, int32_t position);

  // The generated name in the current problem.
  std::string GenerateName(std::string_view expressionName) const;
  // A row `name` for the expression of that (1-based) index, with the
  // prefix in front when it is used and the name lacks it. Returns the new
  // row's index; 0 when there is no such expression or problem, or when
  // the list refused the name (it said so); nothing for an empty name.
  int32_t Create(std::string_view name, int32_t expressionIndex);
  // The same with the generated name, without a dialog.
  int32_t CreateQuick(int32_t expressionIndex);

 private:
  TWorkspace& w_;
  int32_t position_;
};

} // namespace torvan
