// The position log dialogs on res_lus's templates, with the legacy library's own position
// files behind the bound exports: the download's requests and counting, the viewer's live
// reloads, clearing, paging, keys, offline rules, the KML range and its failure, save as,
// reloads held back while a nested dialog runs, and the accessory details.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/poslog/win/acc_info_dlg.h"
#include "legacy/console/poslog/win/kml_param_dlg.h"
#include "legacy/console/poslog/win/load_pos_log_dlg.h"
#include "legacy/console/poslog/win/position_info_dlg.h"
#include "legacy/console/routing.h"
#include "legacy/qlp_protocol/pos_kml.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "qlp_files/portable/gsd_fixture.h"
#include "support/paths.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// One command as Record received it. The argument's bytes are copied, so a test can compare them
// long after the call has returned.
struct Sent {
  int32_t command;
  std::vector<uint8_t> record;
};
std::vector<Sent> g_sent;
std::vector<uint32_t> g_operations;
std::vector<std::pair<uint32_t, uint32_t>> g_kmlRanges;
std::u16string g_logFile;
// Any value but 0 makes Operate return it for a KML export without writing the file. SetUp puts it
// back to 0.
int32_t g_failKml = 0;

int32_t QLP_STDCALL Record(int32_t command, void* argument) {
  Sent s{command, {}};
  // The export gets a bare pointer with no length, so the size has to come from the command:
  // kLogRequestSize for 4, one byte for 33. For other commands the record stays empty and just the
  // number is kept.
  const size_t n = command == 4 ? kLogRequestSize : command == 33 ? 1 : 0;
  if (argument && n) s.record.assign(static_cast<uint8_t*>(argument), static_cast<uint8_t*>(argument) + n);
  g_sent.push_back(s);
  return 0;
}

// Notes the operation and then hands it to the real position file code, so the dialogs work on
// actual files while the tests can still see what was asked and in which order.
int32_t QLP_STDCALL Operate(uint32_t operation, void* a, void* b) {
  g_operations.push_back(operation);
  if (operation == kn::POSOP_SET_LOG_FILE) g_logFile = static_cast<const char16_t*>(a);
  if (operation == kn::POSOP_EXPORT_KML) {
    const auto* r = static_cast<const kn::KmlExportRequest*>(a);
    // The range is noted before the forced failure returns, so a failed export shows up in
    // g_kmlRanges too.
    g_kmlRanges.push_back({r->first, r->last});
    if (g_failKml) return g_failKml;
  }
  return kn::PosFileOperate(operation, a, b);
}

// W and U copy unit by unit, which loses nothing because wchar_t is 16 bits wide on Windows, like
// char16_t.
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// A .gsd file of reports with these counters, oldest first.
void WriteGsd(const std::wstring& path, std::initializer_list<uint16_t> counters, bool append = false) {
  // Without append the file is created anew for device id 7. With append it must already exist,
  // and the new records go after the old ones, as live reports would.
  if (!append) {
    ASSERT_TRUE(kn::CreatePositionFile(U(path), 7));
  }
  for (uint16_t c : counters) {
    qlp_test::Report r;
    r.counter = c;
    const auto bytes = r.Bytes();
    // The counter is added to the base number, so neighbouring records differ there too: counter 3
    // gives 1700000003. A failed ASSERT here leaves this helper but not the test that called it.
    ASSERT_TRUE(kn::AppendGsdRecord(U(path), bytes.data(), bytes.size(), 1700000000 + c, nullptr));
  }
}

// Takes a window handle instead of a probe, so the viewer's rows can be counted from inside the
// handler of another dialog.
LRESULT Count(HWND dialog, int id) { return SendMessageW(GetDlgItem(dialog, id), LB_GETCOUNT, 0, 0); }
std::wstring MenuText(HWND dialog, UINT id) {
  // Zeroed first, so an id the menu lacks gives an empty string.
  wchar_t text[128] = {};
  GetMenuStringW(GetMenu(dialog), id, text, 128, MF_BYCOMMAND);
  return text;
}
bool MenuGreyed(HWND dialog, UINT id) { return GetMenuState(GetMenu(dialog), id, MF_BYCOMMAND) & MF_GRAYED; }
// Posted, not sent: the dialog handles the notice once messages are pumped, which is why the
// callers pump before they check anything.
void PostPlain(HWND dialog, WPARAM code, LPARAM value = 0) { PostMessageW(dialog, kNotifyWindowMessage, code, value); }

