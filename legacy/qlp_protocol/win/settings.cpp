#include "legacy/qlp_protocol/win/settings.h"

#include <windows.h>

#include "legacy/qlp_protocol/agps.h"

namespace qlp {
namespace {

class AnsiCodePage final : public kn::CodePage {
 public:
  void FromWide(const char16_t* src, size_t n, uint8_t* out) const override {
    for (size_t i = 0; i < n; ++i) out[i] = AnsiByte(src[i]);
  }
  void ToWide(const uint8_t* src, size_t n, char16_t* out) const override {
    for (size_t i = 0; i < n; ++i) {
      wchar_t w = L'?';
      const char c = char(src[i]);
      MultiByteToWideChar(CP_ACP, 0, &c, 1, &w, 1);
      out[i] = char16_t(w);
    }
  }
};

std::string Value(const wchar_t* key, const std::wstring& ini) {
  wchar_t buf[256] = {};
  GetPrivateProfileStringW(L"AGPS", key, L"", buf, 256, ini.c_str());
  std::string out;
  for (const wchar_t* p = buf; *p; ++p) out += char(AnsiByte(char16_t(*p)));
  SecureZeroMemory(buf, sizeof buf);
  return out;
}

}  // namespace

uint8_t AnsiByte(char16_t c) {
  const wchar_t w = wchar_t(c);
  char out = '?';
  BOOL lost = FALSE;
  if (WideCharToMultiByte(CP_ACP, 0, &w, 1, &out, 1, nullptr, &lost) != 1 || lost) return '?';
  return uint8_t(out);
}

const kn::CodePage& SystemCodePage() {
  static const AnsiCodePage page;
  return page;
}

AidingSettings ReadAidingSettings(const std::wstring& ini) {
  AidingSettings s;
  s.host = Value(L"Server", ini);
  const UINT port = GetPrivateProfileIntW(L"AGPS", L"Port", kn::kAidingPort, ini.c_str());
  s.port = port > 0 && port < 65536 ? uint16_t(port) : kn::kAidingPort;
  s.account = Value(L"Account", ini);
  s.password = Value(L"Password", ini);
  return s;
}

}  // namespace qlp
