// The GPS log list and its view on their real templates: loading text and binary logs, the
// rows, the fix and analysis trees, the interval, the KML beside the log, and what is kept.
#include "legacy/console/gpslog/win/gps_dialogs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/points_trees.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/unit_state.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// The dialogs have no cancel button: the user closes them with the close box.
void CloseBox(DialogProbe& d) {
  // Posting returns at once and leaves the message in the queue; the pump then delivers it, as a
  // real click on the close box would arrive.
  PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
  d.Pump();
}

// Two GGA sentences make two rows. The GSA between them gives the first position mode 3, while the
// second reports two satellites and has no GSA after it, so the tests expect TRUE and then FALSE.
const char kNmea[] =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
    "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
    "$GPGGA,123520,4807.038,N,01131.000,E,1,02,1.5,545.4,M,46.9,M,,*47\r\n";

// Builds one 36-byte record: packed time at 0, six floats at 4 to 27, satellite count at 28, fixed
// flag at 29, and the rest zero. After the coordinates the floats are altitude, direction, speed
// and HDOP, as the row test for the binary log shows.
std::string GsdRecord(uint32_t h, uint32_t m, uint32_t s, float lat, float lon, uint8_t sats, uint8_t fixed) {
  std::string r(36, '\0');
  // Minutes and seconds take six bits each, so 9:08:07 becomes 9 * 4096 + 8 * 64 + 7 = 37383.
  const uint32_t t = h << 12 | m << 6 | s;
  const float f[] = {lat, lon, 10.0f, 90.0f, 5.0f, 1.5f};
  std::memcpy(&r[0], &t, 4);
  std::memcpy(&r[4], f, sizeof f);
  r[28] = char(sats);
  r[29] = char(fixed);
  return r;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Has the name of the Win32 call and hides it inside this namespace, so the call below needs its
// leading "::". A failed assertion here leaves this helper, not the test that called it.
void WriteFile(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &n, nullptr);
  // The file was opened without sharing, so it must be closed before the dialog can read it.
  CloseHandle(h);
}

std::vector<std::wstring> Row(DialogProbe& d, int row) {
  std::vector<std::wstring> out;
  for (int c = 0; c < 10; ++c) out.push_back(d.Cell(IDC_GPS_DATA_LIST_LIST1, row, c));
  return out;
}

// The log under test is one object for the whole process. It is reset before and after each test,
// so fixes, path and sending state do not leak from one test to the next.
class GpsDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the library is loaded once and stays loaded; the templates remain valid for later
    // tests.
    static HMODULE module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(module, nullptr);
    // Saved before the switch so that TearDown can put the former resource module back.
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
    ProcessGpsLog().Reset();
    dir_ = kn_test::FreshFolder("konsol_gpslog");
    WriteFile(dir_ + L"drive.txt", kNmea);
    // The first record has negative coordinates, which the list must show as S and W with positive
    // numbers. The second has its fixed flag at 0.
    WriteFile(dir_ + L"drive.gsd",
              GsdRecord(9, 8, 7, -23.5f, -46.25f, 9, 1) + GsdRecord(9, 8, 8, 1.0f, 2.0f, 2, 0) + std::string(28, 'x'));
  }
  void TearDown() override {
    ProcessGpsLog().Reset();
    AfxSetResourceHandle(old_);
  }
  HINSTANCE old_ = nullptr;
  std::wstring dir_;
};

TEST_F(GpsDialogs, TemplatesHoldEveryControl) {
  HMODULE m = AfxGetResourceHandle();
  EXPECT_TRUE(fw::test::ExpectTemplateControls(
      m, IDD_GPS_DATA_LIST,
      {IDC_GPS_DATA_LIST_LIST1, IDC_GPS_DATA_LIST_BTN_LOCALIZAR, IDC_GPS_DATA_LIST_BTN_ANALISAR,
       IDC_GPS_DATA_LIST_BTN_ENVIAR, IDC_GPS_DATA_LIST_BTN_SALVAR, IDC_GPS_DATA_LIST_EDIT1}));
  EXPECT_TRUE(fw::test::ExpectTemplateControls(m, IDD_GPS_VIEW, {IDC_GPS_VIEW_TREE1}));
}

TEST_F(GpsDialogs, ButtonsNeedALoadedLog) {
  DialogDriver driver;
  // The handler is queued now and runs inside RunGpsDataList, once the dialog is open. Expected
  // messages and files must therefore be queued before that call too.
  driver.Expect(IDD_GPS_DATA_LIST, [&](DialogProbe& d) {
    EXPECT_EQ(d.Text(IDC_GPS_DATA_LIST_EDIT1), L"1");
    EXPECT_EQ(d.Columns(IDC_GPS_DATA_LIST_LIST1), 10);
    EXPECT_EQ(d.ColumnTitle(IDC_GPS_DATA_LIST_LIST1, 7), L"Svn");
    d.Click(IDC_GPS_DATA_LIST_BTN_ANALISAR);
    d.Click(IDC_GPS_DATA_LIST_BTN_ENVIAR);
    d.Click(IDC_GPS_DATA_LIST_BTN_SALVAR);
    // Sending would normally end the dialog, so this shows that the refusal left it open.
    EXPECT_FALSE(d.Closed());
    CloseBox(d);
  });
  driver.ExpectMessage(324).ExpectMessage(324).ExpectMessage(324);
  EXPECT_EQ(RunGpsDataList(nullptr), IDCANCEL);
  // Zero pending means that all three warnings really appeared, one for each button.
  EXPECT_EQ(driver.Pending(), 0u);
  for (const fw::MessageRequest& m : driver.Messages()) EXPECT_TRUE(m.type & MB_ICONWARNING);
}