// Gives each test an empty scratch folder, a session log path inside it, recording exports and
// fresh process and unit state. The live file itself is not created; a test that needs one writes
// it at live_.
class PosLogDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the library is loaded for the first test and stays loaded for the later ones.
    // TearDown therefore restores the handle but frees nothing.
    static HMODULE module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(module, nullptr);
    module_ = module;
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
    // The closing backslash lets the tests append bare file names to dir_.
    dir_ = kn_test::Widen(kn_test::ScratchDir("konsol_poslog")) + L"\\";
    // Files left by an earlier test or run would otherwise show up as old records or existing
    // exports.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    SetSessionPaths(U(dir_), "20260101_000000");
    // Read after SetSessionPaths, since the path is derived from the folder and stamp given there.
    live_ = W(SessionLogPath());
    g_sent.clear();
    g_operations.clear();
    g_kmlRanges.clear();
    g_failKml = 0;
    ProtocolExports e;
    e.sendCommand = Record;
    e.posFileOperate = Operate;
    SetBoundExports(e);
    // Cleared rows and the server busy state live with the process, not with a dialog, so without
    // this one test would leak into the next.
    PositionProcess() = {};
    UnitStateGuard s;
    ResetUnitState(*s);
    // With 5 the download dialog offers its range fields; a later test uses 3, where they are
    // disabled.
    s->modelIndex = 5;
  }
  void TearDown() override {
    SetBoundExports({});
    AfxSetResourceHandle(old_);
  }
  HMODULE module_ = nullptr;
  HINSTANCE old_ = nullptr;
  std::wstring dir_, live_;
};

TEST_F(PosLogDlg, TemplatesHoldEveryControlTheDialogsUse) {
  struct Case {
    UINT dialog;
    std::vector<int> ids;
  } cases[] = {
      {IDD_LOAD_POS_LOG,
       {IDC_LOAD_POS_LOG_BTN_SALVAR_LOG, IDC_LOAD_POS_LOG_BTN_ABRIR, IDC_LOAD_POS_LOG_EDIT1, IDC_LOAD_POS_LOG_EDIT2,
        IDC_LOAD_POS_LOG_EDIT3, IDC_LOAD_POS_LOG_EDIT4, IDC_LOAD_POS_LOG_PROGRESS1}},
      {IDD_POSITION_INFO,
       {IDC_POSITION_INFO_LIST1, IDC_POSITION_INFO_LIST2, IDC_POSITION_INFO_LIST3, IDC_POSITION_INFO_LIST4,
        IDC_POSITION_INFO_LIST5, IDC_POSITION_INFO_LIST6, IDC_POSITION_INFO_LIST7, IDC_POSITION_INFO_LIST8,
        IDC_POSITION_INFO_LIST9, IDC_POSITION_INFO_LIST10, IDC_POSITION_INFO_BTN_ACESSORIOS,
        IDC_POSITION_INFO_CHK_SEMPRE_FOCAR_NA, IDC_POSITION_INFO_BTN_LIMPAR_FORMULARIO, IDC_POSITION_INFO_EDIT1,
        IDC_POSITION_INFO_TEXT1, IDC_POSITION_INFO_TEXT2}},
      {IDD_KML_PARAM, {IDC_KML_PARAM_EDIT1, IDC_KML_PARAM_EDIT2, IDOK, IDCANCEL}},
      {IDD_ACC_INFO, {IDC_ACC_INFO_LIST1, IDC_ACC_INFO_LIST2}},
  };
  // The template's id is streamed into the failure text, as the loop would otherwise not tell
  // which dialog lacks a control.
  for (const Case& c : cases) EXPECT_TRUE(fw::test::ExpectTemplateControls(module_, c.dialog, c.ids)) << c.dialog;
}

