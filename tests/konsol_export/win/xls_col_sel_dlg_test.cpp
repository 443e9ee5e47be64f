// The position export on its real template: the save dialog first (cancel ends at once), the
// column list and its double click, the CSV written beside and put in place (or nothing at
// all), and the spreadsheet path against the automation stand-in: unregistered, registered,
// failing, and no server left behind.
#include "legacy/console/export/win/xls_col_sel_dlg.h"

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/export/win/position_export_win.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "standins/sheet_server/sheet_clsid.h"
#include "support/paths.h"
#include "support/probe_ext.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// Copies unit by unit with memcpy, so the target needs no alignment, and writes the terminator as
// well.
void Put(uint8_t* at, const std::u16string& text) {
  for (size_t i = 0; i <= text.size(); ++i) {
    const char16_t c = i < text.size() ? text[i] : u'\0';
    std::memcpy(at + 2 * i, &c, 2);
  }
}

// Two records; counter (96), reason (88) and RPM (776) by record.
struct Rows {
  std::vector<kn::PositionRow> rows = std::vector<kn::PositionRow>(2);
  kn::PositionRowSet set{2, nullptr};
  Rows() {
    std::memset(rows.data(), 0, rows.size() * sizeof(kn::PositionRow));
    for (size_t r = 0; r < 2; ++r) {
      // "1" or "2", giving c1, m1 and 91 for the first record and c2, m2 and 92 for the second.
      // The other fields stay empty.
      const std::u16string n(1, char16_t(u'1' + r));
      Put(rows[r].bytes + 96, u"c" + n);
      Put(rows[r].bytes + 88, u"m" + n);
      Put(rows[r].bytes + 776, u"9" + n);
      Put(rows[r].bytes + 272, u"0");
    }
    set.rows = rows.data();
  }
};

// Returns an empty text when the file can't be opened, so a missing file and an empty one look
// alike; tests ask Exists where the difference matters.
std::string ReadWhole(const std::wstring& path) {
  std::string out;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n) out.append(buffer, n);
  CloseHandle(h);
  return out;
}
void WriteWhole(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(h, bytes.data(), DWORD(bytes.size()), &n, nullptr);
  CloseHandle(h);
}
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Leaves the chosen table rows on, turns every other off by double clicks.
void KeepOnly(DialogProbe& d, std::vector<int> keep) {
  for (int i = 0; i < int(kExportColumnCount); ++i) {
    if (std::find(keep.begin(), keep.end(), i) != keep.end()) continue;
    d.Select(IDC_XLS_COLUMNS_LIST1, i);
    kn_test::ListRowNotify(d, IDC_XLS_COLUMNS_LIST1, NM_DBLCLK, i);
  }
}

int SheetServers() {
  int n = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W e = {};
  // Process32FirstW fails unless the size is set beforehand.
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
    n += _wcsicmp(e.szExeFile, L"sheet_server.exe") == 0;
  CloseHandle(snap);
  return n;
}
// The server ends in its own time after the last release, so this polls: 200 times 50 ms, about 10
// seconds, before giving up.
bool NoSheetServerLeft() {
  for (int i = 0; i < 200; ++i) {
    if (SheetServers() == 0) return true;
    Sleep(50);
  }
  return false;
}

const std::wstring kClsidKey = std::wstring(L"CLSID\\") + kSheetServerClsidText;

// The stand-in registered for the program identifier in this prefix, for one test.
class SheetServerRegistration {
 public:
  // The options follow the quoted path in LocalServer32 and so reach the server as its command
  // line. A caller can pass another path to register a program that doesn't exist.
  explicit SheetServerRegistration(const std::wstring& options, std::wstring exe = std::wstring()) {
    // Clears what a broken-off run may have left, so the keys hold this test's options alone.
    Unregister();
    if (exe.empty())
      exe = kn_test::Widen(kn_test::WinPath(std::string(KN_BINARY_DIR) + "/standins-out/sheet_server.exe"));
    Set(L"Excel.Application\\CLSID", kSheetServerClsidText);
    Set(kClsidKey + L"\\LocalServer32", L"\"" + exe + L"\" " + options);
    Set(kClsidKey + L"\\ProgID", L"Excel.Application");
  }
  ~SheetServerRegistration() { Unregister(); }
  // Static, so a test can make sure nothing is registered without creating an object. A key that
  // is already gone is no problem, as the results are ignored.
  static void Unregister() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Excel.Application");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kClsidKey.c_str());
  }

 private:
  static void Set(const std::wstring& key, const std::wstring& value) {
    HKEY k;
    // A failure ends this function but not the constructor that called it; the test is still
    // marked as failed.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), 0);
    // The null name sets the key's default value, and the size counts bytes with the terminator.
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(2 * (value.size() + 1)));
    RegCloseKey(k);
  }
};

