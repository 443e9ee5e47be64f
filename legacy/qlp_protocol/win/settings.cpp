/*
 * Reads the aiding server's settings from an ini file and supplies the factory that opens links or
 * scans for them. Each text value passes through the system code page, and a missing one becomes
 * empty. The factory turns a null transport into a result code.
 */
#include "legacy/qlp_protocol/win/settings.h"

#include <windows.h>

#include "legacy/qlp_protocol/agps.h"
#include "legacy/qlp_protocol/win/link_transports.h"
#include "legacy/qlp_protocol/win/system_code_page.h"

namespace qlp {
namespace {

std::string Value(const wchar_t* key, const std::wstring& ini) {
  wchar_t buf[256] = {};
  // Values longer than 255 characters are cut to fit the buffer.
  GetPrivateProfileStringW(L"AGPS", key, L"", buf, 256, ini.c_str());
  std::string out;
  for (const wchar_t* p = buf; *p; ++p) out += char(SystemAnsiByte(char16_t(*p)));
  // The buffer may hold the password. SecureZeroMemory is used because a plain clear of a dying
  // local can be optimized away.
  SecureZeroMemory(buf, sizeof buf);
  return out;
}

}  // namespace

AidingSettings ReadAidingSettings(const std::wstring& ini) {
  AidingSettings s;
  s.host = Value(L"Server", ini);
  const UINT port = GetPrivateProfileIntW(L"AGPS", L"Port", kn::kAidingPort, ini.c_str());
  // Port 0 and values above 65535, such as 70000, fall back to the default before the cast could
  // wrap them.
  s.port = port > 0 && port < 65536 ? uint16_t(port) : kn::kAidingPort;
  s.account = Value(L"Account", ini);
  s.password = Value(L"Password", ini);
  return s;
}

namespace {
class WinTransports final : public TransportFactory {
 public:
  int32_t Open(int32_t kind, int32_t port, int32_t baud, std::unique_ptr<LinkTransport>* out) override {
    int32_t error = LERR_PORT;
    *out = OpenLinkTransport(kind, port, baud, &error);
    return *out ? 0 : error;
  }
  int32_t ScanUsb(int32_t baud, int32_t* port, std::unique_ptr<LinkTransport>* out) override {
    *out = ScanUsbSerialPorts(baud, port);
    return *out ? 0 : LERR_NO_UNIT_FOUND;
  }
};
}  // namespace

TransportFactory& WindowsTransports() {
  static WinTransports transports;
  return transports;
}

}  // namespace qlp