TEST_F(PosLogDlg, DownloadNamesTheFileRequestsTheRangeAndCountsParts) {
  DialogDriver driver;
  driver
      .Expect(IDD_LOAD_POS_LOG,
              [&](DialogProbe& d) {
                // No file has been chosen yet, so there is nowhere to put a download.
                EXPECT_FALSE(d.Enabled(IDC_LOAD_POS_LOG_BTN_ABRIR));
                EXPECT_TRUE(d.Enabled(IDC_LOAD_POS_LOG_EDIT3));
                d.Click(IDC_LOAD_POS_LOG_BTN_SALVAR_LOG);
                // The check for the ending is case sensitive: "part.LOG" does not count as ending
                // in ".log" and gets it appended, while "a.log" in the next test stays as it is.
                EXPECT_EQ(d.Text(IDC_LOAD_POS_LOG_EDIT1), dir_ + L"part.LOG.log");
                EXPECT_EQ(W(g_logFile), dir_ + L"part.LOG.log");
                d.Type(IDC_LOAD_POS_LOG_EDIT4, L"3x");  // digits only
                d.Type(IDC_LOAD_POS_LOG_EDIT3, L"2");
                d.Click(IDC_LOAD_POS_LOG_BTN_ABRIR);
                ASSERT_EQ(g_sent.size(), 1u);
                EXPECT_EQ(g_sent[0].command, 4);
                // The first byte is 1 to start and 0 to stop. Then come two 16-bit numbers, low
                // byte first: 3 from EDIT4 and 2 from EDIT3.
                EXPECT_EQ(g_sent[0].record, (std::vector<uint8_t>{1, 3, 0, 2, 0}));
                EXPECT_EQ(d.Text(IDC_LOAD_POS_LOG_BTN_ABRIR), L"Cancelar");
                // Another file mid-download would drop the rest of it.
                EXPECT_FALSE(d.Enabled(IDC_LOAD_POS_LOG_BTN_SALVAR_LOG));
                // Announces the download. The low word, 3, is the number of parts that the counter
                // and the progress bar run to.
                PostPlain(d.Hwnd(), 1133, 0x20003);
                d.Pump();
                for (int i = 0; i < 3; ++i) {
                  // Each 1134 stands for one part received, so the second gives "2/3". The third
                  // reaches the total, which ends the download and turns the button back to
                  // "Carregar".
                  PostPlain(d.Hwnd(), 1134);
                  d.Pump();
                  if (i == 1) {
                    EXPECT_EQ(d.Text(IDC_LOAD_POS_LOG_EDIT2), L"2/3");
                  }
                }
                EXPECT_EQ(d.Text(IDC_LOAD_POS_LOG_EDIT2), L"3/3");
                EXPECT_EQ(SendMessageW(d.Item(IDC_LOAD_POS_LOG_PROGRESS1), PBM_GETPOS, 0, 0), 3);
                EXPECT_EQ(d.Text(IDC_LOAD_POS_LOG_BTN_ABRIR), L"Carregar");
                EXPECT_TRUE(d.Enabled(IDC_LOAD_POS_LOG_BTN_SALVAR_LOG));
                d.Type(IDC_LOAD_POS_LOG_EDIT4, L"0");
                d.Click(IDC_LOAD_POS_LOG_BTN_ABRIR);
                // EDIT3 was last given 2, yet both numbers go out as 0: a 0 in EDIT4 drops the
                // range altogether.
                EXPECT_EQ(g_sent.back().record, (std::vector<uint8_t>{1, 0, 0, 0, 0}));
                // A total of 0 ends the download at once, with no 1134 to wait for.
                PostPlain(d.Hwnd(), 1133, 0);
                d.Pump();
                EXPECT_EQ(d.Text(IDC_LOAD_POS_LOG_BTN_ABRIR), L"Carregar");
                d.Click(IDC_LOAD_POS_LOG_BTN_ABRIR);
                d.Click(IDC_LOAD_POS_LOG_BTN_ABRIR);  // the cancel
                EXPECT_EQ(g_sent.back().record, (std::vector<uint8_t>{0, 0, 0, 0, 0}));
                // Left running on purpose, so that closing the dialog has something to stop.
                d.Click(IDC_LOAD_POS_LOG_BTN_ABRIR);
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectFile(fw::FileKind::Save, dir_ + L"part.LOG")
      .ExpectMessage(227)
      .ExpectMessage(228);
  CLoadPosLog().DoModal();
  // Three parts, an empty log, a start and its cancel, then a start and the stop sent on closing:
  // 1 + 1 + 2 + 2.
  ASSERT_EQ(g_sent.size(), 6u);
  EXPECT_EQ(g_sent.back().record, (std::vector<uint8_t>{0, 0, 0, 0, 0}));  // closing stops it
  ASSERT_EQ(driver.Files().size(), 1u);
  EXPECT_EQ(driver.Files()[0].filter, L"POSITION LOG Files (*.log)|*.log||");
  // The file dialog is asked neither to confirm overwriting nor to supply an extension; the ".log"
  // seen above is added by the download dialog itself.
  EXPECT_FALSE(driver.Files()[0].askOverwrite);
  EXPECT_TRUE(driver.Files()[0].defaultExtension.empty());
}

TEST_F(PosLogDlg, DownloadOfTheFirstModelsTakesNoRange) {
  {
    UnitStateGuard s;
    // Set before the dialog is built, because its first checks already expect the range fields to
    // be disabled.
    s->modelIndex = 3;
  }
  DialogDriver driver;
  driver
      .Expect(IDD_LOAD_POS_LOG,
              [&](DialogProbe& d) {
                EXPECT_FALSE(d.Enabled(IDC_LOAD_POS_LOG_EDIT3));
                EXPECT_FALSE(d.Enabled(IDC_LOAD_POS_LOG_EDIT4));
                d.Click(IDC_LOAD_POS_LOG_BTN_SALVAR_LOG);
                d.Click(IDC_LOAD_POS_LOG_BTN_ABRIR);
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectFile(fw::FileKind::Save, dir_ + L"a.log");
  CLoadPosLog().DoModal();
  EXPECT_EQ(W(g_logFile), dir_ + L"a.log");
  // The start, with both numbers 0 as no range can be typed, and the stop sent when the dialog
  // closes during the download.
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0].record, (std::vector<uint8_t>{1, 0, 0, 0, 0}));
  EXPECT_EQ(g_sent[1].record, (std::vector<uint8_t>{0, 0, 0, 0, 0}));
}

TEST_F(PosLogDlg, LiveReloadsFollowOrKeepTheRecordClearAndPage) {
  WriteGsd(live_, {1, 2, 3});
  DialogDriver driver;
  driver.Expect(IDD_POSITION_INFO, [&](DialogProbe& d) {
    EXPECT_EQ(d.Title(), L"Informação de posição recebida");
    ASSERT_EQ(d.Items(IDC_POSITION_INFO_LIST10).size(), 3u);
    // The list runs newest first, the reverse of the file, so row 0 is counter 3. The "1 / 3"
    // below counts rows from 1.
    EXPECT_EQ(d.Items(IDC_POSITION_INFO_LIST10)[0].rfind(L"Posição 3 de ", 0), 0u);
    EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"1 / 3");
    EXPECT_EQ(d.ColumnTitle(IDC_POSITION_INFO_LIST1, 0), L"Informações principais:");
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 2, 0), L"CONTADOR DE POSIÇÃO:");
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 2, 1), L"3");
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 0, 1), L"7");  // the file's device id
    EXPECT_FALSE(d.Enabled(IDC_POSITION_INFO_BTN_ACESSORIOS));
    EXPECT_EQ(d.Checked(IDC_POSITION_INFO_CHK_SEMPRE_FOCAR_NA), BST_CHECKED);
    // Following is on, so after this reload the viewer moves to the new first row, counter 5.
    WriteGsd(live_, {4, 5}, true);
    PostPlain(d.Hwnd(), 1132);
    d.Pump();
    EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"1 / 5");
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 2, 1), L"5");
    d.Click(IDC_POSITION_INFO_CHK_SEMPRE_FOCAR_NA);
    // The rows are 5, 4, 3, 2, 1, so index 2 is counter 3.
    d.Select(IDC_POSITION_INFO_LIST10, 2);
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 2, 1), L"3");
    WriteGsd(live_, {6}, true);
    PostPlain(d.Hwnd(), 1132);
    d.Pump();
    // One new row on top pushes counter 3 from index 2 to 3. The place is moved by the growth in
    // rows: 3 - 5 + 6 = 4.
    EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"4 / 6");  // the same record
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 2, 1), L"3");
    EXPECT_EQ(d.Selected(IDC_POSITION_INFO_LIST10), 3);
    d.Key(IDC_POSITION_INFO_LIST10, VK_PRIOR);
    EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"3 / 6");
    // From row 3 the two commands lead to 5, the first key to 6, and the second key has nowhere
    // further to go. Menu and keys share the same stepping.
    d.Command(ID_POS_PROXIMO_PAGEDOWN);
    d.Command(ID_POS_PROXIMO_PAGEDOWN);
    d.Key(IDC_POSITION_INFO_LIST10, VK_NEXT);
    d.Key(IDC_POSITION_INFO_LIST10, VK_NEXT);  // past the oldest: stays
    EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"6 / 6");
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 2, 1), L"1");
    d.Click(IDC_POSITION_INFO_BTN_LIMPAR_FORMULARIO);
    EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"0 / 0");
    EXPECT_TRUE(d.Items(IDC_POSITION_INFO_LIST10).empty());
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 2, 1), L"");
    WriteGsd(live_, {7}, true);
    PostPlain(d.Hwnd(), 1132);
    d.Pump();
    // The file now holds seven records. The six cleared ones are skipped from its old end, which
    // leaves counter 7 alone.
    ASSERT_EQ(d.Items(IDC_POSITION_INFO_LIST10).size(), 1u);  // only what came after
    EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"1 / 1");
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 2, 1), L"7");
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  CPositionInfo().DoModal();
  // The labels have to be set before rows are built from them, and the library's memory is
  // released as the last operation.
  EXPECT_EQ(g_operations.front(), kn::POSOP_SET_LABELS);
  EXPECT_EQ(g_operations.back(), kn::POSOP_FREE);
  EXPECT_EQ(PositionProcess().clearedRows, 6u);  // lives on with the process
}

