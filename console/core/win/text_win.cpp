/*
 * Converts text between UTF-16 and the ANSI code page and fetches texts from the language
 * resources. The public functions clear the destination, convert into a temporary string and copy
 * back only what fits. Terminated buffers keep their last element zero, while WideToAnsiField may
 * use the full width. The model-name functions fall back to a resource string for codes that
 * ModelName does not know.
 */
#include "console/core/win/text_win.h"

#include <cstring>
#include <cwchar>

#include "console/core/text_utils.h"
#include "console/lang/ids_shared.h"
#include "framework/strings.h"

namespace kn {

namespace {
// Length of the longest prefix of at most limit bytes that ends on a character boundary.
size_t AnsiCut(const std::string& s, size_t limit) {
  size_t i = 0;
  while (i < s.size()) {
    // A lead byte takes its trail byte with it, so a cut never falls between them. For one
    // single-byte and two double-byte characters, a limit of 4 gives 3, because the last character
    // would end at 5. A lead byte at the very end counts as one byte.
    size_t step = IsDBCSLeadByte(BYTE(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

std::string ToAnsi(const wchar_t* src, size_t len) {
  if (!src || !len) return {};
  // The first call only measures. As the length is passed explicitly, the result counts no
  // terminator and the string gets exactly the converted bytes.
  int need = WideCharToMultiByte(CP_ACP, 0, src, int(len), nullptr, 0, nullptr, nullptr);
  if (need <= 0) return {};
  std::string out(size_t(need), '\0');
  WideCharToMultiByte(CP_ACP, 0, src, int(len), out.data(), need, nullptr, nullptr);
  return out;
}

std::wstring ToWide(const char* src, size_t len) {
  if (!src || !len) return {};
  int need = MultiByteToWideChar(CP_ACP, 0, src, int(len), nullptr, 0);
  if (need <= 0) return {};
  std::wstring out(size_t(need), L'\0');
  MultiByteToWideChar(CP_ACP, 0, src, int(len), out.data(), need);
  return out;
}

void CopyWide(const std::wstring& s, wchar_t* dest, int capacity) {
  // Needs a capacity of at least 1, which the callers check. With a capacity of 5, a text of 9
  // characters is cut to 4 and dest[4] is the terminator.
  size_t n = s.size() < size_t(capacity - 1) ? s.size() : size_t(capacity - 1);
  std::wmemcpy(dest, s.data(), n);
  dest[n] = 0;
}
}  // namespace

void AnsiToWide(int n, wchar_t* dest, const char* src) {
  if (!dest || n <= 0) return;
  std::wmemset(dest, 0, size_t(n));
  if (!src) return;
  CopyWide(ToWide(src, strnlen(src, size_t(n))), dest, n);
}

void WideToAnsi(int n, char* dest, const wchar_t* src) {
  if (!dest || n <= 0) return;
  std::memset(dest, 0, size_t(n));
  if (!src) return;
  std::string a = ToAnsi(src, wcsnlen(src, size_t(n)));
  // One wide character may become two bytes, so the converted text can exceed n even though the
  // source was bounded. Copying at most n-1 bytes leaves the last zero from memset as terminator.
  std::memcpy(dest, a.data(), AnsiCut(a, size_t(n - 1)));
}

void WideToAnsiField(int width, char* field, const wchar_t* src) {
  if (!field || width <= 0) return;
  std::memset(field, 0, size_t(width));
  if (!src) return;
  std::string a = ToAnsi(src, wcsnlen(src, size_t(width)));
  // The limit is the full width: eight single-byte letters fill a field of 8 with no terminator,
  // and shorter text is padded with zeros.
  std::memcpy(field, a.data(), AnsiCut(a, size_t(width)));
}

void AnsiFieldToWide(const char* field, int width, wchar_t* dest, int destChars) {
  if (!dest || destChars <= 0) return;
  std::wmemset(dest, 0, size_t(destChars));
  if (!field || width <= 0) return;
  // The bounded length matters because a full field has no terminator to stop at.
  CopyWide(ToWide(field, strnlen(field, size_t(width))), dest, destChars);
}

std::string WideToAnsiString(const wchar_t* src) { return src ? ToAnsi(src, std::wcslen(src)) : std::string(); }

void LoadStringText(UINT id, wchar_t* dest, int capacity) { fw::LoadResString(id, dest, capacity); }

void FormatModelName(uint32_t code, wchar_t* dest, int capacity) {
  if (!dest || capacity <= 0) return;
  if (const wchar_t* name = ModelName(code))
    CopyWide(name, dest, capacity);
  else
    LoadStringText(IDS_UNKNOWN_MODEL, dest, capacity);
}

void FormatModelVariant(uint32_t code, uint8_t variant, wchar_t* dest, int capacity) {
  if (!dest || capacity <= 0) return;
  if (const wchar_t* name = ModelName(code)) {
    // A negative result means the text did not fit, so the last place is terminated explicitly.
    if (std::swprintf(dest, size_t(capacity), L"%ls Model%d", name, int(variant)) < 0) dest[capacity - 1] = 0;
  } else {
    LoadStringText(IDS_UNKNOWN_MODEL, dest, capacity);
  }
}

bool IsDecimalText(const wchar_t* text) { return IsDecimalAnsi(WideToAnsiString(text).c_str()); }

}  // namespace kn
