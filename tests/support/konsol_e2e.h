#pragma once
// The pieces the end-to-end tests of the legacy console share: res_lus as the resource
// module, the real link library from the stage folder, the routing services and a fresh unit
// state, all undone when the test ends; the connect flow's link; a pump until a condition
// holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "framework/wnd.h"
#include "legacy/console/binding.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/console/win/konsol_app.h"
#include "legacy/console/win/konsol_dlg.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "tests/sim/win/legacy_link.h"

namespace konsol_test {

inline void ResetUnitState() {
  konsol::UnitStateGuard s;
  konsol::ResetUnitState(*s);
}

// The test checks Lus() and Protocol() before it goes on.
class Session {
 public:
  // readSettings: the stage folder's start-up settings, as the program reads them first.
  explicit Session(bool readSettings = true) : before_(AfxGetResourceHandle()) {
    lus_ = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    if (!lus_) return;
    AfxSetResourceHandle(lus_);
    const std::wstring stage = kn_test::StageFile("");
    if (readSettings) konsol::ReadStartupSettings(stage);
    protocol_ = konsol::LoadProtocolLibrary(stage);
    if (!protocol_) return;
    konsol::InstallRoutingServices();
    ResetUnitState();
  }
  ~Session() {
    konsol::SetConnectSequence(nullptr);
    konsol::SetBoundExports({});
    if (protocol_) FreeLibrary(protocol_);
    AfxSetResourceHandle(before_);
    if (lus_) FreeLibrary(lus_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  HMODULE Lus() const { return lus_; }
  HMODULE Protocol() const { return protocol_; }

 private:
  HINSTANCE before_;
  HMODULE lus_ = nullptr;
  HMODULE protocol_ = nullptr;
};

// The connect flow as it runs for a saved link of `kind`: port is the server port, or the COM
// port number of a serial link.
inline void ConnectOpens(int32_t kind, int port, int baud = 0) {
  konsol::SetConnectSequence([kind, port, baud](HWND) {
    {
      konsol::UnitStateGuard s;
      s->currentLinkKind = kind;
    }
    return konsol::OpenServerLink(kind, port, baud) >= 0;
  });
}

template <typename Condition>
bool PumpUntil(fw::test::DialogProbe& d, Condition done, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 10) {
    d.Pump();
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

// With no dialog of the test's own open.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  const DWORD until = GetTickCount() + DWORD(ms);
  while (!done()) {
    if (GetTickCount() > until) return false;
    fw::PumpPending();
    Sleep(5);
  }
  return true;
}

// The library's TCP server link on a free port with the unit as its client, once the library
// has seen the client. Call through ASSERT_NO_FATAL_FAILURE.
inline void ConnectTcpClient(kn_sim::LegacyUnit& unit, std::unique_ptr<kn_sim::LegacyLink>& link) {
  const int port = kn_test::FreeLoopbackPort();
  ASSERT_EQ(konsol::OpenServerLink(konsol::kLinkTcpServer, port, 0), 0);
  link = kn_sim::LegacyLink::TcpClient(&unit, port);
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(PumpUntil([] {
    konsol::UnitStateGuard s;
    return s->linkPeerCopy.address[0] != 0;
  }));
}

}  // namespace konsol_test
