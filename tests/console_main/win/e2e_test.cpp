// The whole program against a simulated unit with the real plug-ins: RunProgram from a
// scratch program folder, the start dialog scripted, then the main window with a unit on TCP
// loopback or on a socat pty pair (the serial harness gives this test its own Wine prefix
// and COM port).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/startup.h"
#include "console/lang/ids_main.h"
#include "console/lang/ids_ops.h"
#include "console/lang/ids_start.h"
#include "console/main/win/main_dlg.h"
#include "console/ops/win/ops.h"
#include "console/sessions/sessions.h"
#include "console/sessions/win/sessions_win.h"
#include "console/start/win/login_dlg.h"
#include "console/start/win/program.h"
#include "framework/test_driver/test_driver.h"
#include "support/console_e2e.h"
#include "support/dialog_test.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "support/program_folder.h"
#include "tests/sim/sim_ops.h"
#include "tests/sim/win/sim_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;

bool WriteText(const std::wstring& path, const std::string& text) { return kn_test::WriteTextFile(path, text); }

// The function switches are the same for every test; only the link type and the port differ. An
// empty result means that the folder could not be made, and each test asserts on it.
std::wstring MakeFolder(const std::string& name, int curFunc, int port) {
  return kn_test::ConsoleFolder("console_main/" + name,
                                "[FUNCTION]\r\nOffline=1\r\nUartCfg=1\r\nTcp=1\r\nAutoLog=1\r\nSyncDateTime=1\r\n",
                                curFunc, port);
}

using Steps = kn_test::ConsoleSteps;

template <typename Pred>
bool PumpUntil(DialogProbe& d, Pred pred, int ms = 20000) {
  return kn_test::PumpUntil(d, pred, ms);
}

// Seconds since the start of 1 January 2000 in local time: year 100 counts from 1900, and the
// month left at zero is January. The -1 lets mktime work out daylight saving for that date.
uint32_t DeviceTimeNow() {
  std::tm base{};
  base.tm_year = 100;
  base.tm_mday = 1;
  base.tm_isdst = -1;
  return uint32_t(std::time(nullptr) - std::mktime(&base));
}

// Runs the whole program under a driver that accepts the login dialog and hands the main window to
// the test's script. Dialogs raised by that script are answered by the entries in extra.
class ProgramEndToEnd : public kn_test::DialogTest {
 protected:
  void SetUp() override { kn::InstallMainWindow(); }
  void Run(const std::wstring& folder, DialogDriver::Script mainWindow) {
    DialogDriver driver;
    driver.Expect(IDD_LOGIN, [](DialogProbe& d) { d.Click(IDOK); });
    driver.Expect(IDD_MAIN, std::move(mainWindow));
    // The extra steps are registered in order before the program starts, so a test must fill extra
    // before it calls Run.
    for (auto& step : extra) step(driver);
    Steps steps(folder);
    kn::RunProgram(steps);
  }
  std::vector<std::function<void(DialogDriver&)>> extra;
};

// A progress dialog that the unit itself ends.
void WaitForEnd(DialogProbe& p) {
  // Nothing is clicked, and the result is dropped: a dialog that stays open past the limit does
  // not fail the test at this point.
  PumpUntil(p, [&] { return p.Closed(); });
}

// A missing row reads as empty text, so the function can be polled before the unit has connected.
std::wstring RowText(DialogProbe& d, int row) {
  return d.Rows(IDC_DEVICE_LIST) > row ? d.Cell(IDC_DEVICE_LIST, row, 0) : L"";
}