class XlsColSelDlg : public ::testing::Test {
 protected:
  // The resource library and the folder are shared by the whole suite, so files of one test are
  // still there for the next. Tests that reuse a name delete the file first.
  static void SetUpTestSuite() {
    module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    folder = kn_test::FreshFolder("konsol_export_dlg");
  }
  void SetUp() override {
    ASSERT_NE(module, nullptr);
    // Dialog templates are looked up through this handle. The previous one is kept so TearDown can
    // put it back for other suites.
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
  }
  void TearDown() override { AfxSetResourceHandle(old_); }
  static HMODULE module;
  static std::wstring folder;
  HINSTANCE old_ = nullptr;
  Rows rows;
};
HMODULE XlsColSelDlg::module = nullptr;
std::wstring XlsColSelDlg::folder;

TEST_F(XlsColSelDlg, TemplateHoldsEveryControlTheDialogUses) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(module, IDD_XLS_COLUMNS, {IDOK, IDCANCEL, IDC_XLS_COLUMNS_LIST1}));
}

TEST_F(XlsColSelDlg, CancelledSaveDialogEndsAtOnce) {
  for (bool spreadsheet : {false, true}) {
    DialogDriver driver;
    // The empty path stands for a cancelled save dialog.
    driver.ExpectFile(fw::FileKind::Save, L"");
    EXPECT_EQ(RunPositionExport(nullptr, rows.set, spreadsheet), IDCANCEL);
    ASSERT_EQ(driver.Files().size(), 1u);
    EXPECT_EQ(driver.Files()[0].filter, spreadsheet ? L"XLS FILES (*.xls)|*.xls||" : L"CSV FILES (*.csv)|*.csv||");
    EXPECT_EQ(driver.Files()[0].defaultExtension, spreadsheet ? L"xls" : L"csv");
    // The column dialog must not have been opened at all.
    EXPECT_TRUE(driver.Shown().empty());
  }
}

