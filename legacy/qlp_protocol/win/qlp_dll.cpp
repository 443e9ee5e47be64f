// The legacy protocol library: its application object and its five exports.
#include <windows.h>

#include <string>

#include "framework/app.h"
#include "framework/sockets.h"
#include "legacy/qlp_protocol/agps.h"
#include "legacy/qlp_protocol/api.h"
#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/win/aiding_socket.h"
#include "legacy/qlp_protocol/win/settings.h"
#include "legacy/qlp_protocol/win/system_code_page.h"

namespace {

std::wstring FolderOf(HMODULE module) {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  // A path too long for the buffer comes back cut, with the buffer size as its length, so that
  // length counts as failure. The callers then get an empty folder and use the bare file name.
  if (n == 0 || n >= MAX_PATH) return L"";
  std::wstring s(path, n);
  const size_t cut = s.find_last_of(L'\\');
  // Keeps the last backslash, so "C:\a\b.exe" gives "C:\a\" and a file name can be appended
  // directly. A null module stands for the host program.
  return cut == std::wstring::npos ? L"" : s.substr(0, cut + 1);
}

// At namespace scope because InitInstance hands out its address, which has to stay valid after
// that call returns.
qlp::WinAidingConnection g_aiding;

}  // namespace

class Cqlp_protocolApp : public CSocketApp {
 public:
  BOOL InitInstance() override {
    // Base start and the socket layer (a message with string 101 when it fails).
    if (!CSocketApp::InitInstance()) return FALSE;
    // The same single instance serves the exports below, so what is set here decides how they
    // convert text and open links.
    qlp::LegacyApi& api = qlp::LegacyApi::Instance();
    api.SetCodePage(&qlp::SystemCodePage());
    qlp::SetAnsiConverter(&qlp::SystemAnsiByte);
    api.SetTransportFactory(&qlp::WindowsTransports());
    api.Parts().SetAidingConnection(&g_aiding);
    // The aiding data lives beside the host program, the settings beside this library.
    const std::wstring file = FolderOf(nullptr) + L"agps_ephemeris.bin";
    api.Parts().SetAidingFile(std::u16string(file.begin(), file.end()));
    qlp::AidingSettings settings = qlp::ReadAidingSettings(FolderOf(m_hInstance) + L"qlp_protocol.ini");
    api.Parts().SetAidingSettings(settings);
    // Clears the password in this local object once the settings have been handed over, so it does
    // not linger in released memory.
    kn::WipeText(&settings.password);
    return TRUE;
  }
};
static Cqlp_protocolApp theApp;
FW_DLL_MAIN()

extern "C" {

// Like the other exports, this only forwards to the shared instance and returns its result code
// unchanged.
int32_t WINAPI qlpDll_Scan(int32_t baud, qlp::LinkEventCallback callback) {
  return qlp::LegacyApi::Instance().Scan(baud, callback);
}

int32_t WINAPI qlpDll_Open(const qlp::LinkOpenRecord* record) { return qlp::LegacyApi::Instance().Open(record); }

int32_t WINAPI qlpDll_Close() { return qlp::LegacyApi::Instance().Close(); }

int32_t WINAPI qlpDll_SendCommand(int32_t command, void* argument) {
  return qlp::LegacyApi::Instance().SendCommand(command, argument);
}

int32_t WINAPI qlpDll_PosFileOperate(uint32_t operation, void* a, void* b) {
  return qlp::LegacyApi::Instance().PosFileOperate(operation, a, b);
}

}  // extern "C"
