// Timed run, by hand (not a test): a 256 KiB application part uploaded with the real link
// library to the simulated unit, on loopback TCP (400-byte chunks) or, under the serial
// harness, on a pty at 115200 (800-byte chunks). Prints bytes/s against the stop-and-wait
// bound: on TCP a raw loopback exchange of one chunk frame and its answer measured in the
// same run, on the pty the frame and answer time at 115200 baud.
//   upload_timing tcp | upload_timing uart (KN_SERIAL_DIR set by the harness)
#include <winsock2.h>
// winsock2 before windows.h
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "legacy/console/binding.h"
#include "legacy/console/routing.h"
#include "legacy/console/win/binding_win.h"
#include "sim/legacy_unit.h"
#include "sim/legacy_unit_firmware.h"
#include "sim/win/legacy_link.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "support/program_folder.h"

using namespace konsol;

namespace {

constexpr size_t kPartSize = 256 * 1024;
constexpr int kComPort = 47;

// Waits for a notification to the window; false after ms.
bool WaitNotify(uint32_t id, DWORD ms) {
  const DWORD until = GetTickCount() + ms;
  MSG m;
  while (GetTickCount() < until) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == kNotifyWindowMessage && m.wParam == id) return true;
      DispatchMessageW(&m);
    }
    Sleep(1);
  }
  return false;
}

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// Round trips per second of a 414-byte frame and a 10-byte answer over loopback TCP.
double LoopbackRoundTrips(int rounds) {
  SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  listen(l, 1);
  std::thread peer([&] {
    SOCKET s = accept(l, nullptr, nullptr);
    char buf[512];
    for (int i = 0; i < rounds; ++i) {
      int got = 0;
      while (got < 414) got += recv(s, buf, 414 - got, 0);
      send(s, buf, 10, 0);
    }
    closesocket(s);
  });
  SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
  connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
  char frame[414] = {}, answer[10];
  LARGE_INTEGER t0, t1;
  QueryPerformanceCounter(&t0);
  for (int i = 0; i < rounds; ++i) {
    send(c, frame, sizeof frame, 0);
    int got = 0;
    while (got < 10) got += recv(c, answer + got, 10 - got, 0);
  }
  QueryPerformanceCounter(&t1);
  peer.join();
  closesocket(c);
  closesocket(l);
  return rounds / Seconds(t0, t1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool uart = argc > 1 && std::wstring(argv[1]) == L"uart";
  WSADATA w;
  WSAStartup(MAKEWORD(2, 2), &w);
  const std::wstring folder = kn_test::FreshFolder("upload_timing");
  CopyFileW(kn_test::StageFile("qlp_protocol.dll").c_str(), (folder + L"qlp_protocol.dll").c_str(), FALSE);
  if (!LoadProtocolLibrary(folder)) return 1;
  InstallRoutingServices();
  std::vector<uint8_t> part(kPartSize);
  for (size_t i = 0; i < part.size(); ++i) part[i] = uint8_t(i * 13 + (i >> 9));
  const std::wstring path = folder + L"app.bin";
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(h, part.data(), DWORD(part.size()), &n, nullptr);
  CloseHandle(h);

  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  {
    UnitStateGuard s;
    ResetUnitState(*s);
    s->dialogSlots[kSlotDownload] = window;
  }
  kn_sim::LegacyUnit unit;
  const size_t chunk = uart ? 800 : 400;
  kn_sim::LegacyFirmwareUnit firmware(unit, chunk, true);
  std::unique_ptr<kn_sim::LegacyLink> link;
  if (uart) {
    const char* dir = std::getenv("KN_SERIAL_DIR");
    if (!dir) return 2;
    link = kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit" + std::to_string(kComPort)));
    if (!link || OpenServerLink(kLinkUart, kComPort, 115200) != 0) return 3;
  } else {
    const int port = kn_test::FreeLoopbackPort();
    if (OpenServerLink(kLinkTcpServer, port, 0) != 0) return 3;
    link = kn_sim::LegacyLink::TcpClient(&unit, port);
    if (!link) return 4;
    Sleep(500);
  }
  LARGE_INTEGER t0, t1;
  QueryPerformanceCounter(&t0);
  if (SendFirmwarePart(2, 0, reinterpret_cast<const char16_t*>(path.c_str())) != 0) return 5;
  const bool done = WaitNotify(kNotifyDownloadDone, 600000);
  QueryPerformanceCounter(&t1);
  BoundExports().close();
  const auto images = firmware.Images();
  const bool good = done && images.size() == 1 && images[0].faults.empty() && images[0].bytes.size() == kPartSize;
  const double rate = kPartSize / Seconds(t0, t1);
  double bound;
  if (uart) {
    // One chunk frame (data, 6-byte address and length, 6-byte head, CRC, frame bytes; about
    // 1.5% escapes) and a 10-byte answer, 10 bits a byte.
    const double frame = double(chunk) * 1.015 + 16, answer = 10;
    bound = double(chunk) / ((frame + answer) * 10.0 / 115200.0);
  } else {
    bound = double(chunk) * LoopbackRoundTrips(2000);
  }
  std::printf("%s: %s, %zu bytes in %.2f s: %.0f bytes/s; stop-and-wait bound %.0f bytes/s; ratio %.3f\n",
              uart ? "pty 115200" : "loopback TCP", good ? "image rebuilt equal" : "FAILED", kPartSize, Seconds(t0, t1),
              rate, bound, rate / bound);
  return good ? 0 : 6;
}