// Follows one unit through its life: connect, clock, action, live reports, loss of the link, a
// second link that inherits the records, and a disconnect from the console side.
TEST_F(ProgramEndToEnd, UnitOnTcpLoopback) {
  const int port = kn_test::FreeLoopbackPort();
  std::wstring folder = MakeFolder("tcp", kn::LinkTcpServer, port);
  ASSERT_FALSE(folder.empty());
  kn_sim::OpsConfig oc;
  oc.actionDelayMs = 400;  // the progress dialog is seen before the answer comes
  kn_sim::SimOps ops(oc);
  kn_sim::SimUnit unit;
  unit.SetExtension(&ops);
  // The second link has its own answer state, so the counts read from ops belong to the first link
  // alone.
  kn_sim::SimOps ops2;
  kn_sim::SimUnit again;  // the same unit, linked a second time
  again.SetExtension(&ops2);
  const std::wstring id = std::to_wstring(unit.Config().deviceId);
  // One progress dialog and one closing message are expected, both from the panic command in the
  // script below.
  extra.push_back([](DialogDriver& driver) {
    driver.Expect(IDD_PROCESSING, WaitForEnd);
    driver.ExpectMessage(IDS_DONE);
  });
  Run(folder, [&](DialogProbe& d) {
    std::unique_ptr<kn_sim::SimLink> link = kn_sim::SimLink::Tcp(&unit, port);
    ASSERT_TRUE(link);
    ASSERT_TRUE(PumpUntil(d, [&] { return RowText(d, 0) == id; })) << "the unit's row shows its id";
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 1, 1), id);
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 2, 1), L"P2.5");
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 3, 1), L"VEK542");
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 6, 1), L"66:55:44:33:22:11");
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 9, 1), L"M14");
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 10, 1), L"TCP");
    // The script sends no command for this. The clock is set as part of connecting, with
    // SyncDateTime switched on in the folder's ini text.
    ASSERT_TRUE(PumpUntil(d, [&] { return ops.ClockSets() == 1; })) << "the clock is set";
    // Five seconds allow for the time between setting and reading. The casts to 64 bits keep a
    // clock that is one second behind from wrapping to 4294967295.
    EXPECT_LE(std::abs(int64_t(ops.Clock()) - int64_t(DeviceTimeNow())), 5);
    d.Command(IDM_PANIC_ON);  // the progress dialog below waits for the unit
    EXPECT_EQ(ops.ActionsSeen(), std::vector<uint8_t>{0x23});
    for (uint16_t i = 1; i <= 3; ++i) unit.SendLiveReport(i);
    // The item data of a row is its link id, which is what AcquireSession takes.
    kn::SessionRef first = kn::AcquireSession(int32_t(d.ItemData(IDC_DEVICE_LIST)[0]));
    ASSERT_TRUE(first);
    ASSERT_TRUE(PumpUntil(d, [&] { return first->positions.count == 3; }));
    // Only the number is kept. The reference is given up before the link drops, so that the test
    // does not itself hold the session it later expects to be gone.
    const int32_t firstLink = first->linkId;
    first = kn::SessionRef();

    link->Stop();
    ASSERT_TRUE(PumpUntil(d, [&] { return RowText(d, 0) == L"Offline"; })) << "client gone";
    // Losing the client leaves the row in the list, marked Offline, so that its records can pass
    // to the next link of the same unit.
    EXPECT_EQ(d.Rows(IDC_DEVICE_LIST), 1);

    std::unique_ptr<kn_sim::SimLink> link2 = kn_sim::SimLink::Tcp(&again, port);
    ASSERT_TRUE(link2);
    // Ready again: takes the records over and the old row goes.
    ASSERT_TRUE(PumpUntil(d, [&] { return d.Rows(IDC_DEVICE_LIST) == 1 && RowText(d, 0) == id; }));
    EXPECT_FALSE(kn::AcquireSession(firstLink));
    kn::SessionRef second = kn::AcquireSession(int32_t(d.ItemData(IDC_DEVICE_LIST)[0]));
    ASSERT_TRUE(second);
    // The second link has sent no live reports, so these three can only have come from the first
    // session.
    EXPECT_EQ(second->positions.count, 3);
    second = kn::SessionRef();
    d.Select(IDC_DEVICE_LIST, 0);
    // This time the console ends the link: the row goes at once instead of turning Offline, and
    // the unit's side must see its connection close.
    d.Command(IDM_DISCONNECT);
    EXPECT_EQ(d.Rows(IDC_DEVICE_LIST), 0);
    EXPECT_TRUE(PumpUntil(
        d, [&] { return link2->Closed(); }, 5000))
        << "the client was closed";
    link2->Stop();
    // Closes the main window, which lets RunProgram return and the test finish.
    d.Command(IDCANCEL);
  });
}