TEST_F(XlsColSelDlg, ColumnListDoubleClickAndTheCsvWritten) {
  const std::wstring path = folder + L"out.csv";
  DialogDriver driver;
  // The callback runs while the dialog is open, inside RunPositionExport, so the expectations have
  // to be queued before that call.
  driver.ExpectFile(fw::FileKind::Save, path).Expect(IDD_XLS_COLUMNS, [&](DialogProbe& d) {
    ASSERT_EQ(d.Rows(IDC_XLS_COLUMNS_LIST1), 64);
    EXPECT_EQ(d.Cell(IDC_XLS_COLUMNS_LIST1, 0, 0), L"CONTADOR DE POSIÇÃO:");
    EXPECT_EQ(d.Cell(IDC_XLS_COLUMNS_LIST1, 63, 0), L"ACESSÓRIO INFORMAÇÃO:");
    for (int r = 0; r < 64; ++r) EXPECT_EQ(d.Cell(IDC_XLS_COLUMNS_LIST1, r, 1), L"Sim");
    EXPECT_EQ(d.ColumnTitle(IDC_XLS_COLUMNS_LIST1, 0), L"");
    EXPECT_EQ(ListView_GetColumnWidth(d.Item(IDC_XLS_COLUMNS_LIST1), 0), 150);
    EXPECT_EQ(ListView_GetColumnWidth(d.Item(IDC_XLS_COLUMNS_LIST1), 1), 80);
    EXPECT_TRUE(ListView_GetExtendedListViewStyle(d.Item(IDC_XLS_COLUMNS_LIST1)) & LVS_EX_FULLROWSELECT);
    // No row selected: nothing flips.
    kn_test::ListRowNotify(d, IDC_XLS_COLUMNS_LIST1, NM_DBLCLK, -1);
    EXPECT_EQ(d.Cell(IDC_XLS_COLUMNS_LIST1, 0, 1), L"Sim");
    // One double click turns the row off and the next turns it on again, which also restores the
    // all-on state KeepOnly needs.
    d.Select(IDC_XLS_COLUMNS_LIST1, 1);
    kn_test::ListRowNotify(d, IDC_XLS_COLUMNS_LIST1, NM_DBLCLK, 1);
    EXPECT_EQ(d.Cell(IDC_XLS_COLUMNS_LIST1, 1, 1), L"Não");
    kn_test::ListRowNotify(d, IDC_XLS_COLUMNS_LIST1, NM_DBLCLK, 1);
    EXPECT_EQ(d.Cell(IDC_XLS_COLUMNS_LIST1, 1, 1), L"Sim");
    KeepOnly(d, {59, 1});  // RPM and the reason, exported in table order
    d.Click(IDOK);
    EXPECT_TRUE(d.Closed());
  });
  EXPECT_EQ(RunPositionExport(nullptr, rows.set, false), IDOK);
  // Column 1 comes before column 59 although KeepOnly was given them the other way round.
  EXPECT_EQ(ReadWhole(path), "ID DO MOTIVO GERADOR:,RPM:\r\nm1,91\r\nm2,92\r\n");
  // The file written beside must be gone once the result is in place.
  EXPECT_FALSE(Exists(path + L".tmp"));
}

TEST_F(XlsColSelDlg, CsvNotWrittenLeavesNothingAndTheDialogOpen) {
  // Three ways to fail: a folder that doesn't exist, a directory occupying the name of the file
  // written beside, and a name of more than 260 characters.
  const std::wstring missing = folder + L"no\\such\\out.csv";
  const std::wstring kept = folder + L"kept.csv";
  WriteWhole(kept, "old");
  CreateDirectoryW((kept + L".tmp").c_str(), nullptr);  // the write beside cannot be made
  const std::wstring tooLong = folder + std::wstring(260, L'x') + L".csv";
  for (const std::wstring& path : {missing, kept, tooLong}) {
    DialogDriver driver;
    driver.ExpectFile(fw::FileKind::Save, path).Expect(IDD_XLS_COLUMNS, [&](DialogProbe& d) {
      d.Click(IDOK);
      // A failed export leaves the dialog open for another attempt, so the callback has to cancel
      // it, and IDCANCEL is the result.
      EXPECT_FALSE(d.Closed());
      d.Click(IDCANCEL);
    });
    EXPECT_EQ(RunPositionExport(nullptr, rows.set, false), IDCANCEL);
    // The CSV path fails without a message, unlike the spreadsheet path with its "fail!".
    EXPECT_TRUE(driver.Messages().empty());
  }
  EXPECT_FALSE(Exists(missing));
  // The existing file keeps its content because the failure comes before anything is put in its
  // place.
  EXPECT_EQ(ReadWhole(kept), "old");
  RemoveDirectoryW((kept + L".tmp").c_str());
}

TEST_F(XlsColSelDlg, SpreadsheetProgramMissingSaysFail) {
  // Not registered, and registered with its program gone.
  for (bool registered : {false, true}) {
    SCOPED_TRACE(registered);
    SheetServerRegistration::Unregister();
    // Held in a pointer so that one pass runs without a registration; in the other it lasts until
    // the pass ends, after the export.
    std::unique_ptr<SheetServerRegistration> registration;
    // Here the class id is found but its server can't be started, so the failure comes one step
    // later than with no registration.
    if (registered) registration = std::make_unique<SheetServerRegistration>(L"", folder + L"gone.exe");
    DialogDriver driver;
    driver.ExpectFile(fw::FileKind::Save, folder + L"none.xls")
        .Expect(IDD_XLS_COLUMNS,
                [&](DialogProbe& d) {
                  d.Click(IDOK);
                  EXPECT_FALSE(d.Closed());
                  d.Click(IDCANCEL);
                })
        .ExpectMessage(0);
    EXPECT_EQ(RunPositionExport(nullptr, rows.set, true), IDCANCEL);
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0].text, L"fail!");
    // The message box has no icon.
    EXPECT_EQ(driver.Messages()[0].type & MB_ICONMASK, 0u);
    EXPECT_FALSE(Exists(folder + L"none.xls"));
  }
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);)
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

