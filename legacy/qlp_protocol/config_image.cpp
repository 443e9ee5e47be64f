/*
 * Reads, writes and compares single fields of a packed image, going by a table row's offset, kind
 * and width. Numeric access leaves text rows alone, and text access treats hex rows as plain wide
 * text. The one piece of state is the code page pointer, an atomic shared by the whole process.
 */
#include "legacy/qlp_protocol/config_image.h"

#include <atomic>
#include <cstring>

#include "common/bytes.h"

namespace qlp {

using kn::Get16;
using kn::Get32;
using kn::Put16;
using kn::Put32;

// FieldTextsEqual reads into stack arrays of kMaxFieldChars, so a wider text row has to stop the
// build rather than overrun them.
static_assert([] {
  for (const ImageField& f : kConfigImageFields)
    if (FieldChars(f) > kMaxFieldChars) return false;
  return true;
}());

uint32_t ReadFieldValue(const uint8_t* image, const ImageField& f) {
  const uint8_t* p = image + f.offset;
  switch (f.kind) {
    case FieldKind::kU8:
      return p[0];
    case FieldKind::kU16:
      return Get16(p);
    case FieldKind::kU32:
      return Get32(p);
    default:
      return 0;
  }
}

void WriteFieldValue(uint8_t* image, const ImageField& f, uint32_t value) {
  uint8_t* p = image + f.offset;
  switch (f.kind) {
    case FieldKind::kU8:
      p[0] = uint8_t(value);
      break;
    case FieldKind::kU16:
      Put16(p, uint16_t(value));
      break;
    case FieldKind::kU32:
      Put32(p, value);
      break;
    default:
      break;
  }
}

size_t ReadFieldText(const uint8_t* image, const ImageField& f, char16_t* out) {
  const size_t chars = FieldChars(f);
  const uint8_t* p = image + f.offset;
  size_t n = 0;
  for (; n < chars; ++n) {
    char16_t c = Get16(p + 2 * n);
    if (c == 0) break;
    out[n] = c;
  }
  return n;
}

void WriteFieldText(uint8_t* image, const ImageField& f, const char16_t* text, size_t n) {
  uint8_t* p = image + f.offset;
  // Clearing the whole field first leaves zeros after a shorter text, which serve as its
  // terminator. A kTextFull field filled to its last character has none.
  std::memset(p, 0, f.width);
  const size_t chars = FieldChars(f);
  if (n > chars) n = chars;
  for (size_t i = 0; i < n; ++i) Put16(p + 2 * i, text[i]);
}

// Bytes after a terminator don't count here, unlike in FieldBytesEqual.
bool FieldTextsEqual(const uint8_t* a, const uint8_t* b, const ImageField& f) {
  char16_t ta[kMaxFieldChars], tb[kMaxFieldChars];
  size_t na = ReadFieldText(a, f, ta);
  size_t nb = ReadFieldText(b, f, tb);
  return na == nb && std::memcmp(ta, tb, na * sizeof(char16_t)) == 0;
}

namespace {
std::atomic<const kn::CodePage*> g_codePage{nullptr};
}

// Keeps the pointer, not a copy, so the code page must outlive its use; null brings Latin-1 back.
void SetUnitCodePage(const kn::CodePage* codePage) { g_codePage = codePage; }

const kn::CodePage& UnitCodePage() {
  const kn::CodePage* cp = g_codePage;
  return cp ? *cp : kn::Latin1CodePage();
}

bool FieldBytesEqual(const uint8_t* a, const uint8_t* b, const ImageField& f) {
  return std::memcmp(a + f.offset, b + f.offset, f.width) == 0;
}

}  // namespace qlp