// The chains of the operations that later dialogs run, against the unit's real answers.
TEST_F(ProgramEndToEnd, ChainedOperationsOverTcp) {
  const int port = kn_test::FreeLoopbackPort();
  std::wstring folder = MakeFolder("chains", kn::LinkTcpServer, port);
  ASSERT_FALSE(folder.empty());
  kn_sim::OpsConfig oc;
  oc.accessoryIds = 250;
  oc.waypointTotal = 70;
  kn_sim::SimOps ops(oc);
  kn_sim::SimUnit unit;
  unit.SetExtension(&ops);
  // A copy of the same settings except that it stalls, so the two waypoint reads differ only in
  // how the unit answers.
  kn_sim::OpsConfig stalled = oc;
  stalled.stall = true;
  kn_sim::SimOps stallOps(stalled);
  kn_sim::UnitConfig other;
  // A device id of its own gives this unit a second row, where a repeated id would take over the
  // first unit's row.
  other.deviceId = 0x00A1B2C4;
  kn_sim::SimUnit stallUnit(other);
  stallUnit.SetExtension(&stallOps);
  extra.push_back([](DialogDriver& driver) {
    // The four passes stand for reading accessory ids, writing them, reading waypoints and sending
    // RS232 data, in that order. Only the write and the send (1 and 3) end with a message; the two
    // reads close silently.
    for (int i = 0; i < 4; ++i) {
      driver.Expect(IDD_PROCESSING, WaitForEnd);
      if (i == 1 || i == 3) driver.ExpectMessage(IDS_DONE);
    }
    driver.Expect(IDD_PROCESSING, WaitForEnd);
    driver.ExpectMessage(IDS_TIMED_OUT);
  });
  Run(folder, [&](DialogProbe& d) {
    std::unique_ptr<kn_sim::SimLink> link = kn_sim::SimLink::Tcp(&unit, port);
    ASSERT_TRUE(link);
    const std::wstring id = std::to_wstring(unit.Config().deviceId);
    ASSERT_TRUE(PumpUntil(d, [&] { return RowText(d, 0) == id; }));
    kn::SessionRef s = kn::AcquireSession(int32_t(d.ItemData(IDC_DEVICE_LIST)[0]));
    ASSERT_TRUE(s);
    // RunDeviceOperation works on this raw pointer. s keeps the session alive meanwhile, and the
    // pointer is cleared before s is released.
    g_console.CurrentSession = s.get();
    EXPECT_TRUE(kn::RunDeviceOperation(kn::OpReadAccessoryIds));
    ASSERT_EQ(s->accessoryCount, 250);
    // The 250 ids run from 1000 to 1249, so the last index, 249, holds 1249.
    EXPECT_EQ(s->accessoryIds[249], 1249u);
    EXPECT_TRUE(kn::RunDeviceOperation(kn::OpWriteAccessoryIds));
    std::vector<uint32_t> written = ops.AccessoryIdsWritten();
    ASSERT_EQ(written.size(), 250u);
    EXPECT_EQ(written.front(), 1000u);
    EXPECT_EQ(written.back(), 1249u);
    // The count is also where the chain's progress shows, so it starts from zero and must reach
    // the unit's total of 70.
    s->waypointCount = 0;
    EXPECT_TRUE(kn::RunDeviceOperation(kn::OpReadWaypoints));
    EXPECT_EQ(s->waypointCount, 70);
    EXPECT_EQ(s->waypointTotal, 70);
    EXPECT_EQ(s->waypoints[69].id, 169u);
    // A zero byte in the middle and a 0xFF show that the data is sent by its length and not as
    // text.
    const uint8_t data[3] = {0x41, 0x00, 0xFF};
    std::memcpy(s->rs232SendData, data, 3);
    s->rs232SendLength = 3;
    EXPECT_TRUE(kn::RunDeviceOperation(kn::OpSendRs232));
    EXPECT_EQ(ops.Rs232Received(), std::vector<uint8_t>(data, data + 3));
    g_console.CurrentSession = nullptr;
    s = kn::SessionRef();
    link->Stop();

    // A unit whose answers bring nothing: the chain ends instead of asking forever.
    std::unique_ptr<kn_sim::SimLink> stalledLink = kn_sim::SimLink::Tcp(&stallUnit, port);
    ASSERT_TRUE(stalledLink);
    const std::wstring otherId = std::to_wstring(other.deviceId);
    // The first unit's row is still in the list after its link stopped, so the new unit appears as
    // row 1.
    ASSERT_TRUE(PumpUntil(d, [&] { return d.Rows(IDC_DEVICE_LIST) == 2 && RowText(d, 1) == otherId; }));
    kn::SessionRef t = kn::AcquireSession(int32_t(d.ItemData(IDC_DEVICE_LIST)[1]));
    ASSERT_TRUE(t);
    t->waypointCount = 0;
    g_console.CurrentSession = t.get();
    // The read must give up by itself and return false, with the timeout message that the last
    // entry in extra expects.
    EXPECT_FALSE(kn::RunDeviceOperation(kn::OpReadWaypoints));
    g_console.CurrentSession = nullptr;
    t = kn::SessionRef();
    stalledLink->Stop();
    d.Command(IDCANCEL);
  });
}