TEST_F(XlsColSelDlg, SpreadsheetCallsCellsAndWidthsThroughTheAutomationServer) {
  const std::wstring journal = folder + L"journal.txt";
  // Several tests use this journal name, and calls from an earlier one would spoil the counts
  // below.
  DeleteFileW(journal.c_str());
  SheetServerRegistration registration(L"/journal:" + journal);
  const std::wstring path = folder + L"book.xls";
  DeleteFileW(path.c_str());
  DialogDriver driver;
  driver.ExpectFile(fw::FileKind::Save, path).Expect(IDD_XLS_COLUMNS, [&](DialogProbe& d) {
    KeepOnly(d, {0, 1});
    d.Click(IDOK);
    EXPECT_TRUE(d.Closed());
  });
  EXPECT_EQ(RunPositionExport(nullptr, rows.set, true), IDOK);
  EXPECT_TRUE(driver.Messages().empty());
  // Waits for the server to end before its files are read.
  EXPECT_TRUE(NoSheetServerLeft());

  const std::string dump = ReadWhole(path);
  std::vector<std::string> calls = Lines(dump, "call ");
  ASSERT_FALSE(calls.empty()) << dump;
  // Every call reached another process.
  const std::string pid = calls[0].substr(0, calls[0].find(' '));
  EXPECT_NE(pid, std::to_string(GetCurrentProcessId()));
  // Each line starts with the server's process id. Requiring the same one throughout shows that a
  // single server took all calls; it is then cut off for the comparison.
  for (std::string& c : calls) {
    EXPECT_EQ(c.substr(0, pid.size() + 1), pid + " ");
    c = c.substr(pid.size() + 1);
  }
  // The program is hidden first and the workbook saved last. The first width goes through the
  // column of A1, and the next column is reached by an offset of 0 rows and 1 column. The headings
  // have 20 and 21 characters, so the widths are 21 and 22.
  const std::vector<std::string> want = {
      "Application.Visible put false",
      "Application.Workbooks get",
      "Workbooks.Add call",
      "Workbook.Worksheets get sheet1",
      "Worksheet.Cells get",
      "Cells.Value put ",
      "Cells.Item put 1 1 CONTADOR DE POSIÇÃO:",
      "Worksheet.Range get A1 A1",
      "Cell.EntireColumn get",
      "Range.ColumnWidth put 21",
      "Cells.Item put 2 1 c1",
      "Cells.Item put 3 1 c2",
      "Cells.Item put 1 2 ID DO MOTIVO GERADOR:",
      "Range.Offset get 0 1",
      "Range.ColumnWidth put 22",
      "Cells.Item put 2 2 m1",
      "Cells.Item put 3 2 m2",
      "Workbook.SaveAs call " + std::string(path.begin(), path.end()),
  };
  EXPECT_EQ(calls, want);
  // The dump lists cells row by row, while the calls above went column by column.
  EXPECT_EQ(Lines(dump, "cell "), (std::vector<std::string>{"1,1=CONTADOR DE POSIÇÃO:", "1,2=ID DO MOTIVO GERADOR:",
                                                            "2,1=c1", "2,2=m1", "3,1=c2", "3,2=m2"}));
  EXPECT_EQ(Lines(dump, "width "), (std::vector<std::string>{"1=21", "2=22"}));
  // Left open for the user with the workbook.
  const std::vector<std::string> ended = Lines(ReadWhole(journal), "call ");
  // The dump was written during SaveAs and can't hold later calls; the journal has one more, which
  // shows the program to the user.
  ASSERT_EQ(ended.size(), calls.size() + 1);
  EXPECT_EQ(ended.back(), pid + " Application.Visible put true");
}

