// Whole self-test runs: the program from a scratch folder with the real plug-ins (bench,
// protocol, uartlink, cipher; bl as each case needs), its start dialog, the self-test
// settings and main window, and a simulated unit on a socat pty answering every test
// command (the serial harness gives this test its own Wine prefix and COM port).
#include <gtest/gtest.h>
#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bl/portable/sim_radio.h"
#include "console/bench/bench_request.h"
#include "console/bench/bench_rules.h"
#include "console/bench/win/bench_settings_dlg.h"
#include "console/bench/win/bench_testing_dlg.h"
#include "console/config/config_file.h"
#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/main/win/main_dlg.h"
#include "framework/strings.h"
#include "framework/test_driver/test_driver.h"
#include "plugins/bl/bluelink.h"
#include "plugins/bl/win/bl_win.h"
#include "support/console_e2e.h"
#include "support/dialog_test.h"
#include "support/paths.h"
#include "tests/sim/sim_bench.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/win/sim_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;

constexpr int kPort = 37;
constexpr uint64_t kUnitAddress = 0x0000665544332211ull;  // the identity's address bytes 11 .. 66

enum class Radio { None, RealLibrary, Authenticates, Refuses };

struct Case {
  std::string name;
  std::string items;  // the project's lines of bench.ini
  int failIgnore = 1, finishAction = 0;
  Radio radio = Radio::None;
  kn_sim::BenchConfig unit;
  bool otherModelFile = false;
  std::vector<std::pair<UINT, int>> questions;  // message and answer, in order
  int dropOnSub = -1;                           // the link is pulled once this test arrived
};

struct Row {
  std::wstring result, reason;
};

std::string Dir() {
  const char* d = std::getenv("KN_SERIAL_DIR");
  return d ? d : "";
}

void Write(const std::wstring& path, const std::string& bytes) {
  std::ofstream(std::string(path.begin(), path.end()), std::ios::binary)
      .write(bytes.data(), std::streamsize(bytes.size()));
}

// A .cfg as saved after a read: parameters 0-7 (the passwords 0 and 3 hold the unit's
// placeholder) and parameter 82's text.
std::string ConfigFileBytes(int32_t model, int32_t variant) {
  std::vector<uint8_t> image(kn::kConfigFileImageSize, 0), bytes(kn::kConfigFileSize);
  image[0] = 0xFF;
  image[82 / 8] |= 1u << (82 % 8);
  for (int at : {160, 184}) std::memset(image.data() + at, 0x01, 4);
  std::memcpy(image.data() + kn::kBenchAliasAt, "from the file", 13);
  kn::BuildConfigFile(image.data(), model, variant, bytes.data());
  return std::string(bytes.begin(), bytes.end());
}

class BenchEndToEnd : public kn_test::DialogTest {
 protected:
  void SetUp() override {
    if (Dir().empty()) GTEST_SKIP() << "needs the serial harness";
    kn::InstallWindowNotifications();
    kn::InstallMainWindow();
    kn::Features().benchSettings = kn::RunBenchSettings;
    kn::Features().benchRunner = kn::RunBenchTesting;
  }
  void TearDown() override {
    kn::Features() = kn::FeatureRunners();
    kn::BluelinkUseApi(nullptr);
  }

