// CGpsFieldTest and CKmlGft under Wine, with the English language library and the nmea
// plug-in loaded by the plug-in host from a scratch program folder: live chunks as the
// sessions post them, pause, replay from log files, the menu's states, the KML export.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/fieldtest/win/field_test_dlg.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/sessions/sessions.h"
#include "console/waypoints/win/feature_files.h"
#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "plugins/protocol/commands.h"
#include "support/dialog_test.h"
#include "support/paths.h"
#include "support/probe_ext.h"
#include "support/program_folder.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;
using namespace kn_test;

namespace {

// One request to build a protocol command, as captured by RecordBuild. The vector is cleared in
// SetUp, so a test sees its own commands alone.
struct Built {
  int command;
  uint8_t option;
};
std::vector<Built> g_built;
// Takes the place of the protocol's frame builder and notes the command with the first byte of its
// argument, or 0 without one. It returns no frame.
FrameDescriptor* KN_CDECL RecordBuild(ProtocolContext*, int command, const void* arg) {
  g_built.push_back({command, arg ? *static_cast<const uint8_t*>(arg) : uint8_t(0)});
  return nullptr;
}

std::string Sentence(const std::string& body) {
  uint8_t sum = 0;
  for (char c : body) sum ^= uint8_t(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}
// A full fix at 10:00 and the given second, at 22.5 degrees south and 43.2 west. Satellite 5 is
// used and has a strength of 63, above the screen's cap; satellite 9 is in view but not listed as
// used.
std::string Fixed(int second) {
  char b[96];
  std::snprintf(b, sizeof b, "GPGGA,1000%02d,2230.000,S,04312.000,W,1,07,1.1,12.0,M,,M,,", second);
  return Sentence(b) + Sentence("GPGSV,1,1,02,05,40,083,63,09,10,100,20") +
         Sentence("GPGSA,A,3,05,,,,,,,,,,,,2.0,1.1,1.7");
}
// Quality 0 with empty position fields; unlike Fixed it has no satellite sentences.
std::string NotFixed(int second) {
  char b[96];
  std::snprintf(b, sizeof b, "GPGGA,1000%02d,,,,,0,00,,,M,,M,,", second);
  return Sentence(b);
}
std::string Record(const std::string& body) {
  uint8_t n[4];
  kn::Put32(n, uint32_t(body.size()));
  return std::string(reinterpret_cast<char*>(n), 4) + body;
}
// Binary mode keeps the CR LF pairs, so the result can be compared byte for byte with what was
// logged.
std::string Slurp(const std::wstring& path) {
  std::ifstream f(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void WriteFile(const std::wstring& path, const std::string& bytes) {
  std::ofstream f(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  f << bytes;
}

// Runs the dialog against one session in a private session list, with command building replaced by
// RecordBuild. The program folder and the loaded libraries are shared by the whole suite, while
// the console state, the session and the lists are made anew for each test.
class FieldTestDialog : public DialogTest {
 protected:
  static void SetUpTestSuite() {
    // Static, so the folder is emptied and filled once per process; the libraries loaded from it
    // stay in use for later tests.
    static const std::wstring programFolder = [] {
      std::wstring f = FreshFolder("console_fieldtest/program");
      CopyFileW(StageFile("LangEng.dll").c_str(), (f + L"LangEng.dll").c_str(), FALSE);
      CopyFileW(StageFile("nmea.dll").c_str(), (f + L"nmea.dll").c_str(), FALSE);
      return f;
    }();
    folder = programFolder;
  }
  void SetUp() override {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    // Clearing comes first because it would wipe the fields set below, and the folder has to be in
    // place before the plug-ins and the language library are loaded from it.
    kn::ClearConsoleState(g_console);
    lstrcpynW(g_console.ProgramFolder, folder.c_str(), 260);
    g_console.LanguagePresent[0] = 1;
    g_console.Group = 1;
    // The loading runs once, on the first SetUp; later tests see the same result code.
    static const int loaded = [] {
      kn::LoadPlugins();
      return kn::LoadLanguageLibrary();
    }();
    ASSERT_EQ(loaded, 0);
    ASSERT_TRUE(kn::g_plugins.plugins[kn::PluginNmea].accepted);
    kn::InstallWindowNotifications();
    s = new kn::DeviceSession();
    kn::ListInit(&s->sendQueue);
    kn::ListInit(&s->positions);
    s->protocolContext = reinterpret_cast<ProtocolContext*>(&g_built);
    kn::ListInit(&list);
    // The list stores session pointers and not sessions, so the element size is that of a pointer
    // and the address of s is what gets appended.
    list.elementSize = int32_t(sizeof(kn::DeviceSession*));
    kn::SessionServices sv;
    sv.sessionList = &list;
    sv.protocol.build = &RecordBuild;
    kn::InstallSessionServices(sv);
    kn::ListAppend(&list, &s);
    g_console.CurrentSession = s;
    g_built.clear();
    dir = folder + L"logs\\";
    CreateDirectoryW(dir.c_str(), nullptr);
  }
  void TearDown() override {
    // The global references to the session and its list are dropped before either is freed, so
    // nothing global is left pointing at them.
    g_console.CurrentSession = nullptr;
    kn::InstallSessionServices(kn::SessionServices());
    if (!s) return;  // SetUp stopped early
    kn::ListFree(&list);
    kn::ListFree(&s->positions);
    kn::ListFree(&s->sendQueue);
    delete s;
  }
  // Delivers bytes in the form the sessions post them: a four-byte length followed by the data, in
  // one notification.
  static void Chunk(DialogProbe& d, const std::string& bytes) {
    std::vector<uint8_t> note(4 + bytes.size());
    kn::Put32(note.data(), uint32_t(bytes.size()));
    std::memcpy(note.data() + 4, bytes.data(), bytes.size());
    d.Notify(kn::NotifyNmeaData, note.data(), note.size());
  }
  static CGpsFieldTest& Dlg(DialogProbe& d) { return static_cast<CGpsFieldTest&>(d.Dialog()); }

  static std::wstring folder;
  std::wstring dir;
  kn::LockedList list{};
  kn::DeviceSession* s = nullptr;
};
std::wstring FieldTestDialog::folder;

TEST_F(FieldTestDialog, TemplatesMenuAndFeature) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(AfxGetResourceHandle(), IDD_KML_GFT,
                                               {IDC_GFT_PATH, IDC_GFT_COLOUR, IDC_GFT_BROWSE, IDOK, IDCANCEL}));
  HMENU menu = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDM_FIELD_TEST_MENU));
  ASSERT_NE(menu, nullptr);
  // The loop relies on the menu's command numbers being consecutive from open to replay.
  // GetMenuState returns -1 for a command the menu does not contain.
  for (UINT c = ID_GFT_OPEN; c <= ID_GFT_REPLAY; ++c) EXPECT_NE(GetMenuState(menu, c, MF_BYCOMMAND), UINT(-1)) << c;
  DestroyMenu(menu);
  // The runner table is global, so it is saved and put back for the tests that follow.
  kn::FeatureRunners saved = kn::Features();
  kn::InstallGpsFieldTest();
  EXPECT_EQ(kn::Features().gpsFieldTest, &kn::RunGpsFieldTest);
  kn::Features() = saved;
}

TEST_F(FieldTestDialog, LiveChunksAreLoggedParsedPausedAndStopped) {
  // Makes the console count as connected; without it the live commands would be grey.
  g_console.CurFunc = kn::LinkUart;
  const std::string first = Fixed(1);
  DialogDriver driver;
  std::wstring logPath;
  driver.Expect(IDD_FIELD_TEST, [&](DialogProbe& d) {
    RECT w;
    GetWindowRect(d.Hwnd(), &w);
    EXPECT_EQ(w.right - w.left, 1156);
    EXPECT_EQ(w.bottom - w.top, 732);
    EXPECT_EQ(d.Title(), L"GPS Field Test");
    EXPECT_TRUE(MenuEnabled(d, ID_GFT_LIVE));
    EXPECT_FALSE(MenuEnabled(d, ID_GFT_REPLAY));
    EXPECT_FALSE(MenuEnabled(d, ID_GFT_STOP));
    // A grey command is refused even when sent.
    SendMessageW(d.Hwnd(), WM_COMMAND, ID_GFT_STOP, 0);
    EXPECT_TRUE(g_built.empty());
    // The start goes out as option 1 and the stop further down as option 2 of the same command.
    d.Command(ID_GFT_LIVE_ALT);
    ASSERT_EQ(g_built.size(), 1u);
    EXPECT_EQ(g_built[0].command, CmdGpsFieldTest);
    EXPECT_EQ(g_built[0].option, 1);
    logPath = Dlg(d).LogPath();
    EXPECT_EQ(logPath.rfind(folder + L"Gft\\NMEA_", 0), 0u);
    EXPECT_EQ(d.Title(), L"GPS Field Test - " + logPath);
    EXPECT_FALSE(MenuEnabled(d, ID_GFT_OPEN));
    SendMessageW(d.Hwnd(), WM_COMMAND, ID_GFT_OPEN, 0);  // grey while running: no prompt
    // A sentence cut across two chunks.
    Chunk(d, first.substr(0, 30));
    EXPECT_EQ(Dlg(d).Fix().bytes[kn::FixFlag], 0);
    Chunk(d, first.substr(30));
    EXPECT_EQ(Dlg(d).Fix().bytes[kn::FixFlag], 1);
    EXPECT_NEAR(Dlg(d).Fix().F64(kn::FixLatitude), -22.5, 1e-9);
    // One pixel of the off-screen picture: the fixed status is yellow, the first bar blue.
    EXPECT_EQ(Dlg(d).PixelAt(230, 458), RGB(255, 255, 0));
    EXPECT_EQ(Dlg(d).PixelAt(170, 100), RGB(0, 0, 255));
    EXPECT_EQ(Dlg(d).Fix().I32(kn::NmeaFix::Sat(0, kn::SatSnr)), 50);  // 63 capped
    // Paused: logged, not shown; resumed: the next chunk shows.
    d.Command(ID_GFT_PAUSE);
    EXPECT_EQ(Dlg(d).State(), kn::GftLivePaused);
    // Pausing stops the display and not the recording: the old fix stays on screen, yet this chunk
    // is expected in the log at the end.
    Chunk(d, NotFixed(2));
    EXPECT_EQ(Dlg(d).Fix().bytes[kn::FixFlag], 1);
    d.Command(ID_GFT_PAUSE);
    Chunk(d, NotFixed(3));
    EXPECT_EQ(Dlg(d).Fix().bytes[kn::FixFlag], 0);
    d.Command(ID_GFT_STOP);
    EXPECT_EQ(g_built.back().option, 2);
    EXPECT_EQ(Dlg(d).State(), kn::GftIdle);
    // Stopping leaves the new log as the current path, so it can be replayed at once.
    EXPECT_TRUE(MenuEnabled(d, ID_GFT_REPLAY));
    d.Command(IDCANCEL);
  });
  kn::RunGpsFieldTest();
  EXPECT_EQ(driver.Pending(), 0u);
  // Records follow the chunks as they arrived and not the sentences, so the cut sentence fills two
  // records and the paused chunk is among the four.
  EXPECT_EQ(Slurp(logPath),
            Record(first.substr(0, 30)) + Record(first.substr(30)) + Record(NotFixed(2)) + Record(NotFixed(3)));
}

TEST_F(FieldTestDialog, ReplayShowsOneRecordPerTickAndNeverWritesTheChosenLog) {
  const std::wstring log = dir + L"replay.txt";
  const std::string bytes = Record(Fixed(1)) + Record(NotFixed(2)) + Record(Fixed(3)) + Record(std::string(9000, 'x'));
  WriteFile(log, bytes);
  const std::wstring plain = dir + L"plain.txt";
  WriteFile(plain, Record(NotFixed(5)));
  DialogDriver driver;
  driver.Expect(IDD_FIELD_TEST, [&](DialogProbe& d) {
    EXPECT_FALSE(MenuEnabled(d, ID_GFT_LIVE));  // offline
    // The file prompt runs inside the command, so its answer has to be queued before the command
    // is sent.
    driver.ExpectFile(fw::FileKind::Open, log);
    d.Command(ID_GFT_OPEN);
    EXPECT_EQ(d.Title(), L"GPS Field Test - " + log);
    // The first record shows at once, without a timer tick; the ticks that follow take one record
    // each.
    d.Command(ID_GFT_REPLAY);
    EXPECT_EQ(Dlg(d).State(), kn::GftReplay);
    EXPECT_EQ(Dlg(d).Fix().bytes[kn::FixFlag], 1);
    // Chunks from a unit now go nowhere near the replayed file.
    Chunk(d, NotFixed(9));
    EXPECT_EQ(Dlg(d).Fix().bytes[kn::FixFlag], 1);
    d.Command(ID_GFT_PAUSE);
    // A tick during the pause still uses up record 2, which is why the next shown record is second
    // 3.
    d.Timer(4);  // consumed unseen
    EXPECT_EQ(Dlg(d).Fix().bytes[kn::FixFlag], 1);
    d.Command(ID_GFT_PAUSE);
    d.Timer(4);
    EXPECT_EQ(Dlg(d).Fix().I32(kn::FixSecond), 3);
    d.Timer(4);  // a record longer than 8192 bytes ends the replay
    EXPECT_EQ(Dlg(d).State(), kn::GftIdle);
    // The next run starts from a cleared record: no old fix shows.
    driver.ExpectFile(fw::FileKind::Open, plain);
    d.Command(ID_GFT_OPEN);
    d.Command(ID_GFT_REPLAY);
    // The first record of this log has no fix and no position, so a leftover from the previous
    // replay would show up here as a set flag or a latitude of -22.5.
    EXPECT_EQ(Dlg(d).Fix().bytes[kn::FixFlag], 0);
    EXPECT_EQ(Dlg(d).Fix().F64(kn::FixLatitude), 0.0);
    // The log has a single record, so this tick meets the end of the file and the run returns to
    // idle.
    d.Timer(4);
    EXPECT_EQ(Dlg(d).State(), kn::GftIdle);
    // A log that cannot be opened stays in replay until stopped.
    driver.ExpectFile(fw::FileKind::Open, dir + L"missing.txt");
    d.Command(ID_GFT_OPEN);
    d.Command(ID_GFT_REPLAY);
    EXPECT_EQ(Dlg(d).State(), kn::GftReplay);
    d.Command(IDCANCEL);  // closing stops it
  });
  kn::RunGpsFieldTest();
  EXPECT_EQ(Slurp(log), bytes);
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(FieldTestDialog, KmlOfALogAndOfOneWithoutFix) {
  const std::wstring log = dir + L"track.txt";
  // The leading record without a fix makes no point, so three records give a point count of 2.
  WriteFile(log, Record(NotFixed(0)) + Record(Fixed(1)) + Record(Fixed(2)));
  const std::wstring none = dir + L"none.txt";
  WriteFile(none, Record(NotFixed(0)));
  DialogDriver driver;
  driver.Expect(IDD_FIELD_TEST, [&](DialogProbe& d) {
    driver.ExpectFile(fw::FileKind::Open, log);
    d.Command(ID_GFT_OPEN);
    // The export dialog is modal inside the command below, so its handler is registered first.
    driver.Expect(IDD_KML_GFT, [&](DialogProbe& k) {
      EXPECT_EQ(static_cast<CKmlGft&>(k.Dialog()).PointCount(), 2u);
      EXPECT_EQ(k.Text(IDC_GFT_PATH), dir + L"track.kml");
      // Typed without an extension, so the export has to add one; the result is read from out.kml
      // further down.
      k.SetTextDirectly(IDC_GFT_PATH, dir + L"out");
      k.Command(IDOK);
      EXPECT_TRUE(k.Closed());
    });
    d.Command(ID_GFT_KML);
    driver.ExpectFile(fw::FileKind::Open, none);
    d.Command(ID_GFT_OPEN);
    // Without a single fixed record the export dialog does not open and this message appears
    // instead.
    driver.ExpectMessage(IDS_NO_FIX);
    d.Command(ID_GFT_KML);
    d.Command(IDCANCEL);
  });
  kn::RunGpsFieldTest();
  EXPECT_EQ(driver.Pending(), 0u);
  const std::string kml = Slurp(dir + L"out.kml");
  // The first placemark is named after its fix time. Coordinates are longitude first, as KML
  // requires: 43 degrees 12 minutes west is -43.2.
  EXPECT_NE(kml.find("<name>10:00:01</name>"), std::string::npos);
  EXPECT_NE(kml.find("-43.200000,-22.500000"), std::string::npos);
  EXPECT_NE(kml.find("<color>FF0000ff</color>"), std::string::npos);
}

TEST_F(FieldTestDialog, LinkGoneClosesWithItsMessage) {
  g_console.CurFunc = kn::LinkUart;
  DialogDriver driver;
  driver.Expect(IDD_FIELD_TEST, [&](DialogProbe& d) {
    d.Command(ID_GFT_LIVE);
    // Queued before the notification, because the dialog shows the message while handling it.
    driver.ExpectMessage(IDS_LINK_GONE);
    d.Notify(kn::NotifyLinkGone);
    EXPECT_TRUE(d.Closed());
  });
  kn::RunGpsFieldTest();
  EXPECT_EQ(driver.Pending(), 0u);
  // The two commands are the start and the stop: losing the link during a live run still sends
  // option 2 before the dialog is gone.
  ASSERT_EQ(g_built.size(), 2u);  // closing stopped the running test
  EXPECT_EQ(g_built[1].option, 2);
}

}  // namespace