TEST_F(PosLogDlg, LiveReloadAfterAnOpenedFileStartsAfresh) {
  const std::wstring opened = dir_ + L"opened.log";
  WriteGsd(opened, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  WriteGsd(live_, {21, 22, 23});
  DialogDriver driver;
  driver
      .Expect(IDD_POSITION_INFO,
              [&](DialogProbe& d) {
                // With following off the viewer tries to keep its place, which is the case that
                // needs care when the file behind the rows changes.
                d.Click(IDC_POSITION_INFO_CHK_SEMPRE_FOCAR_NA);
                d.Command(ID_POS_ABRIR);
                EXPECT_EQ(d.Title(), opened);
                EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"1 / 10");
                d.Select(IDC_POSITION_INFO_LIST10, 2);
                // index 3 - 10 + 3 would fall below 1
                PostPlain(d.Hwnd(), 1132);
                d.Pump();
                EXPECT_EQ(d.Title(), L"Informação de posição recebida");
                EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"1 / 3");
                // This takes the second of the three queued file answers, the same opened file
                // again.
                d.Command(ID_POS_ABRIR);
                d.Click(IDC_POSITION_INFO_BTN_LIMPAR_FORMULARIO);  // clears 10 rows
                PostPlain(d.Hwnd(), 1132);
                d.Pump();
                // the ten cleared rows were the opened file's: the live file's three stay
                EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"1 / 3");
                EXPECT_EQ(d.Items(IDC_POSITION_INFO_LIST10).size(), 3u);
                d.Select(IDC_POSITION_INFO_LIST10, 1);
                EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"2 / 3");
                // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so the notification is sent
                // by hand. The dialog then finds no selected row and must keep the one it shows.
                SendMessageW(d.Item(IDC_POSITION_INFO_LIST10), LB_SETCURSEL, WPARAM(-1), 0);
                SendMessageW(d.Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_POSITION_INFO_LIST10, LBN_SELCHANGE),
                             LPARAM(d.Item(IDC_POSITION_INFO_LIST10)));
                EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"2 / 3");  // no selection: ignored
                d.Command(ID_POS_ABRIR);
                // The third answer names a file that does not exist. The viewer drops its rows and
                // says so in the title, instead of keeping the previous file's rows.
                EXPECT_EQ(d.Title(), L"Nenhum arquivo de log de posições foi aberto");
                EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"0 / 0");
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectFile(fw::FileKind::Open, opened)
      .ExpectFile(fw::FileKind::Open, opened)
      .ExpectFile(fw::FileKind::Open, dir_ + L"missing.log");
  CPositionInfo().DoModal();
}

