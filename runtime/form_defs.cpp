/*
 * Looks up and stores the property values of a form or control in parallel arrays indexed by
 * property code, checking the range and the code's type before touching an array, so that a wrong
 * code reads as 0 or empty and a write to it is dropped.
 */
#include "runtime/form_defs.h"

#include "platform/floattext.h"

namespace torvan {

int32_t TProperties::Number(int32_t id) const noexcept {
  return InTable(id) && !IsStringProperty(id) ? numbers_[static_cast<size_t>(id)] : 0;
}

const AnsiString& TProperties::Text(int32_t id) const noexcept {
  // Returned by reference, so the empty answer must outlive the call.
  static const AnsiString none;
  return InTable(id) && IsStringProperty(id) ? texts_[static_cast<size_t>(id)] : none;
}

bool TProperties::Given(int32_t id) const noexcept {
  return InTable(id) && given_[static_cast<size_t>(id)] != 0;
}

AnsiString TProperties::ValueText(int32_t id) const {
  return IsStringProperty(id) ? Text(id) : IntToText(Number(id));
}

void TProperties::SetNumber(int32_t id, int32_t value) noexcept {
  if (InTable(id) && !IsStringProperty(id)) numbers_[static_cast<size_t>(id)] = value;
}

void TProperties::SetText(int32_t id, const AnsiString& value) {
  if (InTable(id) && IsStringProperty(id)) texts_[static_cast<size_t>(id)] = value;
}

void TProperties::SetGiven(int32_t id, bool given) noexcept {
  if (InTable(id)) given_[static_cast<size_t>(id)] = given ? 1 : 0;
}

void TProperties::Clear() {
  *this = TProperties();
}

} // namespace torvan
