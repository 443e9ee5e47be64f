// CAccListEditor under Wine with the English language library: the opening step, in-place
// entry, keys, import and export, the reads and writes it asks for, the link going away.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/ops/op_rules.h"
#include "console/sessions/sessions.h"
#include "console/waypoints/win/feature_files.h"
#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "support/dialog_test.h"
#include "support/paths.h"
#include "support/probe_ext.h"
#include "support/program_folder.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;
using namespace kn_test;

namespace {

// Binary mode keeps CR LF as it is on disk, so exports can be compared byte for byte. A file that
// cannot be opened reads as empty.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// Each test gets one session, made the current one, and a fake operation runner. That runner notes
// the requested operations in ops and answers with opOk, so a test can make the next read or write
// fail.
class AccListDialog : public DialogTest {
 protected:
  void SetUp() override {
    // Registers the common control classes, the list view among them. A dialog template using an
    // unregistered class cannot be created.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    // Made once per process, like the language library that is loaded from it below.
    static const std::wstring programFolder = [] {
      std::wstring f = FreshFolder("console_accessories/program");
      CopyFileW(StageFile("LangEng.dll").c_str(), (f + L"LangEng.dll").c_str(), FALSE);
      return f;
    }();
    // Clearing comes first because the program folder and the language flag set next are part of
    // the same state.
    kn::ClearConsoleState(g_console);
    lstrcpynW(g_console.ProgramFolder, programFolder.c_str(), 260);
    g_console.LanguagePresent[0] = 1;
    // Static, so the library is loaded by the first test only, and later tests check that stored
    // result again.
    static const int loaded = kn::LoadLanguageLibrary();
    ASSERT_EQ(loaded, 0);
    kn::InstallWindowNotifications();
    s = new kn::DeviceSession();
    kn::ListInit(&s->sendQueue);
    kn::ListInit(&s->positions);
    kn::ListInit(&list);
    // The list holds session pointers, not sessions, which is why ListAppend is given &s.
    list.elementSize = int32_t(sizeof(kn::DeviceSession*));
    kn::SessionServices sv;
    sv.sessionList = &list;
    kn::InstallSessionServices(sv);
    kn::ListAppend(&list, &s);
    g_console.CurrentSession = s;
    ops.clear();
    // The fake read delivers ids 1000 to 1249 and sets accessoryDone even when opOk is false, so a
    // dialog that closes after a failed read must be going by the returned result.
    kn::SetUnitListServices({[this](int op) {
      ops.push_back(op);
      if (op == kn::OpReadAccessoryIds) {
        for (uint32_t i = 0; i < 250; ++i) s->accessoryIds[i] = 1000 + i;
        s->accessoryCount = 250;
        s->accessoryDone = 1;
      }
      // Copied during the call; a later write replaces what an earlier, failed one left here.
      if (op == kn::OpWriteAccessoryIds) written.assign(s->accessoryIds, s->accessoryIds + s->accessoryCount);
      return opOk;
    }});
    dir = ScratchDir("acc_dialog");
    // Removes what an earlier run left, such as the locked.txt.part directory that makes an export
    // fail.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // The global state must not keep pointing at a session about to be deleted, and the installed
    // lambda captures this fixture, so both are taken back first.
    g_console.CurrentSession = nullptr;
    kn::SetUnitListServices({});
    // A failed ASSERT in SetUp returns before the session is made, and gtest still calls TearDown.
    if (!s) return;  // SetUp stopped early
    kn::ListFree(&list);
    kn::ListFree(&s->positions);
    kn::ListFree(&s->sendQueue);
    delete s;
  }
  std::wstring Path(const char* name) const { return Widen(dir + "/" + name); }

  kn::LockedList list{};
  kn::DeviceSession* s = nullptr;
  bool opOk = true;
  std::vector<int> ops;
  std::vector<uint32_t> written;
  std::string dir;
};

std::vector<std::wstring> Column(DialogProbe& d, int column) {
  std::vector<std::wstring> out;
  for (int r = 0; r < d.Rows(IDC_ACC_LIST); ++r) out.push_back(d.Cell(IDC_ACC_LIST, r, column));
  return out;
}

// The field must be open before the text goes in, and Return closes it whether or not the text is
// accepted. Callers therefore check the rows to see what was taken.
void Enter(DialogProbe& d, const std::wstring& text) {
  EXPECT_TRUE(d.Visible(IDC_ACC_ENTRY));
  d.SetTextDirectly(IDC_ACC_ENTRY, text);
  d.Key(IDC_ACC_ENTRY, VK_RETURN);
  EXPECT_FALSE(d.Visible(IDC_ACC_ENTRY));
}

TEST_F(AccListDialog, TemplateHoldsEveryControlAndTheEditorIsAFeature) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(AfxGetResourceHandle(), IDD_ACC_LIST,
                                               {IDC_ACC_LIST, IDC_ACC_ENTRY, IDC_ACC_TYPE, IDC_ACC_ADD, IDC_ACC_CLEAR,
                                                IDC_ACC_WRITE, IDC_ACC_IMPORT, IDC_ACC_EXPORT}));
  // The runner table is global, so it is saved here and put back at the end for the other tests.
  kn::FeatureRunners saved = kn::Features();
  kn::InstallAccessoryEditor();
  EXPECT_EQ(kn::Features().accessoryEditor, &kn::RunAccessoryEditor);
  kn::Features() = saved;
}