TEST_F(ProgramEndToEnd, UnitOnSerialPtyWithPassword) {
  const char* dir = std::getenv("KN_SERIAL_DIR");
  // Without the harness there is no pty pair to open, so the test is skipped and not failed.
  if (!dir) GTEST_SKIP() << "needs the serial harness";
  std::wstring folder = MakeFolder("uart", kn::LinkUart, 0);
  ASSERT_FALSE(folder.empty());
  kn_sim::OpsConfig oc;
  oc.hasPassword = true;
  oc.ignore = {0x33};  // the operation waits for an answer that never comes
  kn_sim::SimOps ops(oc);
  kn_sim::UnitConfig uc;
  uc.serial = true;
  uc.deviceId = 0x00C0FFEE;
  kn_sim::SimUnit unit(uc);
  unit.SetExtension(&ops);
  std::unique_ptr<kn_sim::SimLink> link;
  extra.push_back([&](DialogDriver& driver) {
    // The first password is wrong on purpose. The value field becoming enabled again is the sign
    // that the refusal has arrived and a second try can be typed.
    driver.Expect(IDD_PWD_VERIFY, [&](DialogProbe& p) {
      p.Type(IDC_VALUE, L"0000");
      p.Click(IDOK);
      ASSERT_TRUE(PumpUntil(p, [&] { return p.Enabled(IDC_VALUE); })) << "refused, asked again";
      p.Type(IDC_VALUE, L"1234");
      p.Click(IDOK);
      PumpUntil(p, [&] { return p.Closed(); });
    });
    // The refusal of "0000" raises this message while the password dialog is still open, so it is
    // expected before the progress dialog.
    driver.ExpectMessage(IDS_PASSWORD_WRONG);
    driver.Expect(IDD_PROCESSING, [&](DialogProbe& p) {
      // The unit is unplugged while the operation waits.
      WriteText(kn_test::Widen(kn_test::WinPath(std::string(dir) + "/ctl/drop-32")), "");
      EXPECT_TRUE(PumpUntil(p, [&] { return p.Closed(); })) << "port loss closes the progress dialog";
    });
  });
  Run(folder, [&](DialogProbe& d) {
    link = kn_sim::SimLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit32"));
    ASSERT_TRUE(link);
    const std::wstring id = std::to_wstring(uc.deviceId);
    // On a serial link the session id is the COM port number, here 32. The reference is taken anew
    // on each poll and dropped at once, so none is held when the port later disappears.
    ASSERT_TRUE(PumpUntil(d, [&] {
      kn::SessionRef s = kn::AcquireSession(32);
      return s && s->verified;
    })) << "the password step ran";
    // The unit saw both tries in order, so the password was checked by the unit and the wrong one
    // really was sent.
    EXPECT_EQ(ops.Passwords(), (std::vector<std::string>{"0000", "1234"}));
    EXPECT_EQ(RowText(d, 0), id);
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 10, 1), L"UART COM32");
    d.Command(IDM_PANIC_ON);
    // A lost port removes the row altogether, unlike a lost TCP client, whose row stays as
    // Offline.
    EXPECT_TRUE(PumpUntil(d, [&] { return d.Rows(IDC_DEVICE_LIST) == 0; })) << "the unit's row goes with its port";
    link->Stop();
    d.Command(IDCANCEL);
  });
}

}  // namespace
