// A simulated unit against the console's sessions with the real plug-ins, loaded by the
// console's own start-up from a program folder: it connects, the session reads its identity,
// sets the key, reads the configuration over encrypted frames, and the unit's live reports are
// acknowledged at once and appended to the live log. The test thread plays the main window:
// it receives the posted notifications and queues what the main window queues.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/startup.h"
#include "console/sessions/position_log.h"
#include "console/sessions/position_log_file.h"
#include "console/sessions/sessions.h"
#include "console/sessions/win/sessions_win.h"
#include "framework/notify.h"
#include "framework/wnd.h"
#include "support/paths.h"
#include "support/free_port.h"
#include "tests/sim/sim_unit.h"
#include "tests/sim/win/sim_link.h"

using kn_test::Widen;
using kn_test::WinPath;

#include "e2e_support.h"

using namespace kn_e2e;

namespace {

class EndToEnd : public ::testing::Test {
 protected:
  void Start(const std::string& name, int curFunc, int port) {
    folder = MakeProgramFolder(name, curFunc, port);
    ASSERT_FALSE(folder.empty());
    kn::InstallWindowNotifications();
    ASSERT_EQ(kn::StartUpIn(folder), 0);
    kn::InstallConsoleSessions();
    ASSERT_EQ(kn::g_console.CurFunc, curFunc);
    ASSERT_TRUE(kn::g_plugins.plugins[kn::PluginCipher].accepted);
    ASSERT_TRUE(kn::g_plugins.plugins[kn::PluginProtocol].accepted);
    window = std::make_unique<MainWindow>();
    ASSERT_EQ(kn::OpenTransport(curFunc), 0);
  }
  void TearDown() override {
    kn::CloseTransport(kn::g_console.CurFunc);
    window.reset();
    kn::FreePlugins();
  }

  // Identity, key and configuration, then live reports acknowledged and logged.
  void RunUnit(kn_sim::SimUnit& unit, int reports) {
    ASSERT_TRUE(window->PumpUntil([&] { return window->configReceived; })) << "configuration not read";
    kn::SessionRef s = kn::AcquireSession(window->link);
    ASSERT_TRUE(s);
    EXPECT_EQ(kn::Get32(s->deviceInfo + 4), unit.Config().deviceId);
    EXPECT_EQ(std::memcmp(s->deviceInfo + 220, unit.Config().key, 16), 0);
    EXPECT_EQ(s->imageRead[475], unit.Config().param4);
    EXPECT_EQ(kn::Get16(s->imageRead + 936), unit.Config().param7);
    EXPECT_STREQ(reinterpret_cast<const char*>(s->imageRead + 980), unit.Config().param20.c_str());
    std::vector<kn_sim::Seen> seen = unit.Frames();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, 0x50);
    EXPECT_FALSE(seen[0].encrypted);
    EXPECT_EQ(seen.back().type, 0x29);
    EXPECT_TRUE(seen.back().encrypted) << "the configuration is read over encrypted frames";

    for (int i = 1; i <= reports; ++i) unit.SendLiveReport(uint16_t(i));
    ASSERT_TRUE(window->PumpUntil([&] { return unit.LiveAcked() == size_t(reports); }))
        << unit.LiveAcked() << " of " << reports << " acknowledged";
    ASSERT_TRUE(window->PumpUntil([&] { return window->positions == reports; }));
    EXPECT_EQ(s->positions.count, reports);
    EXPECT_EQ(unit.LiveRefused(), 0u);
    // Answered at once, from inside the transport's callback, not through the queue: no
    // frame but the two requests and the acknowledgements reached the unit.
    size_t acks = 0;
    for (const kn_sim::Seen& f : unit.Frames()) acks += f.type == 0x02;
    EXPECT_EQ(acks, size_t(reports));

    std::string live = kn::LiveLogPath(Narrow(folder), unit.Config().deviceId, kn::g_console.SessionStamp);
    kn::PositionLogMeta meta;
    std::vector<kn::LoadedPosition> got;
    ASSERT_TRUE(kn::ReadPositionLogFile(live, &meta, &got)) << live;
    EXPECT_EQ(got.size(), size_t(reports));
    EXPECT_EQ(meta.deviceId, unit.Config().deviceId);
    EXPECT_EQ(meta.family, 1);
    EXPECT_EQ(kn::Get16(got.back().record.data() + 44), reports);

    // The run log shows the traffic but neither the key nor the configuration in the clear.
    std::string log = ReadAll(kn::g_console.RunLogPath);
    EXPECT_NE(log.find("packet <--"), std::string::npos);
    EXPECT_NE(log.find("packet -->"), std::string::npos);
    EXPECT_EQ(log.find("5a 11 22 33 44 55"), std::string::npos) << "the unit's key";
  }

  std::wstring folder;
  std::unique_ptr<MainWindow> window;
};

int FreePort() { return kn_test::FreeLoopbackPort(); }

}  // namespace

TEST_F(EndToEnd, UnitOverTcpOnLoopback) {
  const int port = FreePort();
  Start("tcp", kn::LinkTcpServer, port);
  kn_sim::SimUnit unit;
  std::unique_ptr<kn_sim::SimLink> link = kn_sim::SimLink::Tcp(&unit, port);
  ASSERT_TRUE(link);
  RunUnit(unit, 20);
  kn::SessionRef s = kn::AcquireSession(window->link);
  ASSERT_TRUE(s);
  EXPECT_EQ(std::u16string(s->peerName), u"127.0.0.1");
  unit.SendPoll(0x2A);
  EXPECT_TRUE(window->PumpUntil([&] { return unit.PollAnswers() == 1; }));
  link->Stop();
}

TEST_F(EndToEnd, UnitOverSerialPty) {
  const char* dir = std::getenv("KN_SERIAL_DIR");
  if (!dir) GTEST_SKIP() << "needs the serial harness";
  Start("uart", kn::LinkUart, 0);
  kn_sim::UnitConfig config;
  config.serial = true;
  config.deviceId = 0x00C0FFEE;
  kn_sim::SimUnit unit(config);
  std::unique_ptr<kn_sim::SimLink> link = kn_sim::SimLink::Serial(&unit, WinPath(std::string(dir) + "/unit31"));
  ASSERT_TRUE(link);
  RunUnit(unit, 10);
  EXPECT_EQ(window->link, 31);
  EXPECT_GE(unit.ProbesAnswered(), 1u);
  link->Stop();
}
