// Firmware and CAN file uploads end to end: the program from a scratch folder with the real
// plug-ins, the main window's entries, and a simulated unit rebuilding what it receives, on
// TCP loopback (plain and encrypted) and on a socat pty pair (the serial harness gives this
// test its own Wine prefix and COM port).
#include <gtest/gtest.h>
#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "common/crc16.h"
#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/startup.h"
#include "console/firmware/win/firmware_dlgs.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/main/win/main_dlg.h"
#include "console/sessions/win/sessions_win.h"
#include "console/start/win/program.h"
#include "console_firmware/portable/firmware_fixture.h"
#include "framework/test_driver/test_driver.h"
#include "support/console_e2e.h"
#include "support/dialog_test.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "support/program_folder.h"
#include "tests/sim/sim_firmware.h"
#include "tests/sim/sim_ops.h"
#include "tests/sim/win/sim_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using namespace kn_fw_test;

using kn_test::FreeLoopbackPort;

bool WriteText(const std::wstring& path, const std::string& text) { return kn_test::WriteTextFile(path, text); }

// curFunc selects the kind of link the program opens. port matters to the TCP runs; the serial
// runs pass 0.
std::wstring MakeFolder(const std::string& name, int curFunc, int port) {
  return kn_test::ConsoleFolder("console_firmware/" + name, "[FUNCTION]\r\nOffline=1\r\nUartCfg=1\r\nTcp=1\r\n",
                                curFunc, port);
}

using Steps = kn_test::ConsoleSteps;

// The default of 30 seconds has to cover a whole upload, and in the silent case the dialog's own
// time-out as well.
template <typename Pred>
bool PumpUntil(DialogProbe& d, Pred pred, int ms = 30000) {
  return kn_test::PumpUntil(d, pred, ms);
}

// The unit the package is made for: the identity fields the header checks compare.
Unit PackageUnit(const kn_sim::FirmwareConfig& fc) {
  Unit u;
  // Fields not set below stay zero. The texts are copied without a terminator, so each must fit
  // its field, and the zero fill ends a shorter one.
  std::memset(u.info, 0, sizeof u.info);
  std::memcpy(u.info + offsetof(kn::DeviceInfo, text3), fc.text3.data(), fc.text3.size());
  std::memcpy(u.info + offsetof(kn::DeviceInfo, text2), fc.text2.data(), fc.text2.size());
  u.info[offsetof(kn::DeviceInfo, value4)] = fc.value4;
  u.info[offsetof(kn::DeviceInfo, value5)] = fc.value5;
  return u;
}

// How a run is meant to end. It selects the dialog to script, the closing message to expect and
// the records the simulated unit should hold.
enum class Job { BothParts, Refused, Silent, LinkLost, Can };

class FirmwareEndToEnd : public kn_test::DialogTest {
 protected:
  void SetUp() override {
    kn::InstallWindowNotifications();
    kn::InstallMainWindow();
    // The main window's menu reaches the dialogs through these entries, so they must be set before
    // the program runs. TearDown puts back an empty set.
    kn::Features().firmwareUpgrade = kn::RunFirmwareUpgrade;
    kn::Features().canFileUpload = kn::RunCanFileUpload;
  }
  void TearDown() override { kn::Features() = kn::FeatureRunners(); }