TEST_F(PosLogDlg, SaveAsCopiesTheFileLoaded) {
  const std::wstring opened = dir_ + L"opened.log";
  WriteGsd(opened, {1, 2});
  WriteGsd(live_, {5});
  DialogDriver driver;
  driver
      .Expect(IDD_POSITION_INFO,
              [&](DialogProbe& d) {
                // The typed name has no extension and gets ".log", as the comparison with "live
                // copy.log" shows.
                d.Command(ID_POS_SALVAR_COMO);  // the live file
                d.Command(ID_POS_ABRIR);
                d.Command(ID_POS_ABRIR);  // fails: the title is no path now
                // The source is the last file that loaded, so after the failed open this still
                // copies opened.log.
                d.Command(ID_POS_SALVAR_COMO);
                // The folder in this answer does not exist, so the copy fails and the error
                // message queued below is shown.
                d.Command(ID_POS_SALVAR_COMO);
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectFile(fw::FileKind::Save, dir_ + L"live copy")
      .ExpectFile(fw::FileKind::Open, opened)
      .ExpectFile(fw::FileKind::Open, dir_ + L"missing.log")
      .ExpectFile(fw::FileKind::Save, dir_ + L"copy.log")
      .ExpectFile(fw::FileKind::Save, dir_ + L"no\\such\\folder\\copy")
      .ExpectMessage(IDS_UNEXPECTED_ERROR);
  CPositionInfo().DoModal();
  auto bytes = [](const std::wstring& p) {
    // A file that cannot be opened reads as an empty string. The check that opened.log is not
    // empty keeps two missing files from passing as equal.
    std::ifstream f(std::filesystem::path(p), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  EXPECT_EQ(bytes(dir_ + L"live copy.log"), bytes(live_));
  EXPECT_EQ(bytes(dir_ + L"copy.log"), bytes(opened));
  EXPECT_FALSE(bytes(opened).empty());
  EXPECT_EQ(driver.Messages().back().type & MB_ICONMASK, UINT(MB_ICONERROR));
}

TEST_F(PosLogDlg, KmlRangeInFileOrderAndItsFailure) {
  WriteGsd(live_, {1, 2, 3, 4});
  const std::wstring kml = dir_ + L"out.kml";
  DialogDriver driver;
  driver.Expect(IDD_POSITION_INFO, [&](DialogProbe& d) {
    d.Command(ID_POS_EXPORTAR_KML);
    // Set between the two exports: the first writes a real file, the second gets -992 from
    // Operate.
    g_failKml = -992;
    d.Command(ID_POS_EXPORTAR_KML);
    d.Click(IDC_POSITION_INFO_BTN_LIMPAR_FORMULARIO);
    // The empty viewer answers with message 598 before asking for a file, a colour or a range.
    d.Command(ID_POS_EXPORTAR_KML);  // nothing shown
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  driver.ExpectFile(fw::FileKind::Save, kml).ExpectColour(RGB(1, 2, 3));
  driver.Expect(IDD_KML_PARAM, [](DialogProbe& d) {
    EXPECT_EQ(d.Text(IDC_KML_PARAM_EDIT1), L"1");
    EXPECT_EQ(d.Text(IDC_KML_PARAM_EDIT2), L"4");
    // Row numbers run from 1 to 4 here, so 0 and 5 fall just outside. Each is refused with message
    // 596 and the dialog stays open for another try.
    for (const wchar_t* bad : {L"0", L"5"}) {
      d.Type(IDC_KML_PARAM_EDIT1, bad);
      d.Click(IDOK);
    }
    d.Type(IDC_KML_PARAM_EDIT1, L"1");
    d.Type(IDC_KML_PARAM_EDIT2, L"5");
    d.Click(IDOK);
    EXPECT_FALSE(d.Closed());
    // First and last may be equal, which exports a single row.
    d.Type(IDC_KML_PARAM_EDIT2, L"1");
    d.Click(IDOK);
  });
  // Three refused ranges, 0 to 4, 5 to 4 and 1 to 5, then 599 for the export that worked.
  driver.ExpectMessage(596).ExpectMessage(596).ExpectMessage(596).ExpectMessage(599);
  driver.ExpectFile(fw::FileKind::Save, kml).ExpectColour(RGB(1, 2, 3));
  driver.Expect(IDD_KML_PARAM, [](DialogProbe& d) {
    d.Type(IDC_KML_PARAM_EDIT1, L"2");
    d.Click(IDOK);
  });
  driver.ExpectMessage(IDS_UNEXPECTED_ERROR).ExpectMessage(598);
  CPositionInfo().DoModal();
  // Rows are counted newest first but the library wants file order from 0, so row n of 4 becomes 4
  // - n. Row 1 alone gives {3, 3}; rows 2 to 4 give {0, 2}, with the ends swapped.
  EXPECT_EQ(g_kmlRanges, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 3}, {0, 2}}));
  EXPECT_TRUE(std::filesystem::exists(kml));
  ASSERT_GE(driver.Files().size(), 1u);
  EXPECT_EQ(driver.Files()[0].filter, L"KML FILES (*.kml)|*.kml||");
  EXPECT_EQ(driver.Files()[0].defaultExtension, L"kml");
  ASSERT_GE(driver.Colours().size(), 1u);
  EXPECT_EQ(driver.Colours()[0].title, L"Selecione a cor da linha:");
  const auto& m = driver.Messages();
  // Three times 596, then 599, the unexpected error and 598. Index 4 is therefore the failed
  // export.
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
  EXPECT_EQ(m[4].type & MB_ICONMASK, UINT(MB_ICONERROR));
}

TEST_F(PosLogDlg, ReportsDuringANestedDialogReloadAfterIt) {
  WriteGsd(live_, {1, 2});
  // Kept outside the handlers, because the KML dialog's handler has to reach the viewer beneath
  // it.
  HWND viewer = nullptr;
  DialogDriver driver;
  driver.Expect(IDD_POSITION_INFO, [&](DialogProbe& d) {
    viewer = d.Hwnd();
    d.Command(ID_POS_EXPORTAR_KML);
    // The command returns after the nested dialogs have closed. The reload held back meanwhile has
    // been made up for by then, with no further notice.
    EXPECT_EQ(Count(viewer, IDC_POSITION_INFO_LIST10), 3);  // reloaded after the export
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  driver.ExpectFile(fw::FileKind::Save, dir_ + L"x.kml").ExpectColour(RGB(9, 9, 9));
  driver.Expect(IDD_KML_PARAM, [&](DialogProbe& d) {
    WriteGsd(live_, {3}, true);
    // Sent to the viewer, not to the dialog on top. Pumping delivers it all the same, as both
    // windows belong to this thread.
    PostPlain(viewer, 1132);
    d.Pump();
    EXPECT_EQ(Count(viewer, IDC_POSITION_INFO_LIST10), 2);  // the rows stay while it runs
    d.Click(IDOK);
  });
  driver.ExpectMessage(599);
  CPositionInfo().DoModal();
  // The range covers the two rows the dialog was opened with, although the file already holds
  // three records.
  EXPECT_EQ(g_kmlRanges, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
}

struct ExportCall {
  bool spreadsheet;
  uint32_t count;
  // The viewer's row count while the export ran, taken after the live notice was delivered.
  LRESULT itemsDuring;
};
std::vector<ExportCall> g_exports;
// SetPositionRowsExport is given a plain function, which cannot capture, so the viewer and the
// live path reach FakeExport through globals.
HWND g_viewer = nullptr;
std::wstring g_live;

// Stands for the column choice: a live report arrives while it runs.
INT_PTR FakeExport(CWnd*, const kn::PositionRowSet& rows, bool spreadsheet) {
  WriteGsd(g_live, {9}, true);
  PostPlain(g_viewer, 1132);
  // Delivers the notice while the export still holds its reference to the rows. A reload now would
  // change them under it, so itemsDuring has to match the count passed in.
  fw::PumpPending();
  g_exports.push_back({spreadsheet, rows.count, Count(g_viewer, IDC_POSITION_INFO_LIST10)});
  return IDOK;
}

TEST_F(PosLogDlg, RowExportsByModeHoldTheRows) {
  WriteGsd(live_, {1, 2});
  g_live = live_;
  g_exports.clear();
  // The hook outlives the dialog, so it is taken out again after DoModal.
  SetPositionRowsExport(&FakeExport);
  DialogDriver driver;
  driver.Expect(IDD_POSITION_INFO, [&](DialogProbe& d) {
    g_viewer = d.Hwnd();
    d.Command(ID_POS_EXPORTAR_CSV);
    EXPECT_EQ(Count(g_viewer, IDC_POSITION_INFO_LIST10), 3);  // reloaded after it
    d.Command(ID_POS_EXPORTAR_XLS);
    d.Click(IDC_POSITION_INFO_BTN_LIMPAR_FORMULARIO);
    // The cleared viewer gives 598 and does not call the hook, hence two calls from three
    // commands.
    d.Command(ID_POS_EXPORTAR_CSV);
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  driver.ExpectMessage(599).ExpectMessage(598);
  CPositionInfo().DoModal();
  SetPositionRowsExport(nullptr);
  ASSERT_EQ(g_exports.size(), 2u);
  EXPECT_FALSE(g_exports[0].spreadsheet);
  EXPECT_EQ(g_exports[0].count, 2u);
  EXPECT_EQ(g_exports[0].itemsDuring, 2);
  EXPECT_TRUE(g_exports[1].spreadsheet);
  // The record added during the first export was loaded once that ended, so the second starts with
  // three rows.
  EXPECT_EQ(g_exports[1].count, 3u);
}

TEST_F(PosLogDlg, PositionRequestAndServerBusyByLink) {
  WriteGsd(live_, {1});
  for (uint8_t offline : {0, 1}) {
    g_sent.clear();
    // The server busy state outlives a dialog, so the pass before must not decide the menu text of
    // this one.
    PositionProcess() = {};
    DialogDriver driver;
    driver.Expect(IDD_POSITION_INFO, [&](DialogProbe& d) {
      EXPECT_EQ(MenuGreyed(d.Hwnd(), ID_POS_PEDIR_POSICAO_ATUAL_F5), offline == 1);
      EXPECT_EQ(MenuGreyed(d.Hwnd(), ID_POS_SERVIDOR_OCUPADO), offline == 1);
      EXPECT_EQ(MenuText(d.Hwnd(), ID_POS_SERVIDOR_OCUPADO), L"Servidor ocupado");
      // The key does not go through the greyed menu item, so the offline rule has to hold for it
      // separately.
      d.Key(IDC_POSITION_INFO_LIST10, VK_F5);
      if (!offline) {
        d.Command(ID_POS_SERVIDOR_OCUPADO);
        // The text names what the next click will do. The template's own "Servidor ocupado" is
        // replaced at the first click and does not come back.
        EXPECT_EQ(MenuText(d.Hwnd(), ID_POS_SERVIDOR_OCUPADO), L"Definir servidor como não ocupado");
        d.Command(ID_POS_SERVIDOR_OCUPADO);
        EXPECT_EQ(MenuText(d.Hwnd(), ID_POS_SERVIDOR_OCUPADO), L"Definir servidor como ocupado");
        d.Command(ID_POS_SERVIDOR_OCUPADO);
      }
      PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
      d.Pump();
    });
    CPositionInfo viewer;
    // Has to be set before DoModal, as the menu is already checked when the dialog first appears.
    viewer.m_offline = offline;
    viewer.DoModal();
    if (offline) {
      EXPECT_TRUE(g_sent.empty());
    } else {
      // One 26 from F5, then a 33 for each of the three clicks, carrying 1, 0 and 1.
      ASSERT_EQ(g_sent.size(), 4u);
      EXPECT_EQ(g_sent[0].command, 26);
      EXPECT_EQ(g_sent[1].command, 33);
      EXPECT_EQ(g_sent[1].record, std::vector<uint8_t>{1});
      EXPECT_EQ(g_sent[2].record, std::vector<uint8_t>{0});
      EXPECT_EQ(PositionProcess().serverBusy, 1);  // outlives the dialog
    }
  }
}

TEST_F(PosLogDlg, AccessoriesOfTheShownRecord) {
  qlp_test::Report r;
  r.flags = 0x02;
  r.inputs = 0x20;
  // The two blocks differ in their second value, 32 and 242, which makes the first a module and
  // the second a tag in the checks below.
  for (auto block : {qlp_test::Accessory(1234, 32, 0x51, 0x07, 0x60), qlp_test::Accessory(1, 242, 0, 0, 0)})
    qlp_test::AppendBytes(&r.tail, block.data(), block.size());
  ASSERT_TRUE(kn::CreatePositionFile(U(live_), 7));
  const auto bytes = r.Bytes();
  ASSERT_TRUE(kn::AppendGsdRecord(U(live_), bytes.data(), bytes.size(), 1700000000, nullptr));
  DialogDriver driver;
  driver.Expect(IDD_POSITION_INFO, [&](DialogProbe& d) {
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST5, 0, 1), L"2");
    // Enabled here because the record carries accessories; for the plain reports of an earlier
    // test the button is disabled.
    d.Click(IDC_POSITION_INFO_BTN_ACESSORIOS);
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  driver.Expect(IDD_ACC_INFO, [](DialogProbe& d) {
    // The module is listed by its number, the tag by the word "Tag" instead of its 1.
    EXPECT_EQ(d.Items(IDC_ACC_INFO_LIST1), (std::vector<std::wstring>{L"1234", L"Tag"}));
    EXPECT_EQ(d.Columns(IDC_ACC_INFO_LIST2), 2);
    EXPECT_EQ(d.ColumnTitle(IDC_ACC_INFO_LIST2, 0), L"Informações");
    // Nothing has been selected yet, so the dialog opens on the first accessory by itself.
    EXPECT_EQ(d.Cell(IDC_ACC_INFO_LIST2, 0, 0), L"MODELO DO MÓDULO:");
    EXPECT_EQ(d.Cell(IDC_ACC_INFO_LIST2, 0, 1), L"LQ 400");
    EXPECT_EQ(d.Rows(IDC_ACC_INFO_LIST2), 9);
    d.Select(IDC_ACC_INFO_LIST1, 1);
    // Selecting the tag rebuilds the list with another layout: three columns instead of two, and
    // 48 rows numbered from 1, so index 47 reads "48".
    EXPECT_EQ(d.Columns(IDC_ACC_INFO_LIST2), 3);
    EXPECT_EQ(d.ColumnTitle(IDC_ACC_INFO_LIST2, 2), L"TAG Status");
    EXPECT_EQ(d.Rows(IDC_ACC_INFO_LIST2), 48);
    EXPECT_EQ(d.Cell(IDC_ACC_INFO_LIST2, 47, 0), L"48");
    EXPECT_EQ(d.Cell(IDC_ACC_INFO_LIST2, 0, 1), L"unread");
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  CPositionInfo().DoModal();
}

}  // namespace
}  // namespace konsol
