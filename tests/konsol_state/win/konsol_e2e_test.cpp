// End to end under Wine: the real library bound from a program folder of its own, a simulated
// legacy unit on a TCP or UDP server link; identity, answers and reports through the unit
// state to the windows, and the library closed while reports stream and the UI holds the lock.
#include <gtest/gtest.h>
#include <winsock2.h>
// winsock2 before windows.h
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "framework/app.h"
#include "framework/dialog.h"
#include "legacy/console/binding.h"
#include "legacy/console/routing.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "qlp_files/portable/gsd_fixture.h"
#include "sim/legacy_unit.h"
#include "sim/legacy_unit_config.h"
#include "sim/win/legacy_link.h"
#include "support/paths.h"
#include "support/program_folder.h"
#include "support/free_port.h"

namespace konsol {
namespace {

int FreePort() { return kn_test::FreeLoopbackPort(); }

class Window : public CDialog {
 public:
  explicit Window(DialogSlot slot, bool isSlot) : CDialog(9001), m_binder(slot), m_isSlot(isSlot) {
    SetNotifyDataOwned(false);
  }
  std::vector<std::pair<WPARAM, LPARAM>> got;
  int Count(WPARAM id) const {
    int n = 0;
    for (auto& g : got) n += g.first == id;
    return n;
  }
  LPARAM Last(WPARAM id) const {
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (it->first == id) return it->second;
    return -1;
  }

 protected:
  BOOL OnInitDialog() override {
    if (m_isSlot) m_binder.Set(m_hWnd);
    return TRUE;
  }
  void OnUserNotify(WPARAM code, LPARAM data) override { got.push_back({code, data}); }

 private:
  DialogSlotBinder m_binder;
  bool m_isSlot;
};

bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  const DWORD until = GetTickCount() + DWORD(ms);
  while (!done()) {
    if (GetTickCount() > until) return false;
    fw::PumpPending();
    Sleep(5);
  }
  return true;
}

std::vector<uint8_t> Report(uint16_t counter) {
  qlp_test::Report r;
  r.counter = counter;
  r.lat = -23000000 - counter;
  r.lon = -46600000;
  r.status = 0x8000;
  r.time = qlp_test::PackTime(2026, 12, 26, 10, 0, counter % 60);
  return r.Bytes();
}

// The COM port of the socat pair the serial harness makes for this test.
constexpr int kComPort = 43;

class KonsolE2e : public ::testing::TestWithParam<int32_t> {
 protected:
  static void SetUpTestSuite() {
    folder = kn_test::FreshFolder("konsol_e2e");
    ASSERT_TRUE(
        CopyFileW(kn_test::StageFile("qlp_protocol.dll").c_str(), (folder + L"qlp_protocol.dll").c_str(), FALSE));
    module = LoadProtocolLibrary(folder);
    ASSERT_NE(module, nullptr);
    AfxSetResourceHandle(GetModuleHandleW(nullptr));
    InstallRoutingServices();
  }
  static void TearDownTestSuite() {
    SetRoutingServices({});
    SetBoundExports({});
    if (module) FreeLibrary(module);
  }
  void SetUp() override {
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(main->Create());
    ASSERT_TRUE(viewer->Create());
    {
      UnitStateGuard s;
      ResetUnitState(*s);
      ClearForMainWindow(*s);
      s->mainWindow = main->m_hWnd;
      s->dialogSlots[kSlotPositionInfo] = viewer->m_hWnd;
    }
    ASSERT_EQ(BoundExports().posFileOperate(kn::POSOP_SET_RECORD_FILE, const_cast<char16_t*>(SessionLogPath().c_str()),
                                            nullptr),
              0);
    if (GetParam() == kLinkUart) {
      const char* dir = std::getenv("KN_SERIAL_DIR");
      if (!dir) GTEST_SKIP() << "needs the serial harness (ctest runs it)";
      link = kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit" + std::to_string(kComPort)));
      ASSERT_NE(link, nullptr);
      ASSERT_EQ(OpenServerLink(kLinkUart, kComPort, 115200), 0);
      return;
    }
    const int port = FreePort();
    ASSERT_EQ(OpenServerLink(GetParam(), port, 0), 0);
    if (GetParam() == kLinkTcpServer) {
      link = kn_sim::LegacyLink::TcpClient(&unit, port);
    } else {
      link = kn_sim::LegacyLink::Udp(&unit, port);
      unit.SendFrame('(', {});  // the server answers whoever sent the last good frame
    }
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
      return GetParam() == kLinkTcpServer
                 ? UnitStateUnlocked().linkPeerCopy.address[0] != 0 && main->Count(kNotifyLinkPeer)
                 : main->Count(kNotifyUnitPacket) > 0;
    }));
  }
  void TearDown() override {
    if (!closed && link) BoundExports().close();
    link.reset();
  }

  static std::wstring folder;
  static HMODULE module;
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config{unit};
  std::unique_ptr<kn_sim::LegacyLink> link;
  fw::Modeless<Window> main{kSlotDvrCtrl, false};
  fw::Modeless<Window> viewer{kSlotPositionInfo, true};
  bool closed = false;
};
std::wstring KonsolE2e::folder;
HMODULE KonsolE2e::module = nullptr;

