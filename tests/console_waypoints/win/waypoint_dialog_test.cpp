// CWaypoint under Wine with the English language library: buttons, keys, prompts, files,
// the reads and sends it asks for, and the link going away.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstring>

#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/ops/op_rules.h"
#include "console/waypoints/waypoint_rules.h"
#include "console/waypoints/win/feature_files.h"
#include "console_waypoints/portable/waypoint_fixture.h"
#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "support/dialog_test.h"
#include "support/program_folder.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;
using namespace kn_test;

namespace {

// Runs the editor on a session in memory, with a lambda in place of the unit. Each requested
// operation is logged in ops, and readOk and sendOk decide whether it succeeds. A test changes
// these flags between steps to reach the failure paths.
class WaypointDialog : public DialogTest {
 protected:
  void SetUp() override {
    kn::ListInit(&list);  // first: TearDown frees it however SetUp ends
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    // Created once for the whole test program, as the language library is loaded from it only
    // once.
    static const std::wstring programFolder = [] {
      std::wstring f = FreshFolder("console_waypoints/program");
      CopyFileW(StageFile("LangEng.dll").c_str(), (f + L"LangEng.dll").c_str(), FALSE);
      return f;
    }();
    kn::ClearConsoleState(g_console);
    // Clearing the console state has wiped the folder and the language flag, so each test sets
    // them again. Both must be in place before the library is loaded.
    lstrcpynW(g_console.ProgramFolder, programFolder.c_str(), 260);
    g_console.LanguagePresent[0] = 1;
    // Being static, the load happens in the first test only. Later tests check the remembered
    // result.
    static const int loaded = kn::LoadLanguageLibrary();
    ASSERT_EQ(loaded, 0);
    kn::InstallWindowNotifications();
    kn::InstallSessionServices(kn::SessionServices());
    // The session must be listed for the dialog's counted reference.
    list.elementSize = int32_t(sizeof(kn::DeviceSession*));
    kn::SessionServices sv;
    sv.sessionList = &list;
    kn::InstallSessionServices(sv);
    kn::DeviceSession* p = s.s;
    // The list's elements are session pointers, so the call gets the address of a pointer, and the
    // element size has to be set before it.
    kn::ListAppend(&list, &p);
    g_console.CurrentSession = s.s;
    ops.clear();
    // The lambda captures this fixture, which is why TearDown puts empty services in its place. A
    // read fills the session from unit and makes 5 the active group, even when it then reports
    // failure. A send copies nothing and only returns sendOk.
    kn::SetUnitListServices({[this](int op) {
      ops.push_back(op);
      if (op == kn::OpReadWaypoints) {
        Fill(s.s, unit);
        s->waypointHeader2 = 5;
        return readOk;
      }
      return sendOk;
    }});
    dir = FreshScratch("waypoint_dialog");
  }
  void TearDown() override {
    g_console.CurrentSession = nullptr;
    kn::SetUnitListServices({});
    kn::ListFree(&list);
  }
  std::wstring Path(const char* name) const { return Widen(dir + "/" + name); }

