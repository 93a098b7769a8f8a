/*
 * Translates property names to codes and back, and works out once per control kind which codes
 * that kind supports. Names and lists share one process-wide place. The name table has to be
 * installed first, because a list built without names comes out empty and is then kept until
 * ClearControlPropertyLists drops it.
 */
#include "runtime/control_properties.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/codepage.h"

namespace torvan {

namespace {

struct TPropertyPlace {
  std::span<const AnsiString> Names;
  // By script class code; a list is built on the first control of its kind.
  std::array<std::unique_ptr<std::vector<uint8_t>>, 256> Lists;
};

TPropertyPlace& Place() {
  static TPropertyPlace place;
  return place;
}

// Codes without a case here, methods included, pass for any kind: prWidth on kind 197 (the label)
// is refused, while prTop is accepted.
bool KindServes(int32_t code, int32_t kind) noexcept {
  switch (code) {
  case prNAME:
  case prALLIGN: return kind != kKindForm;
  case prPOSITION: return kind == kKindTrackBar;
  case prBEVELINNER:
  case prBEVELOUTER:
  case prBEVELWIDTH: return kind == kKindPanel || kind == kKindChart;
  case prWidth:
  case prHeight: return kind != kKindLabel;
  default: return true;
  }
}

} // namespace

void SetPropertyNameTable(std::span<const AnsiString> names) {
  // Only a view is kept, not the strings. Cutting it at kPropTypeCodes (92) bounds every code
  // found later to 91, so the lists can hold codes as single bytes.
  Place().Names = names.first(std::min<size_t>(names.size(), kPropTypeCodes));
}

AnsiString PropertyName(int32_t code) {
  const auto& names = Place().Names;
  if (code < 0 || static_cast<size_t>(code) >= names.size()) return AnsiString();
  return names[static_cast<size_t>(code)];
}

bool FindPropertyName(std::string_view name, int32_t& code) {
  if (name.empty()) return false; // codes without a name match nothing
  const AnsiString key = AsciiUpperCase(name);
  const auto& names = Place().Names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!names[i].empty() && AsciiUpperCase(names[i].view()) == key) {
      code = static_cast<int32_t>(i);
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> BuildControlPropertyList(const IPublishedProperties& control, int32_t kind) {
  std::vector<AnsiString> published = control.PublishedPropertyNames();
  // Name order, as the designer lists them.
  std::sort(published.begin(), published.end(), [](const AnsiString& a, const AnsiString& b) {
    return AnsiCompareText(a.view(), b.view()) < 0;
  });
  std::vector<uint8_t> codes;
  for (const AnsiString& name : published) {
    int32_t code;
    if (FindPropertyName(name.view(), code) && KindServes(code, kind))
      codes.push_back(static_cast<uint8_t>(code));
  }
  return codes;
}

const std::vector<uint8_t>& EnsureControlPropertyList(const IPublishedProperties& control) {
  const int32_t kind = control.ControlKind();
  if (kind < 0 || kind > 255) {
    static const std::vector<uint8_t> none; // no script class has such a code
    return none;
  }
  auto& slot = Place().Lists[static_cast<size_t>(kind)];
  // Later controls of the same kind get this list without their own properties being looked at.
  // The vector sits on the heap behind its pointer, so the returned reference holds until the
  // lists are cleared.
  if (!slot) slot = std::make_unique<std::vector<uint8_t>>(BuildControlPropertyList(control, kind));
  return *slot;
}

const std::vector<uint8_t>* ControlPropertyList(int32_t kind) {
  if (kind < 0 || kind > 255) return nullptr;
  return Place().Lists[static_cast<size_t>(kind)].get();
}

void ClearControlPropertyLists() {
  for (auto& list : Place().Lists)
    list.reset();
}

} // namespace torvan