TEST_P(KonsolE2e, IdentityAnswersAndReportsReachTheirWindows) {
  if (GetParam() == kLinkTcpServer) {
    EXPECT_EQ(main->Last(kNotifyLinkPeer), LPARAM(&UnitStateUnlocked().linkPeerCopy));
    EXPECT_EQ(std::u16string(UnitStateUnlocked().linkPeerCopy.address), u"127.0.0.1");
  }
  // Identity into the unit state, 1125 to the first open slot.
  ASSERT_EQ(BoundExports().sendCommand(2, nullptr), 0);
  ASSERT_TRUE(PumpUntil([&] { return viewer->Count(kNotifyIdentityRead) == 1; }));
  {
    UnitStateGuard s;
    EXPECT_EQ(s->modelIndex, 2);  // VEK550
    EXPECT_EQ(s->unitConfigImage.bytes[1], 3);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s->unitInfoCopy + kInfoProductName)), u"VEK550");
  }

  // The pause as the unit receives it, and its answer to the main window as a message.
  ASSERT_EQ(SendPauseGprs(30, true, u"+5511"), 0);
  ASSERT_TRUE(PumpUntil([&] { return main->Count(kNotifyMessage) >= 1; }));
  EXPECT_EQ(main->Last(kNotifyMessage), 243);
  ASSERT_GE(unit.Count('+'), 1u);
  // The PIN frame as the unit receives it (this simulated unit takes it for a parameter item).
  ASSERT_EQ(SendPinCode(u"1234", u"87654321", 1), 0);
  ASSERT_TRUE(PumpUntil([&] { return unit.Count('3') >= 1; }));
  bool pinSeen = false;
  for (const kn_sim::LegacySeen& f : unit.Frames())
    if (f.command == '3' && f.payload.size() >= 16 && f.payload[0] == 2)
      pinSeen = f.payload[1] == 1 && f.payload[2] == 4 && f.payload[3] == 8 &&
                std::string(f.payload.begin() + 4, f.payload.begin() + 16) == "123487654321";
  EXPECT_TRUE(pinSeen);

  // A configuration written from copies of both images: its answer to the main window, the
  // new reference text marked.
  {
    UnitStateGuard s;
    s->workingConfigImage = s->unitConfigImage;
    const char16_t ref[] = u"frota-7";
    for (size_t i = 0; ref[i]; ++i)
      kn::Store<char16_t>(s->workingConfigImage.bytes, kReferenceTextOffset + 2 * i, ref[i]);
  }
  UnitState& state = UnitStateUnlocked();
  ASSERT_EQ(WriteConfiguration(&state.unitConfigImage, &state.workingConfigImage), 0);
  ASSERT_TRUE(PumpUntil([&] { return main->Count(kNotifyConfigWritten) == 1; }));
  EXPECT_EQ(UnitStateGuard()->referenceTextChanged, 1);
  EXPECT_GE(config.WriteFrames(), 1);
  const qlp::ConfigImage written = config.Image();
  EXPECT_EQ(kn::Load<char16_t>(written.bytes, kReferenceTextOffset), u'f');

  // Extended way points read block by block into the table, each block to the viewer.
  config.SetExtendedWaypoints(4);
  UnitStateGuard()->waypointExState = 2;  // blocks are taken only while reading
  ASSERT_EQ(BoundExports().sendCommand(50, nullptr), 0);
  ASSERT_TRUE(PumpUntil([&] { return viewer->Count(kNotifyWaypointsRead) == 2; }));
  {
    UnitStateGuard s;
    EXPECT_EQ(s->waypointsEx.pointCount, 4u);
    EXPECT_EQ(s->waypointsEx.loaded, 4u);
  }

  // The log's total and parts to the viewer.
  config.SetLogParts({Report(21), Report(22)});
  ASSERT_EQ(RequestPositionLog(0, 0, 1), 0);
  ASSERT_TRUE(PumpUntil([&] { return viewer->Count(kNotifyLogPart) == 2; }));
  EXPECT_EQ(viewer->Last(kNotifyLogTotal), 2);

  // ICCID to the main window as text.
  ASSERT_EQ(BoundExports().sendCommand(40, nullptr), 0);
  ASSERT_TRUE(PumpUntil([&] { return main->Count(kNotifyIccidRead) == 1; }));
  EXPECT_EQ(main->Last(kNotifyIccidRead), LPARAM(UnitStateUnlocked().iccidText));
  EXPECT_NE(UnitStateUnlocked().iccidText[0], 0);

  // Live reports filed in the session log, read back, exported and copied.
  for (uint16_t i = 1; i <= 3; ++i) unit.SendFrame('1', Report(i));
  ASSERT_TRUE(PumpUntil([&] { return viewer->Count(kNotifyPositionReport) == 3; }));
  kn::PositionRowSet* rows = PosFileOpen(nullptr);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->count, 3u);
  EXPECT_EQ(ShownLogPath(), SessionLogPath());
  const std::u16string kml = std::u16string(folder.begin(), folder.end()) + u"live.kml";
  const std::u16string copy = std::u16string(folder.begin(), folder.end()) + u"live_copy.log";
  EXPECT_EQ(PosFileExportKml(kml.c_str(), 0x0000FF, 0, 2), 0);
  EXPECT_NE(GetFileAttributesW(reinterpret_cast<const wchar_t*>(kml.c_str())), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(PosFileSaveAs(copy.c_str(), nullptr));
  EXPECT_NE(GetFileAttributesW(reinterpret_cast<const wchar_t*>(copy.c_str())), INVALID_FILE_ATTRIBUTES);
}