  // One run of the program; returns the runner's rows (result and reason) and its verdict.
  void Run(const Case& c, std::vector<Row>* rows, std::wstring* verdict) {
    std::wstring folder = kn_test::ConsoleFolder("console_bench/e2e-" + c.name,
                                                 "[FUNCTION]\r\nOffline=1\r\nUartBench=1\r\n", kn::LinkUartBench, 0);
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(CopyFileW(kn_test::StageFile("bench.dll").c_str(), (folder + L"bench.dll").c_str(), FALSE));
    if (c.radio == Radio::RealLibrary) {
      ASSERT_TRUE(CopyFileW(kn_test::StageFile("bl.dll").c_str(), (folder + L"bl.dll").c_str(), FALSE));
    }
    const std::wstring cfg = folder + L"unit.cfg";
    Write(cfg, ConfigFileBytes(c.otherModelFile ? 2 : 1, 1));
    Write(folder + L"bench.ini",
          "[BENCH_INFO]\r\nPrjTotal=1\r\nPrjUsed=0\r\nFailIgnore=" + std::to_string(c.failIgnore) +
              "\r\nFinishAction=" + std::to_string(c.finishAction) + "\r\n[BENCH_PRJ_1]\r\nProject=1\r\nModel=1\r\n" +
              "CfgPath=" + std::string(cfg.begin(), cfg.end()) + "\r\n" + c.items);

    kn_sim::UnitConfig uc;
    uc.serial = true;
    uc.deviceType = 1;
    uc.deviceId = 0x00BE7C11;
    kn_sim::SimUnit unit(uc);
    store = std::make_unique<kn_sim::SimConfig>(uc);
    sim = std::make_unique<kn_sim::SimBench>(c.unit, store.get());
    unit.SetExtension(sim.get());
    radio.radios = {{21}};
    radio.devices = {{kUnitAddress, u"VEK542"}};
    radio.devices[0].authResult = c.radio == Radio::Refuses ? 5 : 0;
    const Radio wanted = c.radio;

    std::unique_ptr<kn_sim::SimLink> link;
    bool runnerEnded = false;
    DialogDriver driver;
    driver.Expect(IDD_LOGIN, [](DialogProbe& d) { d.Click(IDOK); });
    driver.Expect(IDD_BENCH_SETTINGS, [](DialogProbe& d) {
      EXPECT_EQ(d.Text(IDC_BENCH_PROJECT).empty(), false);
      d.Click(IDC_BENCH_SAVE);
    });
    driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
      link = kn_sim::SimLink::Serial(&unit, kn_test::WinPath(Dir() + "/unit" + std::to_string(kPort)));
      ASSERT_TRUE(link);
      EXPECT_TRUE(kn_test::PumpUntil(
          d, [&] { return runnerEnded; }, 90000))
          << "the runner came and went";
      link->Stop();
      d.Command(IDCANCEL);
    });
    driver.Expect(IDD_BENCH_TESTING, [&](DialogProbe& d) {
      for (UINT id : {IDS_BENCH_PASS, IDS_BENCH_FAIL, IDS_BENCH_TESTING, IDS_BENCH_VERSION_REFUSED, IDS_BENCH_STATUS_2,
                      IDS_TIMED_OUT, IDS_FILE_OTHER_MODEL, IDS_NO_BT_RADIO})
        texts[id] = fw::LoadResString(id);
      if (c.dropOnSub >= 0) {
        EXPECT_TRUE(kn_test::PumpUntil(d, [&] {
          std::vector<uint8_t> s = sim->SubCodes();
          return std::find(s.begin(), s.end(), uint8_t(c.dropOnSub)) != s.end();
        }));
      } else {
        EXPECT_TRUE(kn_test::PumpUntil(
            d, [&] { return !d.Text(IDC_BENCH_VERDICT).empty(); }, 60000));
      }
      for (int i = 0, n = d.Rows(IDC_BENCH_LIST); i < n; ++i)
        rows->push_back({d.Cell(IDC_BENCH_LIST, i, 1), d.Cell(IDC_BENCH_LIST, i, 2)});
      *verdict = d.Text(IDC_BENCH_VERDICT);
      if (c.dropOnSub >= 0) {
        Write(kn_test::Widen(kn_test::WinPath(Dir() + "/ctl/drop-" + std::to_string(kPort))), "");
        EXPECT_TRUE(kn_test::PumpUntil(d, [&] { return d.Closed(); })) << "the link's loss closes the runner";
      } else {
        SendMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
        d.Pump();
      }
      runnerEnded = true;
    });
    for (const auto& q : c.questions) driver.ExpectMessage(q.first, q.second);

    // The program's start-up, then the Bluetooth plug-in's shell over the simulated radio in
    // place of a library, as the case asks.
    class Steps : public kn_test::ConsoleSteps {
     public:
      Steps(std::wstring folder, Radio radio, kn_test::SimStack* stack)
          : ConsoleSteps(std::move(folder)), radio_(radio), stack_(stack) {}
      int StartUp() override {
        const int r = ConsoleSteps::StartUp();
        if (r != 0) return r;
        kn::RouteBenchResults();
        if (radio_ == Radio::Authenticates || radio_ == Radio::Refuses) {
          kn::BluelinkUseApi(stack_);
          kn::PluginModule& m = kn::g_plugins.plugins[kn::PluginBluetooth];
          m.accepted = true;
          m.slots[kn::BluelinkAuthenticateSlot] = reinterpret_cast<PluginSlot>(&BluelinkAuthenticate);
        }
        return 0;
      }

     private:
      Radio radio_;
      kn_test::SimStack* stack_;
    } steps(folder, wanted, &radio);
    kn::RunProgram(steps);
    kn::g_plugins.plugins[kn::PluginBluetooth] = {};
    EXPECT_EQ(driver.Pending(), 0u);
  }

  // The language library's texts, taken while the program ran.
  std::wstring S(UINT id) { return texts[id]; }

  std::unique_ptr<kn_sim::SimConfig> store;
  std::unique_ptr<kn_sim::SimBench> sim;
  kn_test::SimStack radio;
  std::map<UINT, std::wstring> texts;
};

