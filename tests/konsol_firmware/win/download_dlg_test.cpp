// The firmware upload dialog on its real template: package refusals, the parts sent in
// order with their flags, the progress, the end of an update by link kind, and the cancel
// and close paths that must close even when the library has no event to send.
#include "legacy/console/firmware/win/download_dlg.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/routing.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// One call to the library's command export. With cancel set the other fields are only fillers,
// since a cancel carries no request.
struct Sent {
  bool cancel;
  uint8_t type, flag;
  std::wstring path;
};
// The recorders are plain function pointers and cannot capture a test's locals, so what they see
// goes into globals. SetUp clears them before each test, and tests that loop over cases clear them
// again.
std::vector<Sent> g_sent;
int32_t g_result = 0;
int g_closes = 0;

// Stands in for the library's send command. A null argument is the cancel request; otherwise the
// argument is a request block with the part type in byte 0, the path from byte 4 and the flag in
// byte 524.
int32_t QLP_STDCALL RecordCommand(int32_t command, void* argument) {
  EXPECT_EQ(command, 3);
  if (!argument) {
    g_sent.push_back({true, 0, 0, L""});
    return 0;
  }
  const uint8_t* r = static_cast<const uint8_t*>(argument);
  std::wstring path;
  // The path field runs from byte 4 to 523, room for 260 characters of two bytes, and ends at the
  // first zero or at the end of the field.
  for (size_t i = 4; i < 524; i += 2) {
    wchar_t c;
    std::memcpy(&c, r + i, 2);
    if (!c) break;
    path.push_back(c);
  }
  // The request is recorded before the result is returned, so a part that g_result makes the
  // library refuse still counts as sent.
  g_sent.push_back({false, r[0], r[524], path});
  return g_result;
}
int32_t QLP_STDCALL RecordClose() {
  ++g_closes;
  return 0;
}

// Writes no terminator, so the bytes behind the text must already be zero.
void PutText(uint8_t* info, size_t offset, const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) std::memcpy(info + offset + 2 * i, &text[i], 2);
}

// Delivers a notification through the message queue, with the identifier in wParam and the value
// in lParam, and pumps so that the dialog has handled it before the next check.
void Post(DialogProbe& d, uint32_t id, LPARAM value) {
  PostMessageW(d.Hwnd(), kNotifyWindowMessage, id, value);
  d.Pump();
}
// Sends WM_CLOSE instead of clicking IDCANCEL, because the two differ while a part runs: the first
// Cancel waits for an answer, the close box ends the dialog at once.
void CloseBox(DialogProbe& d) {
  PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
  d.Pump();
}