TEST_F(XlsColSelDlg, SpreadsheetCallFailingStopsWithFailAndNoServerLeft) {
  // One member fails in the middle of the cells, one at the very end and one before the first
  // cell.
  for (const wchar_t* member : {L"ColumnWidth", L"SaveAs", L"Worksheets"}) {
    SCOPED_TRACE(std::string(member, member + wcslen(member)));
    const std::wstring journal = folder + L"journal.txt";
    DeleteFileW(journal.c_str());
    SheetServerRegistration registration(std::wstring(L"/fail:") + member + L" /journal:" + journal);
    const std::wstring path = folder + L"failed.xls";
    DeleteFileW(path.c_str());
    DialogDriver driver;
    driver.ExpectFile(fw::FileKind::Save, path)
        .Expect(IDD_XLS_COLUMNS,
                [&](DialogProbe& d) {
                  d.Click(IDOK);
                  EXPECT_FALSE(d.Closed());
                  d.Click(IDCANCEL);
                })
        .ExpectMessage(0);
    EXPECT_EQ(RunPositionExport(nullptr, rows.set, true), IDCANCEL);
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0].text, L"fail!");
    EXPECT_TRUE(NoSheetServerLeft());
    // Stopped at the failed call; the program shown, then released.
    const std::vector<std::string> calls = Lines(ReadWhole(journal), "call ");
    // Makes sure the second to last element exists before it is read.
    ASSERT_GE(calls.size(), 2u);
    // The failing call is second to last: no further cell, width or save may follow it, just the
    // one that makes the program visible.
    EXPECT_NE(calls[calls.size() - 2].find(" -> fail"), std::string::npos);
    EXPECT_NE(calls.back().find(" Application.Visible put true"), std::string::npos);
    // With SaveAs itself failing, the test leaves open whether a file exists; the other two fail
    // before saving, so there can be none.
    if (std::wstring(member) != L"SaveAs") {
      EXPECT_FALSE(Exists(path));
    }
  }
}

TEST_F(XlsColSelDlg, OkAndCancelWhileTheProgramWorksChangeNothing) {
  const std::wstring journal = folder + L"journal.txt";
  const std::wstring path = folder + L"poked.xls";
  DeleteFileW(journal.c_str());
  DeleteFileW(path.c_str());
  // Declared outside the callback because the server's options need the dialog's window handle,
  // which exists only once the dialog is open, while the registration has to last until the export
  // is over.
  std::unique_ptr<SheetServerRegistration> registration;
  DialogDriver driver;
  driver.ExpectFile(fw::FileKind::Save, path).Expect(IDD_XLS_COLUMNS, [&](DialogProbe& d) {
    KeepOnly(d, {0});
    // The server posts OK and Cancel to the dialog while it saves.
    wchar_t hwnd[16];
    // The handle is passed as hexadecimal text. Window handles have 32 significant bits, so the
    // cast loses nothing, and 8 digits with the terminator fit into 16 characters.
    swprintf(hwnd, 16, L"%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(d.Hwnd())));
    registration = std::make_unique<SheetServerRegistration>(std::wstring(L"/journal:") + journal + L" /poke:" + hwnd);
    d.Click(IDOK);
    EXPECT_TRUE(d.Closed());
  });
  // IDOK shows that the posted Cancel didn't end the dialog in the middle of the export.
  EXPECT_EQ(RunPositionExport(nullptr, rows.set, true), IDOK);
  EXPECT_TRUE(NoSheetServerLeft());
  registration.reset();
  const std::vector<std::string> calls = Lines(ReadWhole(journal), "call ");
  size_t adds = 0;
  for (const std::string& c : calls) adds += c.find("Workbooks.Add") != std::string::npos;
  // A second Workbooks.Add would mean that the posted OK had started another export.
  EXPECT_EQ(adds, 1u);
}

}  // namespace
}  // namespace konsol