const char kEveryItem[] =
    "Version=VEK542 V4.20\r\nCft=1\r\nCfgAlias=AAAAAAAAAABBBBBBBBBBCCCCCCCCCC\r\nSim=1\r\nGps=2\r\nGsr=1\r\nBl=1\r\n"
    "Led=1\r\nIo=1\r\n433=1\r\nRs232=1\r\nGPRS=1\r\nTemperature=1\r\nVoltage=1\r\n";

TEST_F(BenchEndToEnd, EveryStepPasses) {
  Case c;
  c.name = "pass";
  c.items = kEveryItem;
  c.finishAction = 2;
  c.radio = Radio::Authenticates;
  c.questions = {{IDS_BENCH_ASK_LED, IDYES}};
  std::vector<Row> rows;
  std::wstring verdict;
  Run(c, &rows, &verdict);
  ASSERT_EQ(rows.size(), 16u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].result, S(IDS_BENCH_PASS)) << i;
  EXPECT_EQ(rows[12].reason, L"PDP Activated, CSQ: 17");
  EXPECT_EQ(rows[13].reason, L"25");
  EXPECT_EQ(rows[14].reason, L"4120mv");
  EXPECT_EQ(verdict, S(IDS_BENCH_PASS));
  // Identify, GPS, GSR, LED on and off, I/O, 433, RS-232, GPRS, temperature, voltage, finish.
  const std::vector<uint8_t> subs = {0x20, 0x24, 0x21, 0x25, 0x25, 0x22, 0x26, 0x23, 0x27, 0x28, 0x29, 0x80};
  EXPECT_EQ(sim->SubCodes(), subs);
  EXPECT_EQ(sim->LedStates(), (std::vector<uint8_t>{3, 0}));
  EXPECT_EQ(sim->Finish(), (std::vector<uint8_t>{1, 2}));
  EXPECT_TRUE(sim->AnyEncrypted()) << "the unit's key was set";
  // The file's image went out with the alias of 30 characters as parameter 82's text, and
  // without the password parameters.
  ASSERT_EQ(store->Writes(), 1u);
  const std::vector<uint8_t> image = store->Store();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + kn::kBenchAliasAt)),
            "AAAAAAAAAABBBBBBBBBBCCCCCCCCCC");
  const std::vector<int> ids = store->LastWriteIds();
  for (int id : ids) EXPECT_TRUE(id != 1 && id != 3) << "a password went out: " << id;
  EXPECT_NE(std::find(ids.begin(), ids.end(), 2), ids.end()) << "the PINs go out";
  EXPECT_NE(std::find(ids.begin(), ids.end(), 86), ids.end()) << "the alias goes out";
}