TEST_F(GpsDialogs, TextLogListedViewedAnalysedAndSaved) {
  DialogDriver driver;
  driver.Expect(IDD_GPS_DATA_LIST, [&](DialogProbe& d) {
    d.Click(IDC_GPS_DATA_LIST_BTN_LOCALIZAR);
    // An assertion in a handler leaves just the handler, so the dialog is not closed by it.
    ASSERT_EQ(d.Rows(IDC_GPS_DATA_LIST_LIST1), 2);
    const std::vector<std::wstring> first = Row(d, 0);
    EXPECT_EQ(first[0], L"1");
    EXPECT_EQ(first[1], L"TRUE");
    EXPECT_EQ(first[2].substr(0, 5), L"N 48.");
    EXPECT_EQ(first[3].substr(0, 5), L"E 11.");
    EXPECT_EQ(first[4], L"545.400");
    EXPECT_EQ(first[7], L"8");
    // 0.90 is the HDOP of the GGA sentence; the GSA after it says 1.3.
    EXPECT_EQ(first[8], L"0.90");
    EXPECT_EQ(Row(d, 1)[1], L"FALSE");
    // Opens the view that the first IDD_GPS_VIEW handler answers. The analysis button opens the
    // second, so the two handlers must stay in this order.
    fw::test::DoubleClickListRow(d.Item(IDC_GPS_DATA_LIST_LIST1), 0);
    d.Click(IDC_GPS_DATA_LIST_BTN_ANALISAR);
    d.Click(IDC_GPS_DATA_LIST_BTN_SALVAR);
    EXPECT_TRUE(Exists(dir_ + L"drive.kml"));
    // 11 is just above the range of 1 to 10: message 323 appears, the dialog stays open and the
    // focus returns to the field.
    d.Type(IDC_GPS_DATA_LIST_EDIT1, L"11");
    d.Click(IDC_GPS_DATA_LIST_BTN_ENVIAR);
    EXPECT_FALSE(d.Closed());
    EXPECT_EQ(GetFocus(), d.Item(IDC_GPS_DATA_LIST_EDIT1));
    // A valid interval lets the same button end the dialog with IDOK, so no CloseBox follows.
    d.Type(IDC_GPS_DATA_LIST_EDIT1, L"3");
    d.Click(IDC_GPS_DATA_LIST_BTN_ENVIAR);
  });
  driver.ExpectFile(fw::FileKind::Open, dir_ + L"drive.txt");
  driver.Expect(IDD_GPS_VIEW, [&](DialogProbe& d) {
    const std::vector<fw::test::TreeLine> t = fw::test::TreeLines(d.Item(IDC_GPS_VIEW_TREE1));
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0].text, L"GPS ITEM:    1");
    EXPECT_TRUE(t[0].expanded && t[0].selected);
    EXPECT_EQ(t[1].text, L"FIX STATUS:        3");
    EXPECT_EQ(t[1].depth, 1);
    CloseBox(d);
  });
  driver.Expect(IDD_GPS_VIEW, [&](DialogProbe& d) {
    const std::vector<fw::test::TreeLine> t = fw::test::TreeLines(d.Item(IDC_GPS_VIEW_TREE1));
    // The root and its three direct children; this log adds no duration line below UNFIX FAIL.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].text, L"GPS ANALYZE RESULT");
    EXPECT_TRUE(t[0].expanded && t[0].selected);
    EXPECT_EQ(t[1].text, L"TOTAL:    2");
    EXPECT_EQ(t[2].text, L"FIXED:    1");
    CloseBox(d);
  });
  driver.ExpectMessage(323);
  EXPECT_EQ(RunGpsDataList(nullptr), IDOK);
  EXPECT_EQ(driver.Pending(), 0u);
  // An OK ending keeps the fixes for the main window.
  EXPECT_EQ(ProcessGpsLog().fixes.size(), 2u);
  EXPECT_EQ(ProcessGpsLog().sending, 1);
  EXPECT_EQ(ProcessGpsLog().interval, 3);
  // The path is narrowed character by character, which holds for plain ASCII folder names.
  std::ifstream kml(std::string(dir_.begin(), dir_.end()) + "drive.kml", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(kml)), std::istreambuf_iterator<char>());
  // Only the 3D fix is placed.
  size_t points = 0;
  for (size_t at = text.find("<Point>"); at != std::string::npos; at = text.find("<Point>", at + 1)) ++points;
  EXPECT_EQ(points, 1u);
}

