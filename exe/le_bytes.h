// Little-endian words in byte buffers, and the UTF-16 names of resource
// directories as the library's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvan::le {

inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Append16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// UTF-16 units to UTF-8; a lone surrogate becomes its own three-byte form
// so that the text converts back to the same units.
std::string Utf16ToText(const std::u16string& units);
// The reverse; a byte that starts no valid sequence stands for itself.
std::u16string TextToUtf16(std::string_view text);

} // namespace torvan::le