TEST_F(BenchEndToEnd, FailuresAreShownAndTheUnitIsToldItFailed) {
  Case c;
  c.name = "fail";
  // The unit reports another version (refused by the operator), a 31-character alias, a
  // radio that cannot authenticate the unit, a refused I/O test and no answer to the GPRS
  // test; the run goes on after each failure.
  c.items =
      "Version=VEK542 V4.19\r\nCfgAlias=AAAAAAAAAABBBBBBBBBBCCCCCCCCCCD\r\nBl=1\r\nIo=1\r\nGPRS=1\r\nVoltage=1\r\n";
  c.finishAction = 1;
  c.radio = Radio::Refuses;
  c.unit.keyless = true;
  c.unit.refuseSub = 0x22;
  c.unit.silentSub = 0x27;
  c.questions = {{IDS_BENCH_ASK_VERSION, IDNO}};
  std::vector<Row> rows;
  std::wstring verdict;
  Run(c, &rows, &verdict);
  const std::wstring pass = S(IDS_BENCH_PASS), fail = S(IDS_BENCH_FAIL);
  const struct {
    std::wstring result, reason;
  } want[] = {
      {pass, L""},                           // identify
      {fail, S(IDS_BENCH_VERSION_REFUSED)},  // version
      {pass, L""},                           // configuration file
      {fail, L""},                           // Bluetooth: authentication failed, no reason text
      {fail, S(IDS_BENCH_STATUS_2)},         // I/O refused
      {fail, S(IDS_TIMED_OUT)},              // GPRS silent
      {pass, L"4120mv"},                     // voltage
      {pass, L""},                           // finish
  };
  ASSERT_EQ(rows.size(), std::size(want));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].result, want[i].result) << i;
    EXPECT_EQ(rows[i].reason, want[i].reason) << i;
  }
  EXPECT_EQ(verdict, fail);
  EXPECT_EQ(sim->Finish(), (std::vector<uint8_t>{0, 1}));
  EXPECT_FALSE(sim->AnyEncrypted()) << "a unit without a key is spoken to in plain frames";
  ASSERT_EQ(store->Writes(), 1u);
  const std::vector<uint8_t> image = store->Store();
  EXPECT_EQ(image[kn::kBenchAliasAt], 0) << "an alias of 31 characters leaves the text empty";
}

TEST_F(BenchEndToEnd, AnotherModelsFileAndNoRadio) {
  Case c;
  c.name = "other-model";
  c.items = "Cft=1\r\nBl=1\r\n";
  c.otherModelFile = true;
  c.radio = Radio::RealLibrary;  // Wine has no Bluetooth radio
  std::vector<Row> rows;
  std::wstring verdict;
  Run(c, &rows, &verdict);
  // Identify, Cft, CfgPath, Bl, finish.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1].result, S(IDS_BENCH_PASS));
  EXPECT_EQ(rows[2].result, S(IDS_BENCH_FAIL));
  EXPECT_EQ(rows[2].reason, S(IDS_FILE_OTHER_MODEL));
  EXPECT_EQ(rows[3].reason, S(IDS_NO_BT_RADIO));
  EXPECT_EQ(verdict, S(IDS_BENCH_FAIL));
  EXPECT_EQ(store->Writes(), 0u) << "nothing is written from another model's file";
}

// Last of the runs on the pty: the pulled port stays away.
TEST_F(BenchEndToEnd, LinkLostMidRunWithoutBluetoothPlugIn) {
  Case c;
  c.name = "lost";
  c.items = "Bl=1\r\nIo=1\r\nRs232=1\r\n";
  c.unit.silentSub = 0x22;
  c.dropOnSub = 0x22;
  std::vector<Row> rows;
  std::wstring verdict;
  Run(c, &rows, &verdict);
  // Identify, CfgPath, Bl, Io, Rs232, finish.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[2].reason, S(IDS_NO_BT_RADIO)) << "no Bluetooth plug-in";
  EXPECT_EQ(rows[3].result, S(IDS_BENCH_TESTING));
  const std::vector<uint8_t> subs = sim->SubCodes();
  EXPECT_EQ(subs, (std::vector<uint8_t>{0x20, 0x22})) << "nothing after the unit left, the finish neither";
}

}  // namespace