  kn::LockedList list{};
  ListSession s;
  std::vector<kn::WaypointRecord> unit = {Wp(11, 5), Wp(12, 5), Wp(13, 7)};
  bool readOk = true, sendOk = true;
  std::vector<int> ops;
  std::string dir;
};

// Fills the six text fields and leaves the direction, output and speed choices as they are. It
// doesn't confirm: the caller clicks IDC_WP_ADD afterwards.
void TypeRecord(DialogProbe& d, const wchar_t* id, const wchar_t* group, const wchar_t* lat) {
  d.Type(IDC_WP_ID, id);
  d.Type(IDC_WP_GROUP, group);
  d.Type(IDC_WP_LAT_A, lat);
  d.Type(IDC_WP_LON_A, L"-43000000");
  d.Type(IDC_WP_LAT_B, L"-22100000");
  d.Type(IDC_WP_LON_B, L"-42900000");
}

TEST_F(WaypointDialog, TemplateHoldsEveryControlAndTheEditorIsAFeature) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(
      AfxGetResourceHandle(), IDD_WAYPOINT,
      {IDC_WP_LIST,     IDC_WP_STATUS,   IDC_WP_ID,      IDC_WP_DIRECTION,  IDC_WP_GROUP,     IDC_WP_GROUP_BUTTON,
       IDC_WP_SEND,     IDC_WP_ADD,      IDC_WP_MODIFY,  IDC_WP_PANIC_IN,   IDC_WP_OUT1_IN,   IDC_WP_LAT_B,
       IDC_WP_LON_B,    IDC_WP_SPEED,    IDC_WP_OUT2_IN, IDC_WP_OUT3_IN,    IDC_WP_PANIC_OUT, IDC_WP_OUT1_OUT,
       IDC_WP_OUT2_OUT, IDC_WP_OUT3_OUT, IDC_WP_GROUPS,  IDC_WP_SPEED_MODE, IDC_WP_CLEAR,     IDC_WP_OPEN,
       IDC_WP_SAVE,     IDC_WP_LAT_A,    IDC_WP_DELETE,  IDC_WP_LON_A,      IDCANCEL}));
  // Features() hands out the shared table itself, so the test puts the earlier contents back for
  // the tests that follow.
  kn::FeatureRunners saved = kn::Features();
  kn::InstallWaypointEditor();
  EXPECT_EQ(kn::Features().waypointEditor, &kn::RunWaypointEditor);
  kn::Features() = saved;
}