// Of the five lines only 100 and 200 are imported: the second has another type, the third a sign,
// and the last lacks its CR LF.
TEST_F(AccListDialog, OfflineImportsThenEditsInPlace) {
  WriteText(dir + "/ids.txt", "1\t100\r\n2\t5\r\n1\t-3\r\n1\t200\r\n1\t300");
  DialogDriver driver;
  driver.Expect(IDD_ACC_LIST, [&](DialogProbe& d) {
    EXPECT_EQ(d.ColumnTitle(IDC_ACC_LIST, 0), L"No.");
    EXPECT_EQ(d.Items(IDC_ACC_TYPE), (std::vector<std::wstring>{L"2.4 GHz accessory"}));
    // Offline, the opening step asks for a file to import, so the answer must be lined up before
    // the timer fires.
    driver.ExpectFile(fw::FileKind::Open, Path("ids.txt"));
    d.Timer(6);
    EXPECT_EQ(Column(d, 1), (std::vector<std::wstring>{L"100", L"200"}));
    EXPECT_EQ(Column(d, 0), (std::vector<std::wstring>{L"1", L"2"}));
    // The id itself is kept in the item data, while column 1 holds its text. The two can differ,
    // as with "007" below.
    EXPECT_EQ(d.ItemData(IDC_ACC_LIST), (std::vector<DWORD_PTR>{100, 200}));
    EXPECT_FALSE(d.Enabled(IDC_ACC_WRITE));  // offline
    EXPECT_TRUE(d.Enabled(IDC_ACC_CLEAR));
    // A new row: "007" is id 7 shown as typed; Escape and Enter never close the dialog.
    d.Click(IDC_ACC_ADD);
    Enter(d, L"007");
    EXPECT_EQ(d.Cell(IDC_ACC_LIST, 2, 1), L"007");
    EXPECT_EQ(d.ItemData(IDC_ACC_LIST)[2], 7u);
    d.Click(IDC_ACC_ADD);
    Enter(d, L"abc");
    EXPECT_EQ(d.ItemData(IDC_ACC_LIST)[3], 0u);
    // A sign enters nothing: the new row goes again; so does one dropped by Escape.
    d.Click(IDC_ACC_ADD);
    Enter(d, L"-5");
    d.Click(IDC_ACC_ADD);
    d.SetTextDirectly(IDC_ACC_ENTRY, L"55");
    d.Key(IDC_ACC_ENTRY, VK_ESCAPE);
    EXPECT_FALSE(d.Visible(IDC_ACC_ENTRY));
    // Two imported rows plus "007" and "abc"; neither abandoned row is left.
    EXPECT_EQ(d.Rows(IDC_ACC_LIST), 4);
    d.Key(IDC_ACC_LIST, VK_RETURN);
    d.Key(IDC_ACC_LIST, VK_ESCAPE);
    EXPECT_FALSE(d.Closed());
    // A double click changes a row.
    ListRowNotify(d, IDC_ACC_LIST, NM_DBLCLK, 0);
    EXPECT_EQ(d.Text(IDC_ACC_ENTRY), L"100");
    Enter(d, L"101");
    EXPECT_EQ(d.ItemData(IDC_ACC_LIST)[0], 101u);
    // Delete on the last row selects the new last row; the numbers stay as they were.
    d.Select(IDC_ACC_LIST, 3);
    d.Key(IDC_ACC_LIST, VK_DELETE);
    EXPECT_EQ(d.Rows(IDC_ACC_LIST), 3);
    // Row 3 of four went, three remain, and the selection falls back to row 2.
    EXPECT_EQ(d.Selected(IDC_ACC_LIST), 2);
    d.Select(IDC_ACC_LIST, 0);
    d.Key(IDC_ACC_LIST, VK_DELETE);
    EXPECT_EQ(Column(d, 0), (std::vector<std::wstring>{L"2", L"3"}));
    // Export, and a failed export reported with the old file kept.
    driver.ExpectFile(fw::FileKind::Save, Path("out.txt"));
    d.Click(IDC_ACC_EXPORT);
    // The export takes the id and not the shown text, so the row reading "007" is written as 7.
    EXPECT_EQ(Slurp(dir + "/out.txt"), "1\t200\r\n1\t7\r\n");
    WriteText(dir + "/locked.txt", "old");
    // A directory in the place of the export's temporary .part file keeps that file from being
    // created, so the export fails before it touches locked.txt.
    std::filesystem::create_directories(dir + "/locked.txt.part");
    driver.ExpectFile(fw::FileKind::Save, Path("locked.txt")).ExpectMessage(IDS_EXPORT_FAILED);
    d.Click(IDC_ACC_EXPORT);
    EXPECT_EQ(Slurp(dir + "/locked.txt"), "old");
    // The exported file imports the same ids.
    driver.ExpectFile(fw::FileKind::Open, Path("out.txt"));
    d.Click(IDC_ACC_IMPORT);
    // The same two ids were already listed and still appear once each, so an import replaces the
    // rows and does not append to them.
    EXPECT_EQ(d.ItemData(IDC_ACC_LIST), (std::vector<DWORD_PTR>{200, 7}));
    d.Click(IDC_ACC_CLEAR);
    EXPECT_EQ(d.Rows(IDC_ACC_LIST), 0);
    EXPECT_FALSE(d.Enabled(IDC_ACC_CLEAR));
    d.Command(IDCANCEL);
  });
  kn::RunAccessoryEditor();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(ops.empty());
}