TEST_F(GpsDialogs, KeptLogAsksBeforeANewLoadAndAnyOtherEndingFreesIt) {
  // Stands for a log kept by an earlier OK ending that is still being sent.
  ProcessGpsLog().fixes.resize(3);
  ProcessGpsLog().sending = 1;
  DialogDriver driver;
  driver.Expect(IDD_GPS_DATA_LIST, [&](DialogProbe& d) {
    EXPECT_EQ(d.Rows(IDC_GPS_DATA_LIST_LIST1), 3);  // the kept fixes are listed
    d.Click(IDC_GPS_DATA_LIST_BTN_LOCALIZAR);       // No: everything stays
    EXPECT_EQ(d.Rows(IDC_GPS_DATA_LIST_LIST1), 3);
    d.Click(IDC_GPS_DATA_LIST_BTN_LOCALIZAR);
    // 100 bytes: two records, the last 28 bytes ignored.
    ASSERT_EQ(d.Rows(IDC_GPS_DATA_LIST_LIST1), 2);
    EXPECT_EQ(Row(d, 0), (std::vector<std::wstring>{L"1", L"TRUE", L"S 23.500000", L"W 46.250000", L"10.000", L"5.000",
                                                    L"90.0", L"9", L"1.50", L"0.00"}));
    // Loading a new log also stops the sending that was set to 1 at the start.
    EXPECT_EQ(ProcessGpsLog().sending, 0);
    CloseBox(d);
  });
  // The file is picked first and the question comes after it, so each answer follows its file.
  // IDNO drops the picked file; IDYES loads it.
  driver.ExpectFile(fw::FileKind::Open, dir_ + L"drive.gsd").ExpectMessage(326, IDNO);
  driver.ExpectFile(fw::FileKind::Open, dir_ + L"drive.gsd").ExpectMessage(326, IDYES);
  EXPECT_EQ(RunGpsDataList(nullptr), IDCANCEL);
  EXPECT_EQ(driver.Pending(), 0u);
  // The list was closed with the close box after a successful load, so neither the fixes nor the
  // KML path may survive.
  EXPECT_TRUE(ProcessGpsLog().fixes.empty());
  EXPECT_TRUE(ProcessGpsLog().kmlPath.empty());
}

TEST_F(GpsDialogs, MissingFileEmptiesTheListAndAPathOutsideTheCodePageWritesNoKml) {
  // A name the ANSI code page cannot hold: the KML path is not made from a lossy copy.
  const std::wstring odd = dir_ + L"\x65E5\x5FD7.txt";
  WriteFile(odd, kNmea);
  DialogDriver driver;
  driver.Expect(IDD_GPS_DATA_LIST, [&](DialogProbe& d) {
    d.Click(IDC_GPS_DATA_LIST_BTN_LOCALIZAR);
    ASSERT_EQ(d.Rows(IDC_GPS_DATA_LIST_LIST1), 2);
    d.Click(IDC_GPS_DATA_LIST_BTN_SALVAR);
    WIN32_FIND_DATAW fd;
    // The fixture writes just a .txt and a .gsd, so a .kml found here could come from the save
    // button alone. An invalid handle means no match.
    HANDLE h = FindFirstFileW((dir_ + L"*.kml").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    d.Click(IDC_GPS_DATA_LIST_BTN_LOCALIZAR);
    // The failed load must not leave the two rows of the previous log standing.
    EXPECT_EQ(d.Rows(IDC_GPS_DATA_LIST_LIST1), 0);
    CloseBox(d);
  });
  driver.ExpectFile(fw::FileKind::Open, odd).ExpectFile(fw::FileKind::Open, dir_ + L"none.txt");
  RunGpsDataList(nullptr);
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(GpsDialogs, EmulatorCommandOpensTheListOnSerialLinksOnly) {
  for (int32_t kind : {kLinkNone, kLinkTcpServer, kLinkUdpServer, kLinkPacedSerial, kLinkPhoneBridge, kLinkOffline}) {
    {
      // The inner block ends the guard before the command runs.
      UnitStateGuard s;
      s->currentLinkKind = kind;
    }
    DialogDriver driver;  // any dialog would be unexpected
    // With no handler queued, the command has to return IDCANCEL without opening the list.
    EXPECT_EQ(RunGpsEmulatorCommand(nullptr), IDCANCEL) << kind;
  }
  for (int32_t kind : {kLinkUart, kLinkUsb}) {
    {
      UnitStateGuard s;
      s->currentLinkKind = kind;
    }
    DialogDriver driver;
    driver.Expect(IDD_GPS_DATA_LIST, [](DialogProbe& d) { CloseBox(d); });
    RunGpsEmulatorCommand(nullptr);
    EXPECT_EQ(driver.Pending(), 0u) << kind;
  }
  UnitStateGuard s;
  // The link kind lies outside what TearDown resets, so it is put back by hand for later tests.
  s->currentLinkKind = kLinkNone;
}

}  // namespace
}  // namespace konsol