TEST_F(WaypointDialog, OfflineAddCheckDeleteAndKeys) {
  DialogDriver driver;
  // This script is only queued here. It runs inside RunWaypointEditor below, while the dialog is
  // open.
  driver.Expect(IDD_WAYPOINT, [&](DialogProbe& d) {
    EXPECT_TRUE(ops.empty());  // offline: nothing is read
    EXPECT_EQ(d.Items(IDC_WP_LIST).size(), 0u);
    EXPECT_EQ(d.Items(IDC_WP_DIRECTION).size(), 9u);
    EXPECT_EQ(d.Items(IDC_WP_DIRECTION)[0], L"North");
    EXPECT_FALSE(d.Enabled(IDC_WP_MODIFY));
    EXPECT_FALSE(d.Enabled(IDC_WP_GROUP_BUTTON));
    EXPECT_EQ(d.Text(IDC_WP_ADD), L"Add");
    // Starting a record turns the same two buttons into OK and Cancel. From here on a click on
    // IDC_WP_ADD confirms, until the edit ends.
    d.Click(IDC_WP_ADD);
    EXPECT_EQ(d.Text(IDC_WP_ADD), L"OK");
    EXPECT_EQ(d.Text(IDC_WP_MODIFY), L"Cancel");
    EXPECT_EQ(d.Selected(IDC_WP_DIRECTION), 8);
    EXPECT_FALSE(d.Enabled(IDC_WP_LIST));
    EXPECT_TRUE(d.Enabled(IDC_WP_OUT3_OUT));  // offline: every output
    EXPECT_EQ(GetFocus(), d.Item(IDC_WP_ID));
    // Enter does nothing; the fields are checked in order.
    d.Key(IDC_WP_ID, VK_RETURN);
    EXPECT_FALSE(d.Closed());
    // The id is still empty, so it is the first field refused. The edit goes on after the message,
    // and the same record is filled in below.
    driver.ExpectMessage(IDS_WP_BAD_ID);
    d.Click(IDC_WP_ADD);
    TypeRecord(d, L"21", L"3", L"-22000000");
    // Set directly so that the decimal point reaches the field whatever the edit lets a user type.
    // Coordinates are whole numbers here, and the refusal puts the focus on the field at fault.
    d.SetTextDirectly(IDC_WP_LAT_A, L"12.5");
    driver.ExpectMessage(IDS_WP_BAD_LATITUDE);
    d.Click(IDC_WP_ADD);
    EXPECT_EQ(GetFocus(), d.Item(IDC_WP_LAT_A));
    d.SetTextDirectly(IDC_WP_LAT_A, L"-22000000");
    d.Select(IDC_WP_PANIC_IN, 1);
    d.Click(IDC_WP_ADD);
    ASSERT_EQ(d.Items(IDC_WP_LIST).size(), 1u);
    EXPECT_EQ(s->waypoints[0].id, 21u);
    EXPECT_EQ(s->waypoints[0].action, 1u);
    EXPECT_EQ(s->waypointModified, 1);
    // The status is the position of the selected record, counted from one, and the number of
    // records.
    EXPECT_EQ(d.Text(IDC_WP_STATUS), L"1/1");
    // The same id and group again: 707; another group is taken, its line as typed.
    d.Click(IDC_WP_ADD);
    // The latitude differs from the stored record's, yet the pair (21, 3) is refused: coordinates
    // don't make a record distinct.
    TypeRecord(d, L"21", L"3", L"1");
    driver.ExpectMessage(IDS_WP_DUPLICATE);
    d.Click(IDC_WP_ADD);
    d.SetTextDirectly(IDC_WP_GROUP, L"4");
    d.SetTextDirectly(IDC_WP_ID, L"0021");
    d.Click(IDC_WP_ADD);
    // The click before this one confirmed the record with group 4. This one starts the next.
    d.Click(IDC_WP_ADD);
    TypeRecord(d, L"30", L"4", L"2");
    d.Click(IDC_WP_ADD);
    EXPECT_EQ(d.Items(IDC_WP_LIST), (std::vector<std::wstring>{L"21", L"0021", L"30"}));
    // Escape drops an edit; modifying shows the record again.
    d.Click(IDC_WP_MODIFY);
    // The record just added, 30, is the selected one, so Modify opened it without a selection
    // first.
    d.SetTextDirectly(IDC_WP_ID, L"99");
    d.Key(IDC_WP_ID, VK_ESCAPE);
    EXPECT_FALSE(d.Closed());
    EXPECT_EQ(d.Text(IDC_WP_ID), L"30");
    EXPECT_TRUE(d.Enabled(IDC_WP_LIST));
    // Deleting the last of three selects the new last record.
    driver.ExpectMessage(IDS_WP_ASK_DELETE, IDOK);
    // Index 2 of three goes and index 1 becomes the last, hence the status 2/2. Its group 4
    // belongs to the line shown as 0021.
    d.Click(IDC_WP_DELETE);
    EXPECT_EQ(d.Items(IDC_WP_LIST).size(), 2u);
    EXPECT_EQ(d.Selected(IDC_WP_LIST), 1);
    EXPECT_EQ(d.Text(IDC_WP_STATUS), L"2/2");
    EXPECT_EQ(d.Text(IDC_WP_GROUP), L"4");
    driver.ExpectMessage(IDS_WP_ASK_CLEAR, IDCANCEL);
    d.Click(IDC_WP_CLEAR);
    EXPECT_EQ(s->waypointTotal, 2);
    // Escape while browsing closes: offline nothing is asked.
    d.Key(IDC_WP_LIST, VK_ESCAPE);
  });
  kn::RunWaypointEditor();
  EXPECT_EQ(driver.Pending(), 0u);
  // Only the test's own reference is left: the editor has given back the one it took.
  EXPECT_EQ(s->refs.load(), 1);
}

