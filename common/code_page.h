#pragma once
// The 8-bit character set texts travel in to and from legacy units. Portable code takes it
// as an interface: the Windows side supplies the system code page, tests a fixed one.
#include <cstddef>
#include <cstdint>

namespace kn {

class CodePage {
 public:
  virtual ~CodePage() = default;
  // One byte per character, as units count texts in characters; a character the code page
  // cannot give in one byte becomes '?'.
  virtual void FromWide(const char16_t* src, size_t n, uint8_t* out) const = 0;
  // One character per byte.
  virtual void ToWide(const uint8_t* src, size_t n, char16_t* out) const = 0;
};

// ISO 8859-1: byte b is character b. The code page of the portable tests.
const CodePage& Latin1CodePage();

}  // namespace kn