TEST_F(AccListDialog, ConnectedReadsOnceAndWritesTheRows) {
  // A nonzero CurFunc makes the editor treat the session as connected, so the opening step reads
  // from the unit and asks for no file.
  g_console.CurFunc = kn::LinkTcpServer;
  DialogDriver driver;
  driver.Expect(IDD_ACC_LIST, [&](DialogProbe& d) {
    d.Timer(6);
    EXPECT_EQ(ops, (std::vector<int>{kn::OpReadAccessoryIds}));
    ASSERT_EQ(d.Rows(IDC_ACC_LIST), 250);
    EXPECT_EQ(d.Cell(IDC_ACC_LIST, 249, 1), L"1249");
    // Rows just read count as unmodified, which keeps Write off even with a link.
    EXPECT_FALSE(d.Enabled(IDC_ACC_WRITE));
    // The same id again changes nothing.
    ListRowNotify(d, IDC_ACC_LIST, NM_DBLCLK, 5);
    // Row 5 already holds 1000 + 5, so entering 1005 must not mark the list as modified.
    Enter(d, L"1005");
    EXPECT_FALSE(d.Enabled(IDC_ACC_WRITE));
    d.Select(IDC_ACC_LIST, 249);
    d.Key(IDC_ACC_LIST, VK_DELETE);
    EXPECT_EQ(d.Selected(IDC_ACC_LIST), 248);
    EXPECT_TRUE(d.Enabled(IDC_ACC_WRITE));
    opOk = false;
    d.Click(IDC_ACC_WRITE);
    // A failed write leaves the list modified, so the user can try again.
    EXPECT_TRUE(d.Enabled(IDC_ACC_WRITE));
    opOk = true;
    d.Click(IDC_ACC_WRITE);
    EXPECT_FALSE(d.Enabled(IDC_ACC_WRITE));
    d.Command(IDCANCEL);
  });
  kn::RunAccessoryEditor();
  // 250 ids less the deleted last one, 1249, leaves 249 ending in 1248.
  ASSERT_EQ(written.size(), 249u);
  EXPECT_EQ(written.back(), 1248u);
  // Read once per session: the next opening fills at once.
  ops.clear();
  driver.Expect(IDD_ACC_LIST, [&](DialogProbe& d) {
    // Filled without the timer, and with 249 rows, not 250: the session kept the ids as they were
    // written.
    EXPECT_EQ(d.Rows(IDC_ACC_LIST), 249);
    // Notify shows the message while it runs, so its answer has to be lined up beforehand.
    driver.ExpectMessage(IDS_LINK_GONE);
    d.Notify(kn::NotifyLinkGone);
    EXPECT_TRUE(d.Closed());
  });
  kn::RunAccessoryEditor();
  EXPECT_TRUE(ops.empty());
  // A failed read closes the dialog.
  s->accessoryDone = 0;
  // With accessoryDone cleared, the next opening has to read again, and this makes that read fail.
  opOk = false;
  driver.Expect(IDD_ACC_LIST, [&](DialogProbe& d) {
    d.Timer(6);
    EXPECT_TRUE(d.Closed());
  });
  kn::RunAccessoryEditor();
  EXPECT_EQ(driver.Pending(), 0u);
}

}  // namespace