// Runs the real dialog against recorded library calls. The resource module and the folder are
// shared by the whole suite; the resource handle, the exports and the unit's state are set anew
// for each test.
class DownloadDlg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    folder = kn_test::FreshFolder("konsol_firmware_dlg");
    // The part files must really exist, since the package check skips a part whose file cannot be
    // read. Their content does not matter, as no upload takes place.
    for (const wchar_t* name : {L"z.bin", L"a.bin", L"m.bin"}) {
      HANDLE h = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD n = 0;
      WriteFile(h, "part", 4, &n, nullptr);
      CloseHandle(h);
    }
  }
  void SetUp() override {
    // The module is loaded once for the suite, where a failure is not reported; each test stops
    // here if the load failed.
    ASSERT_NE(module, nullptr);
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
    g_sent.clear();
    g_result = 0;
    g_closes = 0;
    // Only sending and closing are bound, the two exports these tests watch.
    ProtocolExports e;
    e.sendCommand = RecordCommand;
    e.close = RecordClose;
    SetBoundExports(e);
    // A network link is the default. A test that needs another kind calls SetUnit again.
    SetUnit(kLinkTcpServer);
  }
  void TearDown() override {
    SetBoundExports({});
    AfxSetResourceHandle(old_);
  }
  // A VEK550 (model 2) with wireless 1.01, application 1.02 and modem 1.04.
  static void SetUnit(int32_t kind) {
    UnitStateGuard s;
    ResetUnitState(*s);
    // Identifier 4194304 with model 2 matches Device 3, and the texts read as versions 101, 102
    // and 104. A package for Device 3 with those numbers has nothing new; changing one number
    // selects that part.
    PutText(s->unitInfoCopy, kInfoModuleId, u"4194304");
    PutText(s->unitInfoCopy, kInfoWirelessVersion, u"ZB_V1.01");
    PutText(s->unitInfoCopy, kInfoApplicationVersion, u"APP_V1.02");
    PutText(s->unitInfoCopy, kInfoModemVersion, u"MDM_V1.04");
    s->modelIndex = 2;
    s->currentLinkKind = kind;
  }
  // A package of the three parts; versions given.
  static std::wstring Package(const std::string& name, int device, int zver, int aver, int mver) {
    const std::wstring path = folder + kn_test::Widen(name);
    // Writing keys to an existing file would keep its other keys. A ModemVer1 left from an earlier
    // package of the same name would then still be there.
    DeleteFileW(path.c_str());
    auto put = [&](const wchar_t* key, const std::wstring& value) {
      WritePrivateProfileStringW(L"FIRMWARE", key, value.c_str(), path.c_str());
    };
    put(L"Device", std::to_wstring(device));
    put(L"Zigbee", L"z.bin");
    put(L"ZVer", std::to_wstring(zver));
    put(L"App", L"a.bin");
    put(L"AVer", std::to_wstring(aver));
    put(L"Modem", L"m.bin");
    put(L"MVer", std::to_wstring(mver));
    // With the section, key and value all null this call flushes the cached profile, so the dialog
    // reads what was just written.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());
    return path;
  }
  // Puts the path into the edit field without the file dialog and presses OK, which runs the
  // package check and, if it passes, sends the first part.
  static void Start(DialogProbe& d, const std::wstring& package) {
    d.SetTextDirectly(IDC_DOWNLOAD_EDIT1, package);
    d.Click(IDOK);
  }

  static HMODULE module;
  static std::wstring folder;
  HINSTANCE old_ = nullptr;
};
HMODULE DownloadDlg::module = nullptr;
std::wstring DownloadDlg::folder;

TEST_F(DownloadDlg, TemplateHoldsEveryControlTheDialogUses) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(
      module, IDD_DOWNLOAD,
      {IDOK, IDCANCEL, IDC_DOWNLOAD_PROGRESS1, IDC_DOWNLOAD_EDIT1, IDC_DOWNLOAD_BTN_LOCALIZAR, IDC_DOWNLOAD_TEXT1}));
}

// Four refusals in one dialog, in the order of the expected messages: another device's package, an
// unknown device number, equal versions and a path without a folder. After each the dialog must
// stay usable, or the next attempt could not start.
TEST_F(DownloadDlg, LocateFillsThePathAndRefusalsSendNothing) {
  const std::wstring other = Package("other.ini", 1, 0, 0, 0);
  const std::wstring invalid = Package("invalid.ini", 99, 0, 0, 0);
  const std::wstring same = Package("same.ini", 3, 101, 102, 104);
  DialogDriver driver;
  driver
      .Expect(IDD_DOWNLOAD,
              [&](DialogProbe& d) {
                // The locate button opens the file dialog, which the driver answers with the path
                // of the first package.
                d.Click(IDC_DOWNLOAD_BTN_LOCALIZAR);
                EXPECT_EQ(d.Text(IDC_DOWNLOAD_EDIT1), other);
                d.Click(IDOK);
                Start(d, invalid);
                Start(d, same);
                Start(d, L"no-folder.ini");
                EXPECT_TRUE(d.Enabled(IDOK));
                d.Click(IDCANCEL);
              })
      .ExpectFile(fw::FileKind::Open, other)
      .ExpectMessage(0)  // 593 with the package's family
      .ExpectMessage(kStrInvalidPackage)
      .ExpectMessage(kStrNoNewFirmware)
      .ExpectMessage(kStrInvalidPackage);
  CDownload dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(driver.Files().size(), 1u);
  EXPECT_EQ(driver.Files()[0].filter, L"INI Files (*.ini)|*.ini||");
  ASSERT_GE(driver.Messages().size(), 1u);
  // This message is built with the device name in it and was expected as number 0, so its text is
  // compared here. VEK500 is the package's Device 1, not the connected VEK550.
  EXPECT_EQ(driver.Messages()[0].text, L"Não é possível carregar o firmware do VEK500 para outro módulo!");
  for (const fw::MessageRequest& m : driver.Messages()) EXPECT_EQ(m.type & MB_ICONMASK, UINT(MB_ICONSTOP));
  EXPECT_TRUE(g_sent.empty());
}