  // One run of the program with one unit on a link made by `connect`.
  template <typename Connect>
  void Run(const std::string& name, int curFunc, int port, kn_sim::UnitConfig uc, kn_sim::FirmwareConfig fc, Job job,
           Connect connect, std::function<void()> unplug = nullptr) {
    // The scripts are all queued before RunProgram, which returns once the main window has closed.
    // The login and main scripts come first, and the upload dialog opens from inside the main one.
    std::wstring folder = MakeFolder("e2e-" + name, curFunc, port);
    ASSERT_FALSE(folder.empty());
    uc.text1 = "V4.20";
    uc.text0 = "V3.10";
    kn_sim::SimUnit unit(uc);
    kn_sim::SimOps ops;
    kn_sim::SimFirmware sim(fc, &ops);
    unit.SetExtension(&sim);
    const std::string dir = Folder("e2e-" + name + "-files");
    const Unit u = PackageUnit(fc);
    // Both images are one minor version above the unit's V4.20 and V3.10, so both are sent and no
    // question about equal versions comes up.
    const std::vector<uint8_t> app = HeaderApp(u, 4, 21, 7321), modem = HeaderModem(u, 3, 11, 3100);
    const std::vector<uint8_t> can = Pattern(5000, 6);
    WriteFile(dir + "a.bin", app);
    WriteFile(dir + "m.bin", modem);
    WriteFile(dir + "lib.can", can);
    const std::string ini = "[FIRMWARE]\r\nProject=VEK542\r\nApp=a.bin\r\nModem=m.bin\r\n";
    WriteFile(dir + "p.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    // Declared after the unit and its extension, so it is destroyed before them; it works on a raw
    // pointer to the unit.
    std::unique_ptr<kn_sim::SimLink> link;
    DialogDriver driver;
    driver.Expect(IDD_LOGIN, [](DialogProbe& d) { d.Click(IDOK); });
    driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
      // The link is made only once the main window is up, so that the program is there to meet the
      // unit.
      link = connect(&unit);
      ASSERT_TRUE(link);
      const std::wstring id = std::to_wstring(uc.deviceId);
      // The row appears when the unit has registered. Only then can it be selected, which gives
      // the dialogs their current session.
      ASSERT_TRUE(PumpUntil(d, [&] { return d.Rows(IDC_DEVICE_LIST) > 0 && d.Cell(IDC_DEVICE_LIST, 0, 0) == id; }));
      d.Select(IDC_DEVICE_LIST, 0);
      if (curFunc == kn::LinkUart) {
        d.Command(job == Job::Can ? IDM_CAN_FILE : IDM_FIRMWARE);
      } else {
        // The menu offers uploads on serial links only; the dialogs work on any link.
        ASSERT_NE(kn::g_console.CurrentSession, nullptr);
        if (job == Job::Can)
          kn::RunCanFileUpload();
        else
          kn::RunFirmwareUpgrade();
      }
      // The upload dialog is modal, so by now it has closed and its file choice and message must
      // have been used up.
      EXPECT_EQ(driver.Pending(), 0u);
      link->Stop();
      d.Command(IDCANCEL);
    });
    if (job == Job::Can) {
      driver.Expect(IDD_CAN_FILE, [&](DialogProbe& d) {
        d.Click(IDC_FW_CHOOSE);
        d.Click(IDOK);
        EXPECT_TRUE(PumpUntil(d, [&] { return d.Closed(); }));
      });
      driver.ExpectFile(fw::FileKind::Open, kn_test::Widen(dir + "lib.can"));
      driver.ExpectMessage(IDS_CAN_DONE);
    } else {
      driver.Expect(IDD_FIRMWARE, [&](DialogProbe& d) {
        EXPECT_EQ(d.Text(IDC_FW_APP_LINE), L"Application: Current V4.20");
        d.Click(IDC_FW_CHOOSE);
        EXPECT_EQ(d.Text(IDC_FW_MODEM_LINE), L"      Modem: Current V3.10    New V3.11");
        d.Click(IDOK);
        if (job == Job::LinkLost) {
          // Waits for the third data frame, the one the unit is set to ignore in this run, so the
          // link goes while an answer is outstanding.
          ASSERT_TRUE(PumpUntil(d, [&] { return sim.DataFrames() >= 3; }));
          unplug();
          EXPECT_TRUE(PumpUntil(d, [&] { return d.Closed(); })) << "the port's loss closes the dialog";
          return;
        }
        if (job == Job::Refused || job == Job::Silent) {
          // The start button is disabled during an upload, so its return marks the end of a failed
          // one. The dialog stays open and has to be cancelled.
          ASSERT_TRUE(PumpUntil(d, [&] { return d.Enabled(IDOK); })) << "the refusal ended the upload";
          d.Click(IDCANCEL);
          return;
        }
        EXPECT_TRUE(PumpUntil(d, [&] { return d.Closed(); }));
      });
      driver.ExpectFile(fw::FileKind::Open, kn_test::Widen(dir + "p.ini"));
      driver.ExpectMessage(job == Job::BothParts ? IDS_FW_DONE
                           : job == Job::Refused ? IDS_REFUSED
                           : job == Job::Silent  ? IDS_TIMED_OUT
                                                 : IDS_LINK_GONE);
    }
    Steps steps(folder);
    kn::RunProgram(steps);
    EXPECT_EQ(driver.Pending(), 0u);
    const std::vector<kn_sim::UploadRecord> r = sim.Records();
    switch (job) {
      case Job::BothParts:
        EXPECT_EQ(sim.App(), app);
        EXPECT_EQ(sim.Modem(), modem);
        // Each image leaves a start record and an end record, application first. The start kinds
        // seen by the unit are 2 for the application and 4 for the modem, while a CAN start gives
        // 1.
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[0].kind, 2);
        EXPECT_EQ(r[0].size, app.size());
        EXPECT_EQ(r[1].crc, kn::Crc16Xmodem(app.data(), app.size()));
        EXPECT_EQ(r[1].size, app.size());
        EXPECT_EQ(r[1].flag, 1);
        EXPECT_EQ(r[2].kind, 4);
        EXPECT_EQ(r[3].crc, kn::Crc16Xmodem(modem.data(), modem.size()));
        EXPECT_EQ(r[3].size, modem.size());
        EXPECT_EQ(r[3].flag, 1);
        // The configured key decides the expected limit, just as in the dialog tests: 997 bytes
        // when encrypted, 1000 when plain.
        EXPECT_EQ(sim.MaxChunk(), uc.key[0] ? 997u : 1000u);
        break;
      case Job::Refused:
      case Job::Silent:
      case Job::LinkLost:
        // The single record is the start; the upload must stop without sending an end after it.
        EXPECT_EQ(r.size(), 1u) << "no end was sent";
        break;
      case Job::Can:
        EXPECT_EQ(sim.Can(), can);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].size, can.size());
        EXPECT_EQ(r[0].kind, 1);
        EXPECT_EQ(r[1].crc, kn::Crc16Xmodem(can.data(), can.size()));
        EXPECT_EQ(sim.MaxChunk(), 128u);
        break;
    }
  }
  static int Port() { return FreeLoopbackPort(); }
  void Tcp(const std::string& name, kn_sim::UnitConfig uc, kn_sim::FirmwareConfig fc, Job job) {
    // Picked once, because the program's settings and the simulated unit must use the same port.
    const int port = Port();
    Run(name, kn::LinkTcpServer, port, uc, fc, job,
        [port](kn_sim::SimUnit* u) { return kn_sim::SimLink::Tcp(u, port); });
  }
};

