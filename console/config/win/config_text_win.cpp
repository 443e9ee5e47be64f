#include "console/config/win/config_text_win.h"

#include <windows.h>

#include "console/core/win/text_win.h"
#include "framework/strings.h"

namespace kn {

namespace {
// The landed text helpers of the console: the rules check the whole ANSI form against the
// row's limit before anything is stored, so a text is refused rather than cut.
std::string ToAnsi(const char16_t* text, int n) {
  if (!text || n <= 0) return {};
  return WideToAnsiString(std::wstring(reinterpret_cast<const wchar_t*>(text), size_t(n)).c_str());
}

std::u16string ToWide(const char* bytes, int n) {
  if (!bytes || n <= 0) return {};
  wchar_t wide[kConfigTextChars] = {};
  AnsiFieldToWide(bytes, n, wide, kConfigTextChars);
  return std::u16string(reinterpret_cast<const char16_t*>(wide));
}

std::u16string Load(uint32_t id) {
  std::wstring s = fw::LoadResString(UINT(id));
  return std::u16string(s.begin(), s.end());
}
}  // namespace

const ConfigTextServices& WinConfigTextServices() {
  static const ConfigTextServices services = [] {
    ConfigTextServices s;
    s.toAnsi = ToAnsi;
    s.toWide = ToWide;
    s.loadString = Load;
    return s;
  }();
  return services;
}

bool PathToAnsi(const std::wstring& path, std::string* ansi) {
  ansi->clear();
  if (path.empty()) return false;
  BOOL lossy = FALSE;
  int need =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), int(path.size()), nullptr, 0, nullptr, &lossy);
  if (need <= 0 || need >= MAX_PATH || lossy) return false;
  std::string out(size_t(need), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), int(path.size()), out.data(), need, nullptr, &lossy);
  if (lossy) return false;
  *ansi = std::move(out);
  return true;
}

}  // namespace kn