TEST_P(KonsolE2e, CloseWhileReportsStreamAndTheUiTakesTheLock) {
  std::atomic<bool> stop{false};
  std::thread stream([&] {
    for (uint16_t i = 1; !stop; ++i) {
      unit.SendFrame('1', Report(i));
      Sleep(2);
    }
  });
  ASSERT_TRUE(PumpUntil([&] { return viewer->Count(kNotifyPositionReport) >= 5; }));
  for (int i = 0; i < 50; ++i) {
    UnitStateGuard s;
    s->accessoryTextIndex = uint8_t(i);
    fw::PumpPending();
  }
  std::atomic<int32_t> result{1};
  std::thread closer([&] { result = BoundExports().close(); });
  const DWORD until = GetTickCount() + 10000;
  while (result == 1 && GetTickCount() < until) {
    UnitStateGuard s;
    s->accessoryTextIndex = 1;
  }
  closer.join();
  closed = true;
  stop = true;
  stream.join();
  EXPECT_EQ(result, 0);
  fw::PumpPending();
}

INSTANTIATE_TEST_SUITE_P(Links, KonsolE2e,
                         ::testing::Values(int32_t(kLinkTcpServer), int32_t(kLinkUdpServer), int32_t(kLinkUart)));

}  // namespace
}  // namespace konsol
