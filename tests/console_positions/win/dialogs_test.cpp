// The viewers, the exports and the small dialogs, driven under Wine with the English
// language library.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <fstream>
#include <iterator>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/positions/win/export_dlg.h"
#include "console/positions/win/position_dlg.h"
#include "console/positions/win/small_dlgs.h"
#include "console/sessions/position_log.h"
#include "console_positions/portable/positions_fixture.h"
#include "framework/app.h"
#include "framework/strings.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "plugins/protocol/commands.h"
#include "support/dialog_test.h"
#include "support/probe_ext.h"
#include "support/program_folder.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;
using namespace kn_test;

namespace {

// One call of the protocol build hook as RecordBuild saw it: the command and the first byte of its
// argument, or 0 when the argument was null.
struct Built {
  int command;
  uint8_t first;
};
// Filled by RecordBuild, which is installed as a plain function pointer and so has no object to
// keep its calls in. SetUp empties it before each test.
std::vector<Built> g_built;
// Takes the place of the protocol plug-in's frame builder. It notes the call and returns null, so
// the tests check which command a dialog asked for without a frame being made.
FrameDescriptor* KN_CDECL RecordBuild(ProtocolContext*, int command, const void* arg) {
  g_built.push_back({command, arg ? *static_cast<const uint8_t*>(arg) : uint8_t(0)});
  return nullptr;
}

// What the viewer asked its services to do, in order: the operation number for the first callback,
// -1 for the second. One list for both lets a test check their order too.
std::vector<int> g_operations;

// Reads a whole file as bytes. Binary mode keeps the CR LF pairs, which the CSV test compares
// exactly. The path is narrowed character by character, so it must be plain ASCII, and a file that
// cannot be opened gives an empty string.
std::string ReadFileA(const std::wstring& path) {
  std::ifstream f(std::string(path.begin(), path.end()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Cuts each wide character down to one byte, which is right for ASCII paths only.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Gives every test a cleared console state, a program folder with the language library, and one
// current session whose records the tests add by hand. Protocol and viewer services are replaced
// by recorders, so no plug-in or unit is needed.
class PositionDialogs : public DialogTest {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    // One program folder for the run: the language library stays loaded from it.
    static const std::wstring programFolder = [] {
      std::wstring f = FreshFolder("console_positions/program");
      CopyFileW(StageFile("LangEng.dll").c_str(), (f + L"LangEng.dll").c_str(), FALSE);
      return f;
    }();
    folder = programFolder;
    // The folder is shared by all the tests, so settings that one of them stored, such as
    // PosFullScreen or ListItemCnt, would otherwise reach the next.
    DeleteFileW((folder + L"ksq.ini").c_str());
    kn::ClearConsoleState(g_console);
    // Has to follow the clearing of the state and come before the language library is loaded from
    // this folder.
    lstrcpynW(g_console.ProgramFolder, folder.c_str(), 260);
    g_console.LanguagePresent[0] = 1;
    g_console.PosFocusLatest = 1;
    // Loaded on the first test only. Later tests check the kept result again, so a failed load
    // stops each of them and not just the first.
    static const int loaded = kn::LoadLanguageLibrary();
    ASSERT_EQ(loaded, 0);
    kn::InstallWindowNotifications();
    kn::SessionServices sv;
    sv.protocol.build = &RecordBuild;
    kn::InstallSessionServices(sv);
    g_built.clear();
    g_operations.clear();
    // The first callback answers true, as if the operation had succeeded; the second has no number
    // of its own and is noted as -1.
    kn::SetPositionViewerServices({[](int op) {
                                     g_operations.push_back(op);
                                     return true;
                                   },
                                   [] { g_operations.push_back(-1); }});
    s.s->protocolContext = reinterpret_cast<ProtocolContext*>(&g_built);  // any non-null context
    s.s->linkId = 3;
    kn::Put32(s.s->deviceInfo + 4, 12345);
    // Field ids of the list's columns, left to right: Sequence, Date, Time, Value 5 and Speed. Id
    // 12 is the speed, the same id the filter and the records below use.
    const uint8_t cols[] = {4, 1, 2, 50, 12};
    std::memcpy(s.s->columnIds, cols, sizeof cols);
    s.s->columnCount = 5;
    g_console.CurrentSession = s.s;
  }
  void TearDown() override {
    // The session is a member of the fixture and dies after this, so the global pointer must let
    // go of it first. The false context goes too, before anything could take it for a real one.
    g_console.CurrentSession = nullptr;
    s.s->protocolContext = nullptr;
  }
  // Three records: 10 (no fix), 11 (fix, speed 90), 12 (fix, cell block).
  void ThreeRecords() {
    // Present lists the field ids a record carries, and the byte at 91 is the speed. Record 12
    // leaves out field 12, so its speed cell shows dashes instead of a number.
    s.Add(Rec().Seq(10).Present({4, 12}).U8(91, 40));
    s.Add(Rec().Seq(11).Present({4, 12, 6}).Fix().U8(91, 90));
    s.Add(Rec().Seq(12).Present({4, 6}).Fix().U8(144, 2).U8(146, 1));
  }
  // Sends the dialog what a session sends for a new record: the link id, then the record's index
  // in the session's list. The record must have been added to the session first, as the note
  // carries no position data.
  void Live(int32_t link, int32_t index, DialogProbe& d) {
    uint8_t note[8];
    kn::Put32(note, uint32_t(link));
    kn::Put32(note + 4, uint32_t(index));
    d.Notify(kn::NotifyPositionReceived, note, 8);
  }
  std::wstring folder;
  BareSession s;
};

TEST_F(PositionDialogs, TemplatesHoldEveryControlTheDialogsUse) {
  // The dialogs reach their controls by id, so a control missing from a template would otherwise
  // show up only when some dialog is opened.
  const struct {
    UINT id;
    std::vector<int> controls;
  } templates[] = {
      {IDD_POSITION, {IDC_POS_LIST, IDC_POS_DETAIL, IDC_POS_POPUP}},
      {IDD_POSITION_NOR,
       {IDC_NOR_RECORDS,   IDC_NOR_LABEL,       IDC_NOR_EXTRA,      IDC_NOR_REPORT,      IDC_NOR_INPUTS,
        IDC_NOR_BLOCK_A,   IDC_NOR_CELL,        IDC_NOR_STATUS,     IDC_NOR_POSITION,    IDC_NOR_COUNTERS,
        IDC_NOR_SETTINGS,  IDC_NOR_DELTA,       IDC_NOR_RANGES,     IDC_NOR_ACCEL,       IDC_NOR_TRACK,
        IDC_NOR_SPEED,     IDC_NOR_EVENTS_PANE, IDC_NOR_DELTA_PANE, IDC_NOR_RANGES_PANE, IDC_NOR_ACCEL_PANE,
        IDC_NOR_TRACK_PANE}},
      {IDD_CSV_EXPORT, {IDC_CSV_COLUMNS, IDC_CSV_PATH, IDC_CSV_BROWSE, IDOK, IDCANCEL}},
      {IDD_KML_EXPORT,
       {IDC_KML_RANGE, IDC_KML_PATH, IDC_KML_STYLE, IDC_KML_FIRST, IDC_KML_LAST, IDC_KML_BROWSE, IDC_KML_COLOUR, IDOK,
        IDCANCEL}},
      {IDD_CUSTOM_COL,
       {IDC_COL_CHOSEN, IDC_COL_OTHER, IDC_COL_UP, IDC_COL_DOWN, IDC_COL_ADD, IDC_COL_REMOVE, IDC_COL_DEFAULT, IDOK,
        IDCANCEL}},
      {IDD_POS_FILTER,
       {IDC_FILTER_FIELD, IDC_FILTER_OP, IDC_FILTER_NAMES, IDC_FILTER_VALUE, IDC_FILTER_COLOUR, IDC_FILTER_CLEAR, IDOK,
        IDCANCEL}},
      {IDD_LBS_INFOR, {IDC_LBS_CELLS, IDC_LBS_KIND, IDC_LBS_BYTE, IDC_LBS_WORD, IDCANCEL}},
      {IDD_LOAD_OLD_POS, {IDC_OLD_TEXT, IDC_OLD_FIRST, IDC_OLD_LAST, IDOK, IDCANCEL}},
  };
  for (const auto& t : templates)
    EXPECT_TRUE(fw::test::ExpectTemplateControls(AfxGetResourceHandle(), t.id, t.controls)) << t.id;
  // Both viewers carry the menu with every command they handle.
  HMENU menu = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDM_POSITIONS));
  ASSERT_NE(menu, nullptr);
  // GetMenuState gives -1 only for a command the menu lacks. A greyed or ticked item passes, since
  // only its presence matters here.
  for (UINT c : {ID_POS_OPEN, ID_POS_SAVE, ID_POS_KML, ID_POS_CSV, ID_POS_FOCUS, ID_POS_COLUMNS, ID_POS_FILTERS,
                 ID_POS_REQUEST, ID_POS_REFUSE, ID_POS_CLEAR, ID_POS_CLEAR_STORE, ID_POS_RS232, ID_POS_CELLS})
    EXPECT_NE(GetMenuState(menu, c, MF_BYCOMMAND), UINT(-1)) << c;
  DestroyMenu(menu);
}

TEST_F(PositionDialogs, ViewersAreTheMainWindowsFeatures) {
  kn::FeatureRunners saved = kn::Features();
  // Starting from an empty table proves that the call below sets the three runners itself. The
  // saved table goes back at the end because it is shared by the whole process.
  kn::Features() = kn::FeatureRunners();
  kn::InstallPositionViewers();
  EXPECT_EQ(kn::Features().positionList, &kn::RunPositionList);
  EXPECT_EQ(kn::Features().positionView, &kn::RunPositionView);
  EXPECT_EQ(kn::Features().storedRange, &kn::RunLoadOldPos);
  kn::Features() = saved;
}

TEST_F(PositionDialogs, ListViewerFillsNewestFirstWithDetailAndMenus) {
  ThreeRecords();
  // Field 12 is the speed, 80 the limit and 255 the colour, which as a COLORREF is pure red.
  // Record 11 with 90 meets the filter; the 40 of record 10 is below the limit.
  s.s->filters.Set(12, 4, 80, 255);
  DialogDriver driver;
  // The script runs inside the modal loop of RunPositionList below, so it has to be registered
  // first and must close the dialog itself, or that call would not return.
  driver.Expect(IDD_POSITION, [&](DialogProbe& d) {
    EXPECT_EQ(d.Title(), L"Positions - 3 positions");
    ASSERT_EQ(d.Rows(1000), 3);
    EXPECT_EQ(d.Columns(1000), 5);
    EXPECT_EQ(d.ColumnTitle(1000, 0), L"Sequence");
    EXPECT_EQ(d.Cell(1000, 0, 0), L"12");
    EXPECT_EQ(d.Cell(1000, 2, 0), L"10");
    EXPECT_EQ(d.Cell(1000, 0, 4), L" ---");  // speed absent in record 12
    EXPECT_NE(d.Cell(1000, 0, 1), L" ---");  // the receive date is always shown
    EXPECT_EQ(d.Selected(1000), 0);
    // The detail list shows the newest record; its cell block enables 32831.
    EXPECT_EQ(d.Cell(1031, 0, 0), L"Sequence");
    EXPECT_EQ(d.Cell(1031, 0, 1), L"12");
    EXPECT_TRUE(MenuEnabled(d, ID_POS_CELLS));
    // Offline menu states.
    EXPECT_TRUE(MenuEnabled(d, ID_POS_OPEN));
    EXPECT_FALSE(MenuEnabled(d, ID_POS_REQUEST));
    EXPECT_FALSE(MenuEnabled(d, ID_POS_FOCUS));
    EXPECT_TRUE(MenuChecked(d, ID_POS_FOCUS));
    EXPECT_TRUE(MenuEnabled(d, ID_POS_COLUMNS));
    // Layout from the client area.
    RECT c;
    GetClientRect(d.Hwnd(), &c);
    // Margins are 16 pixels. In a client area 1000 wide the detail list runs from 706 to 984 (294
    // less 278 leaves 16 at the right) and the record list is 658 wide.
    RECT detail = ItemRect(d, 1031), list = ItemRect(d, 1000);
    EXPECT_EQ(detail.left, c.right - 294);
    EXPECT_EQ(detail.top, 16);
    EXPECT_EQ(detail.right - detail.left, 278);
    EXPECT_EQ(detail.bottom - detail.top, c.bottom - 32);
    EXPECT_EQ(list.right - list.left, c.right - 342);
    // Another row: the speed row of record 11 is red by its filter.
    d.Select(1000, 1);
    // Selecting through the driver is followed by the NM_CLICK that a mouse click would bring.
    ListRowNotify(d, 1000, NM_CLICK, 1);
    EXPECT_EQ(d.Cell(1031, 0, 1), L"11");
    EXPECT_FALSE(MenuEnabled(d, ID_POS_CELLS));
    // Only a window with a lasting CWnd object is found this way, so the check for null shows that
    // the dialog has attached its own list class before that class is used.
    auto* detailList = static_cast<CKSQ_ListCtrl*>(CWnd::FromHandlePermanent(d.Item(1031)));
    ASSERT_NE(detailList, nullptr);
    int speedRow = -1;
    // The row is looked up by its title, so the test does not depend on how many fields come
    // before the speed.
    for (int r = 0; r < d.Rows(1031); ++r)
      if (d.Cell(1031, r, 0) == L"Speed") speedRow = r;
    ASSERT_GE(speedRow, 0);
    ASSERT_NE(detailList->Header().Styles().Cell(0, speedRow), nullptr);
    EXPECT_EQ(detailList->Header().Styles().Cell(0, speedRow)->background, 255);
    // Maximising and the caption's double click switch PosFullScreen in ksq.ini.
    SendMessageW(d.Hwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_EQ(g_console.PosFullScreen, 1);
    // The default of -1 is neither of the two valid values, so a key that was never written cannot
    // pass for a stored one.
    EXPECT_EQ(GetPrivateProfileIntW(L"POSITION", L"PosFullScreen", -1, (folder + L"ksq.ini").c_str()), 1);
    SendMessageW(d.Hwnd(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_EQ(g_console.PosFullScreen, 0);
    EXPECT_EQ(GetPrivateProfileIntW(L"POSITION", L"PosFullScreen", -1, (folder + L"ksq.ini").c_str()), 0);
    // End shows the oldest record, Home the newest.
    ListKeyNotify(d, 1000, VK_END);
    EXPECT_EQ(d.Cell(1031, 0, 1), L"10");
    ListKeyNotify(d, 1000, VK_HOME);
    EXPECT_EQ(d.Cell(1031, 0, 1), L"12");
    d.Command(IDCANCEL);
  });
  kn::RunPositionList();
  EXPECT_EQ(s.s->refs.load(), 1);  // the dialog's reference went with it
}

TEST_F(PositionDialogs, LiveRecordsAndClearing) {
  // With a network link chosen the viewer counts as connected, which turns the menu round:
  // requests are allowed and opening a file is not.
  g_console.CurFunc = kn::LinkTcpServer;
  s.s->deviceInfo[256] = 1;
  ThreeRecords();
  DialogDriver driver;
  driver.Expect(IDD_POSITION, [&](DialogProbe& d) {
    EXPECT_EQ(s.s->refs.load(), 2);  // held while open: the main window may drop the session
    // A record the fill took already, and one of another unit, add nothing.
    Live(3, 2, d);
    Live(4, 2, d);
    EXPECT_EQ(d.Rows(1000), 3);
    // The record announces 2000 bytes of extra data, but the session keeps no more than 1024 of
    // them for the accessory-port dialog.
    std::vector<uint8_t> extra(2000, 'x');
    s.Add(Rec().Seq(13).Present({4, 62}).U16(138, 2000), extra.data());
    Live(3, 3, d);
    EXPECT_EQ(d.Rows(1000), 4);
    EXPECT_EQ(d.Cell(1000, 0, 0), L"13");
    EXPECT_EQ(d.Title(), L"Positions - 4 positions");
    EXPECT_EQ(d.Cell(1031, 0, 1), L"13");  // the newest is followed
    EXPECT_EQ(s.s->rs232Length, 1024);
    EXPECT_EQ(s.s->rs232Sequence, 13);
    // Connected menu states and commands.
    EXPECT_TRUE(MenuEnabled(d, ID_POS_RS232));
    EXPECT_FALSE(MenuEnabled(d, ID_POS_OPEN));
    // F5 goes through the session's command path to RecordBuild. The count is asserted first
    // because the next checks index the list.
    d.Key(1000, VK_F5);
    ASSERT_EQ(g_built.size(), 1u);
    EXPECT_EQ(g_built[0].command, CmdRequestPosition);
    EXPECT_EQ(g_built[0].first, 1);
    d.Command(ID_POS_REFUSE);
    EXPECT_EQ(s.s->refuseReports, 1);
    EXPECT_TRUE(MenuChecked(d, ID_POS_REFUSE));
    d.Command(ID_POS_CLEAR_STORE);
    d.Command(ID_POS_RS232);
    // Clearing the unit's store went to the first callback as operation 3, then the accessory-port
    // command to the second.
    EXPECT_EQ(g_operations, (std::vector<int>{3, -1}));
    // Clearing forgets the record shown.
    d.Command(ID_POS_CLEAR);
    EXPECT_EQ(d.Rows(1000), 0);
    EXPECT_EQ(d.Rows(1031), 0);
    EXPECT_FALSE(MenuEnabled(d, ID_POS_CELLS));
    EXPECT_FALSE(MenuEnabled(d, ID_POS_CLEAR));
    EXPECT_EQ(d.Title(), L"Positions");
    // After clearing, a new record 0 is listed again.
    s.Add(Rec().Seq(14).Present({4}));
    // Index 0 is valid again because clearing emptied the session's own list as well as the
    // window. A viewer that still remembered three listed records would pass over this one.
    Live(3, 0, d);
    EXPECT_EQ(d.Rows(1000), 1);
    d.Command(IDCANCEL);
  });
  // For the second run of the viewer. There is no cancel here: losing the link shows the message
  // and has to close the dialog by itself.
  driver.Expect(IDD_POSITION, [&](DialogProbe& d) { d.Notify(kn::NotifyLinkGone); });
  driver.ExpectMessage(IDS_LINK_GONE);
  kn::RunPositionList();
  kn::RunPositionList();
}

TEST_F(PositionDialogs, CsvExportWritesTheTickedColumns) {
  ThreeRecords();
  const std::wstring dir = FreshFolder("console_positions/csv");
  // The dialog proposes the log's own path with the extension changed to csv. The copy below takes
  // one byte more than the text for its terminator.
  std::string log = Narrow(dir) + "12345_x.log";
  std::memcpy(s.s->logPath, log.c_str(), log.size() + 1);
  DialogDriver driver;
  driver.Expect(IDD_CSV_EXPORT, [&](DialogProbe& d) {
    EXPECT_EQ(d.Text(1004), dir + L"12345_x.csv");
    ASSERT_EQ(d.Rows(1000), 64);
    for (int r = 0; r < 64; ++r) EXPECT_TRUE(ListChecked(d, 1000, r)) << r;
    // Of the 64 rows only two stay ticked, and they come out as the Sequence and Value 5 columns.
    for (int r = 0; r < 64; ++r) SetListChecked(d, 1000, r, r == 4 || r == 6);
    // A file that cannot be made: the message, and the dialog stays.
    d.Type(1004, dir + L"missing\\out");
    d.Click(IDOK);
    EXPECT_FALSE(d.Closed());
    // Typed without an extension; the dialog adds it, as the file read back is out.csv.
    d.Type(1004, dir + L"out");
    d.Click(IDOK);
  });
  driver.ExpectMessage(IDS_EXPORT_FAILED);
  CCsvExport dlg(s.s);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Records are written oldest first, the reverse of the viewer, and a comma follows every value,
  // the last one included.
  EXPECT_EQ(ReadFileA(dir + L"out.csv"), "Sequence,Value 5,\r\n10,0,\r\n11,0,\r\n12,0,\r\n");
}

TEST_F(PositionDialogs, KmlExportRangeColourAndStyle) {
  ThreeRecords();
  const std::wstring dir = FreshFolder("console_positions/kml");
  DialogDriver driver;
  driver.Expect(IDD_KML_EXPORT, [&](DialogProbe& d) {
    // Record 10 has no fix and cannot be drawn, so the proposed range starts at 11 although the
    // session begins at 10.
    EXPECT_EQ(d.Text(1001), L"Sequence numbers 11 to 12");
    EXPECT_EQ(d.Text(1006), L"11");
    EXPECT_EQ(d.Text(1030), L"12");
    EXPECT_EQ(d.Items(1005), (std::vector<std::wstring>{fw::LoadResString(IDS_KML_STYLE_DATE_TIME),
                                                        fw::LoadResString(IDS_KML_STYLE_TIME),
                                                        fw::LoadResString(IDS_KML_STYLE_DISTANCE)}));
    EXPECT_EQ(d.Selected(1005), 0);
    ClickStatic(d, 1014);
    d.Select(1005, 2);
    // The extension test minds the case: .KML is not taken for .kml, so the file is written as
    // track.KML.kml.
    d.Type(1004, dir + L"track.KML");
    d.Click(IDOK);
  });
  // A COLORREF holds blue, green and red from high to low, here FF, 80 and 40. KML uses the same
  // order after the opacity, so the digits appear unchanged behind FF.
  driver.ExpectColour(0x00FF8040);
  CKmlExport dlg(s.s);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(driver.Colours().size(), 1u);
  EXPECT_EQ(driver.Colours()[0].initial, 0u);
  std::string doc = ReadFileA(dir + L"track.KML.kml");
  EXPECT_NE(doc.find("<color>FFff8040</color>"), std::string::npos);
  // In the distance style a point is named by its distance along the track, so the first is 0m.
  EXPECT_NE(doc.find("<name>0m</name>"), std::string::npos);
  // Without a fixed record the dialog does not open its page.
  BareSession none;
  none.Add(Rec().Seq(1));
  DialogDriver driver2;
  driver2.ExpectMessage(IDS_NO_FIX);
  CKmlExport empty(none.s);
  EXPECT_EQ(empty.DoModal(), IDCANCEL);
}

TEST_F(PositionDialogs, DetailViewListsRecordsAndForgetsThemWithAnEmptyLog) {
  // SetUp turns following on; here it is off, so that a live record must leave the selection
  // alone.
  g_console.PosFocusLatest = 0;
  ThreeRecords();
  const std::wstring dir = FreshFolder("console_positions/nor");
  // A log with a header and no record.
  BareSession blank;
  // Saving a session without records gives a valid log that holds nothing. Opening it later has to
  // replace the shown records with an empty list, not keep them.
  ASSERT_TRUE(kn::SavePositionLog(reinterpret_cast<const char16_t*>((dir + L"empty.log").c_str()), blank.s));
  DialogDriver driver;
  driver.Expect(IDD_POSITION_NOR, [&](DialogProbe& d) {
    EXPECT_EQ(d.Title(), L"Position detail - 3 positions");
    ASSERT_EQ(d.Items(1000).size(), 3u);
    // List entries begin with the sequence number padded to five digits, enough for the highest
    // one, 65535.
    EXPECT_EQ(d.Items(1000)[0].substr(0, 5), L"00012");
    EXPECT_EQ(d.Text(1001), L"Position and event detail");
    EXPECT_EQ(d.Cell(1031, 0, 1), L"12");
    EXPECT_TRUE(MenuEnabled(d, ID_POS_CELLS));
    EXPECT_FALSE(MenuEnabled(d, ID_POS_COLUMNS));
    d.Select(1000, 1);
    EXPECT_EQ(d.Cell(1031, 0, 1), L"11");
    EXPECT_FALSE(MenuEnabled(d, ID_POS_CELLS));
    // Not following the newest: a live record goes on top, the selection stays on it.
    s.Add(Rec().Seq(13).Present({4}));
    Live(3, 3, d);
    EXPECT_EQ(d.Items(1000).size(), 4u);
    EXPECT_EQ(d.SelectedText(1000).substr(0, 5), L"00011");
    EXPECT_EQ(d.Cell(1031, 0, 1), L"11");
    d.Select(1000, 0);
    EXPECT_TRUE(MenuEnabled(d, ID_POS_OPEN));
    d.Command(ID_POS_OPEN);
    EXPECT_EQ(d.Items(1000).size(), 0u);
    EXPECT_EQ(d.Rows(1031), 0);
    EXPECT_FALSE(MenuEnabled(d, ID_POS_CELLS));
    d.Command(IDCANCEL);
  });
  driver.ExpectFile(fw::FileKind::Open, dir + L"empty.log");
  kn::RunPositionView();
}

TEST_F(PositionDialogs, ColumnChooserFilterCellsAndRange) {
  const std::wstring dir = FreshFolder("console_positions/small");
  std::string log = Narrow(dir) + "cols.log";
  std::memcpy(s.s->logPath, log.c_str(), log.size() + 1);
  DialogDriver driver;
  driver.Expect(IDD_CUSTOM_COL, [&](DialogProbe& d) {
    EXPECT_EQ(d.Items(1000), (std::vector<std::wstring>{L"Sequence", L"Date", L"Time", L"Value 5", L"Speed"}));
    // The 64 fields less the 5 chosen ones.
    EXPECT_EQ(d.Items(1031).size(), 59u);
    ListBoxDoubleClick(d, 1000, 0);  // Sequence goes to the end of the others
    EXPECT_EQ(d.Items(1031).back(), L"Sequence");
    // With Sequence gone four columns are left and Speed is the last, at index 3. One step up puts
    // it at index 2, where the session's ids are checked below.
    d.Select(1000, 3);
    d.Click(1007);  // Speed one place up
    EXPECT_EQ(d.Items(1000), (std::vector<std::wstring>{L"Date", L"Time", L"Speed", L"Value 5"}));
    // Ends the dialog with IDOK. The choice then has to be found in four places: the session, the
    // console state, ksq.ini and the header of the session's log.
    d.Click(1032);
  });
  kn::CCustomCol cols(s.s);
  EXPECT_EQ(cols.DoModal(), IDOK);
  EXPECT_EQ(s.s->columnCount, 4);
  EXPECT_EQ(s.s->columnIds[2], 12);
  EXPECT_EQ(g_console.ListItemCnt, 4);
  EXPECT_EQ(GetPrivateProfileIntW(L"POSITION", L"ListItemCnt", -1, (folder + L"ksq.ini").c_str()), 4);
  std::string header = ReadFileA(dir + L"cols.log");
  // The header must be complete before its bytes are indexed: the column count is at 16 and the
  // column ids start at 412.
  ASSERT_GE(header.size(), 1180u);
  EXPECT_EQ(header[16], 4);
  EXPECT_EQ(header[412 + 2], 12);

  driver.Expect(IDD_POS_FILTER, [&](DialogProbe& d) {
    EXPECT_EQ(d.Items(1012).size(), 7u);
    EXPECT_EQ(d.SelectedText(1005), L"Speed");
    EXPECT_TRUE(d.Visible(1004));
    EXPECT_FALSE(d.Visible(1013));
    // The value goes into an edit box for a plain number such as the speed, and into a list of
    // names for fields that have them.
    d.Select(1012, 4);
    d.Type(1004, L"80");
    d.Click(IDOK);  // applies and stays
    EXPECT_FALSE(d.Closed());
    EXPECT_EQ(d.SelectedText(1005), L"Speed (filter)");
    d.Select(1005, 0);  // GPS fix: a field with value names
    EXPECT_FALSE(d.Visible(1004));
    EXPECT_TRUE(d.Visible(1013));
    // GPS fix is selected while the filter is on Speed, so a count of 0 shows that this button
    // drops every filter, not just the selected field's.
    d.Click(1008);
    EXPECT_EQ(s.s->filters.count, 0);
    // With 32 filters on other fields there is no room for this one.
    for (int i : kn::FilterableRows())
      if (s.s->filters.count < 32 && kn::PositionColumnTable[i].fieldId != 6)
        s.s->filters.Set(int32_t(kn::PositionColumnTable[i].fieldId), 3, 1, 0);
    d.Select(1012, 3);
    d.Click(IDOK);
    // Field 6 is the GPS fix. The refused filter must not have pushed out or replaced one of the
    // 32 that are set.
    EXPECT_EQ(s.s->filters.Find(6), nullptr);
    d.Click(1008);
    d.Click(IDCANCEL);
  });
  driver.ExpectMessage(IDS_NO_FILTER_ROOM);
  kn::CPosFilter filter(s.s, 13);
  filter.DoModal();

  Rec cells;
  // The count byte at 146 claims 255 cells, but the dialog stops at 46 rows. The kind byte at 144
  // is not set and reads as GSM.
  cells.U8(145, 7).U32(148, 99).U8(146, 255);
  driver.Expect(IDD_LBS_INFOR, [&](DialogProbe& d) {
    EXPECT_EQ(d.Text(1004), L"GSM");
    EXPECT_EQ(d.Text(1006), L"7");
    EXPECT_EQ(d.Text(1030), L"99");
    EXPECT_EQ(d.Rows(1000), 46);
    EXPECT_EQ(d.Cell(1000, 45, 0), L"46");
    EXPECT_EQ(d.Cell(1000, 0, 5), L"-110");
    d.Notify(kn::NotifyLinkGone);
  });
  kn::CLbsInfor lbs(cells.data());
  lbs.DoModal();

  // The ring of sequence numbers wraps at 65536 and its end is exclusive: 65530 to 65535 are 6
  // positions and 0 to 9 are 10, which gives the 16 shown. The dialog displays the last one
  // inclusively, as 9.
  s.s->downloadFirst = 65530;
  s.s->downloadLast = 10;
  driver.Expect(IDD_LOAD_OLD_POS, [&](DialogProbe& d) {
    EXPECT_EQ(d.Text(1004), L"65530");
    EXPECT_EQ(d.Text(1006), L"9");
    EXPECT_EQ(d.Text(1001), L"The unit holds 16 stored positions.");
    d.Type(1004, L"5");
    // Order is judged by distance from the ring's start, not by size: 5 lies 11 places after 65530
    // and 65532 only 2, so this range runs backwards.
    d.Type(1006, L"65532");
    d.Click(IDOK);  // refused: the last index lies before the first
    EXPECT_FALSE(d.Closed());
    d.Type(1004, L"65533");
    d.Type(1006, L"5");
    d.Click(IDOK);
  });
  driver.ExpectMessage(IDS_RANGE_REFUSED);
  driver.ExpectFile(fw::FileKind::Save, dir + L"download.log");
  EXPECT_TRUE(kn::RunLoadOldPos());
  EXPECT_EQ(s.s->downloadFirst, 65533);
  // The typed last index 5 is stored as the exclusive end 6. From 65533 that makes 3 positions
  // before the wrap and 6 after it, the 9 of the target.
  EXPECT_EQ(s.s->downloadLast, 6);
  EXPECT_EQ(s.s->downloadTarget, 9);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(s.s->downloadLogPath)), dir + L"download.log");
}

}  // namespace