// Version 200 differs from all three of the unit's versions, so every part is sent. Each done
// notification starts the next part and changes the text; the third ends the update but leaves the
// dialog open.
TEST_F(DownloadDlg, ThreePartsInOrderWithProgressOnANetworkLink) {
  const std::wstring pkg = Package("all.ini", 3, 200, 200, 200);
  DialogDriver driver;
  driver
      .Expect(IDD_DOWNLOAD,
              [&](DialogProbe& d) {
                Start(d, pkg);
                EXPECT_FALSE(d.Enabled(IDOK));
                EXPECT_FALSE(d.Enabled(IDC_DOWNLOAD_BTN_LOCALIZAR));
                EXPECT_EQ(d.Text(IDC_DOWNLOAD_TEXT1), L"O acessório 2.4GHz está atualizando...");
                Post(d, kNotifyDownloadStarted, 1004);
                Post(d, kNotifyDownloadProgress, 800);
                HWND bar = d.Item(IDC_DOWNLOAD_PROGRESS1);
                // PBM_GETRANGE with FALSE returns the upper limit, which is the value the start
                // notification carried.
                EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 1004);
                EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 800);
                Post(d, kNotifyDownloadDone, 0);
                EXPECT_EQ(d.Text(IDC_DOWNLOAD_TEXT1), L"Atualizando a aplicação...");
                Post(d, kNotifyDownloadDone, 0);
                EXPECT_EQ(d.Text(IDC_DOWNLOAD_TEXT1), L"Atualizando o Modem...");
                Post(d, kNotifyDownloadDone, 0);  // 193: stays
                EXPECT_EQ(d.Text(IDC_DOWNLOAD_TEXT1), L"");
                EXPECT_TRUE(d.Enabled(IDOK));
                EXPECT_FALSE(d.Closed());
                Post(d, kNotifyDownloadDone, 0);  // not running: nothing
                d.Click(IDCANCEL);
              })
      .ExpectMessage(kStrUpdatedRestarting);
  CDownload dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(g_sent.size(), 3u);
  // The types are the part bits, not a running number. The wireless part has flag 0, and the other
  // two have 1 because they are updated together.
  const uint8_t types[] = {1, 2, 4}, flags[] = {0, 1, 1};
  const wchar_t* names[] = {L"z.bin", L"a.bin", L"m.bin"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_sent[i].type, types[i]);
    EXPECT_EQ(g_sent[i].flag, flags[i]);
    EXPECT_EQ(g_sent[i].path, folder + names[i]);
  }
  EXPECT_EQ(driver.Messages().at(0).type & MB_ICONMASK, UINT(MB_ICONWARNING));
  // On a network link the dialog must leave the link open after the update; only the serial and
  // USB endings close it.
  EXPECT_EQ(g_closes, 0);
}