TEST_F(WaypointDialog, FilesOpenSaveAndRefuseRepeats) {
  Fill(s.s, {Wp(1, 2), Wp(3, 4)});
  // Encoded straight from an array, because the editor itself would refuse two records with the
  // same id and group.
  const std::vector<uint8_t> twins = kn::EncodeNwp(std::vector<kn::WaypointRecord>{Wp(5), Wp(5)}.data(), 2);
  WriteBytes(dir + "/twins.nwp", std::string(twins.begin(), twins.end()));
  // A folder occupies the name with .part added, so a save that goes through that temporary name
  // fails before it touches locked.nwp.
  std::filesystem::create_directories(dir + "/locked.nwp.part");
  WriteBytes(dir + "/locked.nwp", "old");
  DialogDriver driver;
  driver.Expect(IDD_WAYPOINT, [&](DialogProbe& d) {
    driver.ExpectFile(fw::FileKind::Save, Path("list.nwp"));
    d.Click(IDC_WP_SAVE);
    EXPECT_EQ(Slurp(dir + "/list.nwp").size(), 56u);
    // A write that cannot complete is reported and keeps the old file.
    driver.ExpectFile(fw::FileKind::Save, Path("locked.nwp")).ExpectMessage(IDS_EXPORT_FAILED);
    d.Click(IDC_WP_SAVE);
    EXPECT_EQ(Slurp(dir + "/locked.nwp"), "old");
    // A name the code page cannot hold is one that cannot be written.
    driver.ExpectFile(fw::FileKind::Save, Path("") + L"\x4E16.nwp").ExpectMessage(IDS_EXPORT_FAILED);
    d.Click(IDC_WP_SAVE);
    // The file is refused as a whole. The two records from before are still there, so the check
    // comes before the list is replaced.
    driver.ExpectFile(fw::FileKind::Open, Path("twins.nwp")).ExpectMessage(IDS_WP_DUPLICATE);
    d.Click(IDC_WP_OPEN);
    EXPECT_EQ(d.Items(IDC_WP_LIST).size(), 2u);
    EXPECT_EQ(s->waypoints[0].id, 1u);
    driver.ExpectMessage(IDS_WP_ASK_CLEAR, IDOK);
    d.Click(IDC_WP_CLEAR);
    EXPECT_TRUE(d.Items(IDC_WP_LIST).empty());
    d.Command(IDCANCEL);
  });
  kn::RunWaypointEditor();
  // The same driver serves a second opening, whose script is queued once the first run has ended.
  // The list was left empty, so what appears next can only come from list.nwp, saved in the first
  // run.
  driver.Expect(IDD_WAYPOINT, [&](DialogProbe& d) {
    EXPECT_TRUE(d.Items(IDC_WP_LIST).empty());
    driver.ExpectFile(fw::FileKind::Open, Path("list.nwp"));
    d.Click(IDC_WP_OPEN);
    EXPECT_EQ(d.Items(IDC_WP_LIST), (std::vector<std::wstring>{L"1", L"3"}));
    EXPECT_EQ(d.Text(IDC_WP_STATUS), L"1/2");
    d.Command(IDCANCEL);
  });
  kn::RunWaypointEditor();
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(WaypointDialog, ConnectedReadsOnceSendsAndAsksBeforeLeaving) {
  // Puts the console in a connected state, which makes the editor read on opening and ask about
  // unsent changes on leaving.
  g_console.CurFunc = kn::LinkTcpServer;
  // With 1 in this byte the second output stays disabled below, whereas the offline test found the
  // third one enabled.
  s->deviceInfo[248] = 1;
  DialogDriver driver;
  driver.Expect(IDD_WAYPOINT, [&](DialogProbe& d) {
    // The read is already done when the script starts, and it was asked for once.
    EXPECT_EQ(ops, (std::vector<int>{kn::OpReadWaypoints}));
    EXPECT_EQ(d.Items(IDC_WP_LIST), (std::vector<std::wstring>{L"11", L"12", L"13"}));
    EXPECT_EQ(d.SelectedText(IDC_WP_GROUPS), L"5");
    // Nothing has changed since the read, so there is nothing to send yet.
    EXPECT_FALSE(d.Enabled(IDC_WP_SEND));
    d.Select(IDC_WP_LIST, 2);
    EXPECT_EQ(d.Text(IDC_WP_ID), L"13");
    d.Click(IDC_WP_MODIFY);
    EXPECT_TRUE(d.Enabled(IDC_WP_OUT1_IN));
    EXPECT_FALSE(d.Enabled(IDC_WP_OUT2_IN));  // the unit switches one output
    EXPECT_FALSE(d.Enabled(IDC_WP_SPEED_MODE));
    d.SetTextDirectly(IDC_WP_ID, L"14");
    d.Click(IDC_WP_ADD);
    EXPECT_EQ(d.Items(IDC_WP_LIST)[2], L"14");
    // Choosing the active group.
    d.Click(IDC_WP_GROUP_BUTTON);
    EXPECT_TRUE(d.Enabled(IDC_WP_GROUPS));
    EXPECT_FALSE(d.Enabled(IDC_WP_LIST));
    // Group 0 is offered along with each group in the list once: groups 5, 5 and 7 give 0, 5, 7.
    EXPECT_EQ(d.Items(IDC_WP_GROUPS), (std::vector<std::wstring>{L"0", L"5", L"7"}));
    d.SelectText(IDC_WP_GROUPS, L"7");
    d.Key(IDC_WP_GROUPS, VK_ESCAPE);  // dropped
    EXPECT_EQ(s->waypointHeader2, 5);
    d.Click(IDC_WP_GROUP_BUTTON);
    d.SelectText(IDC_WP_GROUPS, L"7");
    // The first click on this button opened the choice and this one confirms it. Only then does
    // the session's active group change, and that change alone is enough to enable sending.
    d.Click(IDC_WP_GROUP_BUTTON);
    EXPECT_EQ(s->waypointHeader2, 7);
    EXPECT_TRUE(d.Enabled(IDC_WP_SEND));
    // A failed send keeps the changes marked; leaving asks; No forgets them.
    sendOk = false;
    // The operation is still logged although it fails, so the final log holds two writes.
    d.Click(IDC_WP_SEND);
    EXPECT_EQ(s->waypointModified, 1);
    driver.ExpectMessage(IDS_WP_ASK_UNSENT, IDCANCEL);
    d.Command(IDCANCEL);
    EXPECT_FALSE(d.Closed());
    sendOk = true;
    // Yes sends the changes but leaves the dialog open. It takes another cancel to close it, and
    // by then nothing is unsent.
    driver.ExpectMessage(IDS_WP_ASK_UNSENT, IDYES);
    d.Command(IDCANCEL);
    EXPECT_FALSE(d.Closed());
    EXPECT_EQ(s->waypointModified, 0);
    d.Command(IDCANCEL);
  });
  kn::RunWaypointEditor();
  EXPECT_EQ(ops, (std::vector<int>{kn::OpReadWaypoints, kn::OpWriteWaypoints, kn::OpWriteWaypoints}));
  // The second opening shows the list as it was left, without reading.
  driver.Expect(IDD_WAYPOINT, [&](DialogProbe& d) {
    // The record changed to 14 is still in the session. A new read would have brought back 13 from
    // unit.
    EXPECT_EQ(d.Items(IDC_WP_LIST)[2], L"14");
    d.Click(IDC_WP_CLEAR);
    // Queued only after the clear prompt has been used up. The expectation for that prompt stands
    // below, outside the script, and joins the queue before the dialog runs.
    driver.ExpectMessage(IDS_WP_ASK_UNSENT, IDNO);
    d.Command(IDCANCEL);
  });
  driver.ExpectMessage(IDS_WP_ASK_CLEAR, IDOK);
  // Emptied so that the check after the run speaks of this opening alone.
  ops.clear();
  kn::RunWaypointEditor();
  EXPECT_TRUE(ops.empty());
  // The answer No leaves the list marked as not loaded. That mark, not the empty list, is what
  // makes the next opening read.
  EXPECT_EQ(s->waypointEditorState, kn::WpNotLoaded);
  // So the next one reads again; a failed read closes at once.
  readOk = false;
  // No script is queued for this run, so an editor that stayed open would be reported as
  // unexpected.
  kn::RunWaypointEditor();
  EXPECT_EQ(ops, (std::vector<int>{kn::OpReadWaypoints}));
}

TEST_F(WaypointDialog, LinkGoneClosesWithItsMessage) {
  DialogDriver driver;
  driver.Expect(IDD_WAYPOINT, [&](DialogProbe& d) {
    // The message appears inside the Notify call, so it has to be expected beforehand. The dialog
    // is already closed when Notify returns.
    driver.ExpectMessage(IDS_LINK_GONE);
    d.Notify(kn::NotifyLinkGone);
    EXPECT_TRUE(d.Closed());
  });
  kn::RunWaypointEditor();
  EXPECT_EQ(driver.Pending(), 0u);
}

}  // namespace