// Clears the key that a default UnitConfig carries, so that the unit talks unencrypted.
kn_sim::UnitConfig Plain() {
  kn_sim::UnitConfig uc;
  std::memset(uc.key, 0, sizeof uc.key);
  return uc;
}

TEST_F(FirmwareEndToEnd, BothPartsOnTcpPlainAndEncrypted) {
  Tcp("plain", Plain(), {}, Job::BothParts);
  Tcp("encrypted", kn_sim::UnitConfig(), {}, Job::BothParts);
}

TEST_F(FirmwareEndToEnd, RefusalAndSilenceMidData) {
  kn_sim::FirmwareConfig refuse;
  // The refusal comes during the data, after the start has been accepted, so the start record is
  // still expected.
  refuse.refuseData = 2;
  Tcp("refused", kn_sim::UnitConfig(), refuse, Job::Refused);
  // A network unit that goes quiet keeps its session: its silence is a time-out.
  kn_sim::FirmwareConfig silent;
  silent.ignoreData = 3;
  Tcp("silent", kn_sim::UnitConfig(), silent, Job::Silent);
}

TEST_F(FirmwareEndToEnd, CanFileOnTcp) { Tcp("can", kn_sim::UnitConfig(), {}, Job::Can); }

TEST_F(FirmwareEndToEnd, OnSerialPty) {
  const char* dir = std::getenv("KN_SERIAL_DIR");
  // Without the harness there is no pty to open, so the test is skipped rather than failed.
  if (!dir) GTEST_SKIP() << "needs the serial harness";
  kn_sim::UnitConfig uc;
  uc.serial = true;
  // The device list shows the id in decimal, so Run waits for a row reading 12648430.
  uc.deviceId = 0x00C0FFEE;
  const std::string path = kn_test::WinPath(std::string(dir) + "/unit36");
  auto connect = [path](kn_sim::SimUnit* u) { return kn_sim::SimLink::Serial(u, path); };
  Run("uart", kn::LinkUart, 0, uc, {}, Job::BothParts, connect);
  Run("uart-can", kn::LinkUart, 0, uc, {}, Job::Can, connect);
  kn_sim::FirmwareConfig silent;
  // The third data frame gets no answer, which holds the upload still while the line is dropped.
  // This run comes after the two that need the line to stay up.
  silent.ignoreData = 3;
  // The unit is unplugged while an answer is owed.
  Run("uart-lost", kn::LinkUart, 0, uc, silent, Job::LinkLost, connect,
      [dir] { WriteText(kn_test::Widen(kn_test::WinPath(std::string(dir) + "/ctl/drop-36")), ""); });
}

}  // namespace