// Each row changes one version, so a single done notification ends the update. With 101 and 200
// only the application differs (102 in the unit), and with 200 and 102 only the wireless part
// does.
TEST_F(DownloadDlg, EndOfAnUpdateByLinkKind) {
  struct Case {
    const char* what;
    int32_t kind;
    int zver, aver;
    UINT message;
    INT_PTR result;
    int closes;
  } cases[] = {
      {"application over a serial link", kLinkUart, 101, 200, kStrUpdatedPressOk, IDOK, 1},
      {"application over USB", kLinkUsb, 101, 200, kStrUpdatedPressOk, IDOK, 1},
      {"wireless only", kLinkUart, 200, 102, kStrUpdated, IDCANCEL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once per test and not per row, so the link kind and the records are set again
    // here.
    SetUnit(c.kind);
    g_closes = 0;
    g_sent.clear();
    const std::wstring pkg = Package("end.ini", 3, c.zver, c.aver, 104);
    DialogDriver driver;
    driver
        .Expect(IDD_DOWNLOAD,
                [&](DialogProbe& d) {
                  Start(d, pkg);
                  Post(d, kNotifyDownloadDone, 0);
                  EXPECT_TRUE(d.Closed());
                })
        .ExpectMessage(c.message);
    // The application goes over a modem version the package lists.
    WritePrivateProfileStringW(L"FIRMWARE", L"ModemVer1", L"104", pkg.c_str());
    CDownload dlg;
    // The result tells the caller which ending it was: IDOK comes with the closed link, IDCANCEL
    // with a link that stays open.
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(g_closes, c.closes);
    EXPECT_EQ(g_sent.size(), 1u);
  }
}

// All three parts are pending in each row, yet only the first may ever be sent, whether the row
// fails, cancels or closes. Each row must also reach the end of DoModal, which would hang on a
// dialog that refuses to close.
TEST_F(DownloadDlg, FailuresAndCancelsAlwaysLeaveAWayOut) {
  const std::wstring pkg = Package("fail.ini", 3, 200, 200, 200);
  struct Case {
    const char* what;
    int32_t sendResult;
    std::function<void(DialogProbe&)> act;
    UINT message;  // 0: none
    INT_PTR result;
    size_t cancels;
  } cases[] = {
      {"a refused part fails at once", -991, [](DialogProbe& d) { d.Click(IDCANCEL); }, kStrUpdateFailed, IDCANCEL, 0},
      {"a link error drops the rest", 0,
       [](DialogProbe& d) {
         Post(d, kNotifySendFailed, 0);
         EXPECT_FALSE(d.Closed());
         d.Click(IDCANCEL);
       },
       kStrUpdateFailed, IDCANCEL, 0},
      {"cancel answered by the library", 0,
       [](DialogProbe& d) {
         d.Click(IDCANCEL);
         EXPECT_FALSE(d.Closed());
         Post(d, kNotifyDownloadCancelled, 0);
       },
       0, IDCANCEL, 1},
      {"cancel with nothing to answer it: the second closes", 0,
       [](DialogProbe& d) {
         d.Click(IDCANCEL);
         EXPECT_FALSE(d.Closed());
         d.Click(IDCANCEL);
       },
       0, IDCANCEL, 1},
      {"the close box closes while a part runs", 0, [](DialogProbe& d) { CloseBox(d); }, 0, IDCANCEL, 1},
      {"a cancel while the part ends lets it end, the rest dropped", 0,
       [](DialogProbe& d) {
         d.Click(IDCANCEL);
         Post(d, kNotifyDownloadDone, 0);  // the wireless part: 192 closes
       },
       kStrUpdated, IDCANCEL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    // A result other than 0 makes the library refuse the part during the click on OK, so the
    // failure message appears before the row's own action runs.
    g_result = c.sendResult;
    DialogDriver driver;
    driver.Expect(IDD_DOWNLOAD, [&](DialogProbe& d) {
      Start(d, pkg);
      c.act(d);
      // Closes a dialog that the row left open, so a failed expectation shows as a failure and
      // does not leave DoModal waiting.
      if (!d.Closed()) d.Click(IDCANCEL);
    });
    if (c.message) driver.ExpectMessage(c.message);
    CDownload dlg;
    EXPECT_EQ(dlg.DoModal(), c.result);
    size_t cancels = 0, parts = 0;
    // The conditional picks which counter to increment, so each record counts once, as a cancel or
    // as a part.
    for (const Sent& s : g_sent) (s.cancel ? cancels : parts)++;
    EXPECT_EQ(cancels, c.cancels);
    // Exactly one part: after a failure or cancel the application and modem are dropped, and a
    // refused part is not sent again.
    EXPECT_EQ(parts, 1u);
  }
}

// The value 100 would show in the bar if any of the notifications were acted on before a part was
// started.
TEST_F(DownloadDlg, NotificationsWhileIdleChangeNothing) {
  DialogDriver driver;
  driver.Expect(IDD_DOWNLOAD, [&](DialogProbe& d) {
    for (uint32_t id : {kNotifyDownloadStarted, kNotifyDownloadProgress, kNotifyDownloadDone, kNotifySendFailed,
                        kNotifyDownloadCancelled})
      Post(d, id, 100);
    EXPECT_FALSE(d.Closed());
    EXPECT_EQ(d.Text(IDC_DOWNLOAD_TEXT1), L"");
    EXPECT_EQ(SendMessageW(d.Item(IDC_DOWNLOAD_PROGRESS1), PBM_GETPOS, 0, 0), 0);
    // While open, the dialog keeps its window in the download slot of the unit state. The slot
    // must be empty again after closing, or it would name a window that no longer exists.
    EXPECT_EQ(UnitStateGuard()->dialogSlots[kSlotDownload], d.Hwnd());
    d.Click(IDCANCEL);
  });
  CDownload dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(UnitStateGuard()->dialogSlots[kSlotDownload], nullptr);
  EXPECT_TRUE(g_sent.empty());
}

}  // namespace
}  // namespace konsol
