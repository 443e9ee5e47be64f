// The phone bridge end to end: the program folder (blanks and a non-ANSI character in its
// name) holds adb.bat and the adb stand-in; the connect dialog runs the batch file, finds the
// marker, has adb forward 7555 to the phone's 8028, opens the real library's kind-7 link
// through the relay and reads the simulated unit; "kill-server" at exit ends the relay.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <memory>
#include <string>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/connect/win/sel_connect_mode_dlg.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/console/win/konsol_app.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "support/program_folder.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/win/legacy_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// A file that cannot be opened gives an empty string, which fails the comparisons below. The share
// flags let it be opened while another process still has it open for writing.
std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  char buffer[512];
  // At the end of the file ReadFile succeeds with a count of zero, so the loop has to test both
  // the result and n.
  DWORD n = 0;
  while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n) bytes.append(buffer, n);
  CloseHandle(f);
  return bytes;
}

// Tells by a loopback connect whether the port is being served. Winsock must have been started
// first, which the test does before its first call.
bool Listening(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(u_short(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  closesocket(s);
  return ok;
}

TEST(KonsolBridge, ConnectsThroughAdbAndTheRelayAndStopsItAtExit) {
  const std::wstring base = kn_test::FreshFolder("konsol_bridge_e2e");
  // The trailing backslash lets file names be appended directly.
  const std::wstring folder = base + L"Kon sol \u00f6\u4e2d\\";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(kn_test::Widen(kn_test::WinPath(std::string(KN_STANDINS_OUT) + "/adb.exe")).c_str(),
                        (folder + L"adb.exe").c_str(), FALSE));
  auto write = [](const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, bytes.data(), DWORD(bytes.size()), &n, nullptr);
    CloseHandle(f);
  };
  // The phone application answers by writing the marker.
  write(folder + L"adb.bat", "@echo iVEK>temp.txt\r\n");

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  HINSTANCE before = AfxGetResourceHandle();
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  ASSERT_NE(lus, nullptr);
  AfxSetResourceHandle(lus);
  HMODULE protocol = konsol::LoadProtocolLibrary(kn_test::StageFile(""));
  ASSERT_NE(protocol, nullptr);
  konsol::InstallRoutingServices();
  {
    // The inner scope releases the guard before the dialog and the link work on the same state.
    konsol::UnitStateGuard s;
    konsol::ResetUnitState(*s);
  }

  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  // The phone's side must be listening before the dialog runs, since the relay forwards to this
  // port.
  std::unique_ptr<kn_sim::LegacyLink> phone = kn_sim::LegacyLink::TcpServer(&unit, 8028);
  ASSERT_NE(phone, nullptr);

  DialogDriver driver;
  driver.Expect(IDD_CONNECT_MODE, [](DialogProbe& d) {
    // The phone bridge is not a saved link: the test picks it from a filled list.
    KillTimer(d.Hwnd(), konsol::CSelConnectMode::kConnectTimer);
    HWND list = d.Item(IDC_CONNECT_MODE_COMBO1);
    // Index 4 counts from zero, so the list needs five entries; these four add to what it already
    // holds.
    for (int i = 0; i < 4; ++i) SendMessageW(list, CB_ADDSTRING, 0, LPARAM(L"-"));
    EnableWindow(list, TRUE);
    d.Select(IDC_CONNECT_MODE_COMBO1, 4);
    // Posting returns at once, which leaves this handler free to pump messages while the dialog
    // connects. The loop allows 500 rounds of 20 ms, about 10 seconds.
    PostMessageW(d.Hwnd(), WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 500 && !d.Closed(); ++i) {
      d.Pump();
      Sleep(20);
    }
    EXPECT_TRUE(d.Closed()) << "no identity through the relay";
    // Closing a stuck dialog lets DoModal return, so the test fails instead of hanging.
    if (!d.Closed()) PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(konsol::CSelConnectMode(folder).DoModal(), IDOK);
  {
    konsol::UnitStateGuard s;
    EXPECT_EQ(s->currentLinkKind, konsol::kLinkPhoneBridge);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s->unitInfoCopy + konsol::kInfoProductName)), u"VEK550");
  }
  // The whole file is compared, so a second adb call before this point would fail the test.
  EXPECT_EQ(ReadAll(folder + L"adb_args.txt"), "forward tcp:7555 tcp:8028\r\n");

  konsol::BoundExports().close();
  konsol::ReadStartupSettings(folder);
  konsol::ExitSteps(konsol::kLinkPhoneBridge);
  // The relay may take a moment to end, so the port is polled up to 50 times, 100 ms apart.
  bool gone = false;
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = !Listening(7555);
    if (!gone) Sleep(100);
  }
  EXPECT_TRUE(gone) << "the relay outlived kill-server";
  EXPECT_EQ(ReadAll(folder + L"adb_args.txt"), "forward tcp:7555 tcp:8028\r\nkill-server\r\n");
  // The marker written by the batch file must be gone once the exit steps have run.
  EXPECT_EQ(GetFileAttributesW((folder + L"temp.txt").c_str()), INVALID_FILE_ATTRIBUTES);

  phone->Close();
  // The bound functions are cleared before the library is unloaded, so no pointer into it stays in
  // use. The resource handle is likewise put back before res_lus is freed.
  konsol::SetBoundExports({});
  FreeLibrary(protocol);
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

}  // namespace
