#include "console/config/win/config_text_win.h"

#include <windows.h>

#include "framework/strings.h"

namespace kn {

namespace {
std::string ToAnsi(const char16_t* text, int n) {
  if (!text || n <= 0) return {};
  const wchar_t* w = reinterpret_cast<const wchar_t*>(text);
  int need = WideCharToMultiByte(CP_ACP, 0, w, n, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return {};
  std::string out(size_t(need), '\0');
  WideCharToMultiByte(CP_ACP, 0, w, n, out.data(), need, nullptr, nullptr);
  return out;
}

std::u16string ToWide(const char* bytes, int n) {
  if (!bytes || n <= 0) return {};
  int need = MultiByteToWideChar(CP_ACP, 0, bytes, n, nullptr, 0);
  if (need <= 0) return {};
  std::u16string out(size_t(need), u'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes, n, reinterpret_cast<wchar_t*>(out.data()), need);
  return out;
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
