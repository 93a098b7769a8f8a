#include "platform/ansistring.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace torvan {

AnsiString::Rep* AnsiString::Allocate(size_t n) {
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - sizeof(Rep))
    throw std::bad_alloc();
  auto* rep = static_cast<Rep*>(std::malloc(sizeof(Rep) + n));
  if (!rep) throw std::bad_alloc();
  rep->Refs = 1;
  rep->Length = static_cast<int32_t>(n);
  rep->Data[n] = 0;
  return rep;
}

void AnsiString::Release() noexcept {
  if (rep_ && --rep_->Refs == 0) std::free(rep_);
}

AnsiString::AnsiString(std::string_view s) {
  if (s.empty()) return;
  rep_ = Allocate(s.size());
  std::memcpy(rep_->Data, s.data(), s.size());
}

AnsiString::AnsiString(size_t n, char c) {
  if (n == 0) return;
  rep_ = Allocate(n);
  std::memset(rep_->Data, c, n);
}

char* AnsiString::MutableData() {
  if (!rep_) return nullptr;
  if (rep_->Refs > 1) {
    Rep* copy = Allocate(size());
    std::memcpy(copy->Data, rep_->Data, size());
    --rep_->Refs;
    rep_ = copy;
  }
  return rep_->Data;
}

void AnsiString::SetLength(size_t n) {
  if (n == 0) {
    clear();
    return;
  }
  size_t old = size();
  if (n == old) {
    MutableData();
    return;
  }
  Rep* fresh = Allocate(n);
  size_t keep = old < n ? old : n;
  if (keep) std::memcpy(fresh->Data, rep_->Data, keep);
  if (n > keep) std::memset(fresh->Data + keep, 0, n - keep);
  Release();
  rep_ = fresh;
}

AnsiString& AnsiString::operator+=(std::string_view s) {
  if (s.empty()) return *this;
  size_t old = size();
  // The appended text may live inside this string's own buffer.
  AnsiString keep(*this);
  SetLength(old + s.size());
  std::memcpy(rep_->Data + old, s.data(), s.size());
  return *this;
}

AnsiString operator+(const AnsiString& a, std::string_view b) {
  AnsiString r(a);
  r += b;
  return r;
}
AnsiString operator+(std::string_view a, const AnsiString& b) {
  AnsiString r(a);
  r += b;
  return r;
}
AnsiString operator+(const AnsiString& a, const AnsiString& b) { return a + b.view(); }
AnsiString operator+(const AnsiString& a, const char* b) { return a + std::string_view(b); }
AnsiString operator+(const char* a, const AnsiString& b) { return std::string_view(a) + b; }

} // namespace torvan
