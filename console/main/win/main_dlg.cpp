/*
 * Runs the main window: a list of units, the details of the selected one, and menus that follow
 * link type and capabilities. Notifications drive it: an opened session gets a row and an
 * information request, and the answer leads to the password step, the self-test or directly to
 * SessionReady. Rows carry link ids, which are resolved to sessions when needed, because a session
 * can end while a dialog runs. CurFunc holds the link type in use and CurrentSession the unit that
 * feature dialogs work on.
 */
#include "console/main/win/main_dlg.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

#include "common/bytes.h"
#include "console/app/program_ids.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/settings_files.h"
#include "console/core/win/text_win.h"
#include "console/lang/ids_main.h"
#include "console/lang/ids_start.h"
#include "console/main/feature_runners.h"
#include "console/main/main_rules.h"
#include "console/ops/win/ops.h"
#include "console/sessions/position_log.h"
#include "console/start/win/program.h"
#include "framework/app.h"
#include "framework/prompter.h"
#include "framework/strings.h"
#include "plugins/bl/bluelink.h"
#include "plugins/protocol/commands.h"

using kn::g_console;

namespace {

// Fires once per matching self-test unit; OnTimer kills it before starting the runner.
constexpr UINT_PTR kBenchTimer = 5;
// Repeats until the Bluetooth transport answers something other than busy or the retries run out.
constexpr UINT_PTR kBluetoothTimer = 6;

// Sessions whose clock was set, by serial: once per session, across rebuilt windows.
std::mutex g_clockMu;
std::set<uint32_t> g_clockSet;

// wchar_t is 16 bits wide on Windows, so copying unit by unit keeps surrogate pairs intact.
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// Connects the rules' text callbacks to the loaded language library and the ANSI code page. The
// 64-character buffers leave room for the widest field BuildInfoRows passes, 32 bytes.
kn::InfoTexts LanguageTexts() {
  kn::InfoTexts t;
  t.load = [](uint32_t id) {
    std::wstring w = fw::LoadResString(id);
    return std::u16string(w.begin(), w.end());
  };
  t.modelVariant = [](uint32_t model, uint8_t variant) {
    wchar_t buf[64];
    kn::FormatModelVariant(model, variant, buf, 64);
    return std::u16string(buf, buf + lstrlenW(buf));
  };
  t.ansi = [](const uint8_t* field, int width) {
    wchar_t buf[64];
    kn::AnsiFieldToWide(reinterpret_cast<const char*>(field), width, buf, 64);
    return std::u16string(buf, buf + lstrlenW(buf));
  };
  return t;
}

// Needs a non-null session; the number is the same one BuildInfoRows shows in row 1.
std::wstring DeviceIdText(const kn::DeviceSession* s) { return std::to_wstring(kn::Get32(s->deviceInfo + 4)); }

bool IsNet(int32_t t) { return t == kn::LinkTcpServer || t == kn::LinkUdpServer; }

}  // namespace

CVekKonsolDlg::CVekKonsolDlg() : CDialog(IDD_MAIN) {}

// The window goes before the bitmap it paints with. OnDestroy normally frees and clears the brush
// already, so the null test prevents a second delete.
CVekKonsolDlg::~CVekKonsolDlg() {
  if (m_registered) kn::UnregisterWindow(this, IDD_MAIN);
  DestroyWindow();
  if (m_white) DeleteObject(m_white);
  if (m_picture) DeleteObject(m_picture);
}

// The id travels as four bytes, which OnUserNotify reads back with Get32.
void CVekKonsolDlg::PostNetLinkLost(int32_t linkId) { kn::NotifyWindow(IDD_MAIN, kn::NotifyNetLinkLost, &linkId, 4); }

// The order matters: the lists must exist before sessions are listed, and the start-up dialog must
// finish before the menus are set and the transport opened, because cancelling it can change
// CurFunc.
BOOL CVekKonsolDlg::OnInitDialog() {
  std::wstring about = fw::LoadResString(IDS_ABOUT_MENU);
  if (HMENU sys = GetSystemMenu(m_hWnd, FALSE); sys && !about.empty()) {
    AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(sys, MF_STRING, IDM_ABOUT_SYS, about.c_str());
  }
  m_icon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDI_PROGRAM));
  if (m_icon) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_icon));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_icon));
  }
  m_white = CreateSolidBrush(RGB(255, 255, 255));
  m_picture = LoadBitmapW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDB_LOGIN));
  SetWindowText(g_console.WindowTitle);
  // Registered before the transport opens, so that the first session notice finds this window. A
  // negative result leaves m_registered false and the destructor then skips unregistering.
  m_registered = kn::RegisterWindow(this, IDD_MAIN) >= 0;

  BindSubclassed(m_devices, IDC_DEVICE_LIST);
  m_devices.SetListFont(12);
  m_devices.InsertColumnString(IDS_DEVICE_ID, 0, 2, 160);
  m_devices.SetExtendedStyle(m_devices.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  BindSubclassed(m_info, IDC_INFO_LIST);
  m_info.SetListFont(12);
  m_info.InsertColumnText(0, L"", 2, 120);
  m_info.InsertColumnText(1, L"", 2, 240);
  m_info.SetExtendedStyle(m_info.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // Labels are written once here; ShowDeviceInfo later replaces only column 1.
  for (int i = 0; i < kn::kInfoRows; ++i) m_info.InsertRowString(kn::kInfoLabels[i], i);

  const kn::FeatureRunners& f = kn::Features();
  // Stays true for link types that open without a dialog at start-up.
  bool confirmed = true;
  if (g_console.CurFunc == kn::LinkBluetooth) confirmed = f.bluetoothScan && f.bluetoothScan();
  if (kn::IsBenchLink(g_console.CurFunc)) confirmed = f.benchSettings && f.benchSettings();
  if (!confirmed) {
    // With offline work disabled there is nothing to fall back to, so the window closes.
    if (!g_console.FunctionFlags[kn::LinkOffline]) {
      EndDialog(IDCANCEL);
      return TRUE;
    }
    g_console.CurFunc = kn::LinkOffline;
  }

  SetUpMenus();
  // A window rebuilt after a language switch lists the sessions that stayed open; offline,
  // a second offline session would only duplicate the first.
  const bool surviving = kn::Services().sessionList && kn::Services().sessionList->count > 0;
  ListSurvivingSessions();
  if (!(surviving && g_console.CurFunc == kn::LinkOffline)) OpenLink(g_console.CurFunc);
  kn::WriteLinkSettings();
  EnableItem(IDC_SAVE_INFO, FALSE);
  ShowDeviceInfo();
  return TRUE;
}

void CVekKonsolDlg::SetUpMenus() {
  HMENU menu = GetMenu(m_hWnd);
  if (!menu) return;
  // The six ordinary link types are greyed when disabled, whereas the two self-test entries below
  // are deleted.
  for (int i = 0; i <= 5; ++i)
    EnableMenuItem(menu, IDM_LINK_FIRST + i, MF_BYCOMMAND | (g_console.FunctionFlags[i] ? MF_ENABLED : MF_GRAYED));
  if (!g_console.FunctionFlags[kn::LinkUartBench]) DeleteMenu(menu, IDM_LINK_UART_BENCH, MF_BYCOMMAND);
  if (!g_console.FunctionFlags[kn::LinkUsbBench]) DeleteMenu(menu, IDM_LINK_USB_BENCH, MF_BYCOMMAND);
  for (int i = 0; i <= 7; ++i)
    CheckMenuItem(menu, IDM_LINK_FIRST + i, MF_BYCOMMAND | (i == g_console.CurFunc ? MF_CHECKED : MF_UNCHECKED));
  if (!g_console.FunctionFlags[kn::FuncHelp]) DeleteMenu(menu, IDM_HELP, MF_BYCOMMAND);
  // A language whose library is absent cannot be switched to.
  for (int i = 0; i < 3; ++i)
    EnableMenuItem(menu, IDM_LANGUAGE_FIRST + i,
                   MF_BYCOMMAND | (g_console.LanguagePresent[i] ? MF_ENABLED : MF_GRAYED));
  DeleteMenu(menu, 4, MF_BYPOSITION);
  DrawMenuBar(m_hWnd);
  // -1 stands for no row, so the device entries go grey until ShowDeviceInfo finds a selected one.
  UpdateDeviceMenus(-1);
}

// Link ids are collected under the list lock and the rows are built after it is released. A
// session that ends in between keeps a row reading "---", because acquiring it by id then fails.
void CVekKonsolDlg::ListSurvivingSessions() {
  std::vector<int32_t> links;
  if (!kn::Services().sessionList) return;
  {
    kn::ListGuard hold(kn::Services().sessionList);
    for (kn::ListNode* n = kn::Services().sessionList->head; n; n = n->next) {
      kn::DeviceSession* s = nullptr;
      // The node's payload is a session pointer stored as bytes, hence the copy; null pointers are
      // skipped.
      std::memcpy(&s, kn::ListPayload(n), sizeof s);
      if (s) links.push_back(s->linkId);
    }
  }
  for (int32_t link : links) {
    AddRow(link);
    kn::SessionRef s = kn::AcquireSession(link);
    // AddRow appends, so the last index is the row just made.
    if (s) SetRowIdentity(m_devices.GetItemCount() - 1, s.get());
  }
  if (!links.empty()) m_devices.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Returns -1 when no row carries the id. A self-test row whose link was lost has -1 as its data,
// so its former id no longer finds it.
int CVekKonsolDlg::FindRow(int32_t linkId) const {
  for (int i = 0, n = m_devices.GetItemCount(); i < n; ++i)
    if (int32_t(m_devices.GetItemData(i)) == linkId) return i;
  return -1;
}

int CVekKonsolDlg::SelectedRow() const { return m_devices.GetSelectedRow(); }

// On a self-test link the row argument is ignored and the first listed session is taken, even for
// row -1. On other links the row's link id is resolved. The result can be empty, so callers must
// test it.
kn::SessionRef CVekKonsolDlg::RowSession(int row) const {
  if (kn::IsBenchLink(g_console.CurFunc)) {
    kn::DeviceSession* s = nullptr;
    if (!kn::Services().sessionList) return kn::SessionRef();
    {
      kn::ListGuard hold(kn::Services().sessionList);
      if (kn::ListNode* n = kn::Services().sessionList->head) std::memcpy(&s, kn::ListPayload(n), sizeof s);
    }
    return s ? kn::AcquireListed(s) : kn::SessionRef();
  }
  if (row < 0 || row >= m_devices.GetItemCount()) return kn::SessionRef();
  return kn::AcquireSession(int32_t(m_devices.GetItemData(row)));
}

// The row reads "---" until SetRowIdentity puts the device id there.
void CVekKonsolDlg::AddRow(int32_t linkId) {
  int row = m_devices.GetItemCount();
  m_devices.InsertRowText(row, L"---");
  m_devices.SetItemData(row, DWORD_PTR(linkId));
}

// Needs a non-null session. A model code above 2 leaves the "---" in place, the same limit
// BuildInfoRows applies.
void CVekKonsolDlg::SetRowIdentity(int row, const kn::DeviceSession* s) {
  if (row < 0 || kn::Get32(s->deviceInfo) > 2) return;
  m_devices.SetItemText(row, 0, DeviceIdText(s));
}

// Only commands that depend on an optional runner are tested; the rest run device operations or
// built-in dialogs and are therefore available by default.
bool CVekKonsolDlg::Available(UINT command) {
  const kn::FeatureRunners& f = kn::Features();
  switch (command) {
    case IDM_CONFIG_BASIC:
    case IDM_CONFIG_ALL:
      return f.configEditor != nullptr;
    case IDM_POSITION_VIEW:
      return f.positionView != nullptr;
    case IDM_POSITION_LIST:
      return f.positionList != nullptr;
    case IDM_STORED_POSITIONS:
      return f.storedRange != nullptr;
    case IDM_FIRMWARE:
      return f.firmwareUpgrade != nullptr;
    case IDM_CAN_FILE:
      return f.canFileUpload != nullptr;
    case IDM_WAYPOINTS:
      return f.waypointEditor != nullptr;
    case IDM_ACCESSORIES:
      return f.accessoryEditor != nullptr;
    case IDM_FIELD_TEST:
      return f.gpsFieldTest != nullptr;
    default:
      return true;
  }
}

// An entry is enabled only when the menu rules allow it and its runner exists. As a side effect, a
// row with a session becomes CurrentSession, except on self-test links, where OnDeviceInfo picks
// it.
void CVekKonsolDlg::UpdateDeviceMenus(int row) {
  kn::SessionRef s = row >= 0 ? RowSession(row) : kn::SessionRef();
  kn::MenuContext c;
  c.hasRow = row >= 0 && s;
  c.linkType = g_console.CurFunc;
  c.deviceInfo = s ? s->deviceInfo : nullptr;
  c.gpsFieldTest = g_console.FunctionFlags[kn::FuncGpsFieldTest] != 0;
  if (HMENU menu = GetMenu(m_hWnd)) {
    for (const kn::MenuEntryState& e : kn::DeviceMenuStates(c)) {
      // Later calls report Removed again; DeleteMenu then finds no such entry and changes nothing.
      if (e.state == kn::MenuState::Removed) {
        DeleteMenu(menu, e.command, MF_BYCOMMAND);
        continue;
      }
      const bool on = e.state == kn::MenuState::On && Available(e.command);
      EnableMenuItem(menu, e.command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    }
    DrawMenuBar(m_hWnd);
  }
  // Without a row the previous CurrentSession is left as it was.
  if (c.hasRow && !kn::IsBenchLink(g_console.CurFunc)) g_console.CurrentSession = s.get();
}

// Refreshes menus, details and the save button together, so it is called after the selection or
// the list changes. With no session the values go blank except the link row, and saving is
// disabled.
void CVekKonsolDlg::ShowDeviceInfo() {
  const int row = SelectedRow();
  UpdateDeviceMenus(row);
  kn::SessionRef s = row >= 0 ? RowSession(row) : kn::SessionRef();
  kn::InfoContext c;
  c.hasRow = bool(s);
  c.deviceInfo = s ? s->deviceInfo : nullptr;
  c.linkType = g_console.CurFunc;
  c.portNumber = s ? s->portNumber : 0;
  kn::InfoRowsResult r = kn::BuildInfoRows(c, LanguageTexts());
  for (int i = 0; i < kn::kInfoRows; ++i) m_info.SetItemText(i, 1, W(r.values[i]));
  EnableItem(IDC_SAVE_INFO, r.identity);
}

// Last step for a unit that passed, or did not need, the password check. It marks the session
// verified, queues the clock command if that setting is on, and takes over records from an older
// session.
void CVekKonsolDlg::SessionReady(kn::DeviceSession* s) {
  s->verified = 1;
  if (g_console.SyncDateTime) {
    bool first;
    {
      std::lock_guard<std::mutex> g(g_clockMu);
      // insert reports true only for a serial not seen before, so a repeated call for the same
      // session queues no second clock command.
      first = g_clockSet.insert(s->serial).second;
    }
    if (first) {
      uint8_t arg[4];
      kn::Put32(arg, kn::Services().deviceTimeNow ? kn::Services().deviceTimeNow() : 0);
      kn::QueueCommand(s, CmdSetDeviceTime, arg);
    }
  }
  int32_t older = kn::CopySessionRecords(s);
  // When the records came from another link, that link is reported lost, which removes its row and
  // session through OnLinkLost.
  if (older >= 0 && older != s->linkId) kn::NotifyWindow(IDD_MAIN, kn::NotifyLinkLost, &older, 4);
}

// Returns -997 when the type is already in use and no reopening is asked for, otherwise 0.
// Bluetooth to Bluetooth only opens the transport again and keeps the rows; any other case goes
// through SwitchTo, which clears them.
int CVekKonsolDlg::SwitchLinkType(int32_t n, bool reopen) {
  if (n == g_console.CurFunc && !reopen) return -997;
  if (n == kn::LinkBluetooth && g_console.CurFunc == kn::LinkBluetooth) {
    OpenLink(kn::LinkBluetooth);
    return 0;
  }
  SwitchTo(n);
  return 0;
}

// CurFunc must still name the old type while its transport is closed and its check mark removed.
// Rows and waiting password ids belong to the old link, so they are cleared before the new
// transport opens.
void CVekKonsolDlg::SwitchTo(int32_t n) {
  kn::CloseTransport(g_console.CurFunc);
  g_console.CurrentSession = nullptr;
  if (HMENU menu = GetMenu(m_hWnd)) {
    CheckMenuItem(menu, IDM_LINK_FIRST + g_console.CurFunc, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(menu, IDM_LINK_FIRST + n, MF_BYCOMMAND | MF_CHECKED);
  }
  g_console.CurFunc = n;
  m_devices.DeleteAllRows();
  m_passwordWaiting.clear();
  OpenLink(n);
  kn::WriteLinkSettings();
  ShowDeviceInfo();
}

// Any running retry is cancelled first, so two never overlap. m_bluetoothRetries is -1 when no
// retry runs, otherwise the number of timer tries that were answered busy.
void CVekKonsolDlg::OpenLink(int32_t n) {
  KillTimer(kBluetoothTimer);
  m_bluetoothRetries = -1;
  if (kn::OpenTransport(n) == kn::kBluetoothBusy && n == kn::LinkBluetooth) {
    m_bluetoothRetries = 0;
    SetTimer(kBluetoothTimer, kn::kBluetoothRetryMs);
  }
}

// Runs on each tick. At 100 ms and 30 tries, the user is asked again about three seconds after the
// first busy answer.
void CVekKonsolDlg::RetryBluetooth() {
  // A tick already in the message queue when the timer was killed still arrives, and is dropped
  // here.
  if (m_bluetoothRetries < 0) return;
  if (g_console.CurFunc != kn::LinkBluetooth) {
    KillTimer(kBluetoothTimer);
    m_bluetoothRetries = -1;
    return;
  }
  // Any answer other than busy ends the retries, whether the transport opened or not.
  if (kn::OpenTransport(kn::LinkBluetooth) != kn::kBluetoothBusy) {
    KillTimer(kBluetoothTimer);
    m_bluetoothRetries = -1;
    return;
  }
  if (++m_bluetoothRetries < kn::kBluetoothRetries) return;
  // The retry state is cleared first because OnBluetoothLost shows a message box, during which
  // ticks would still arrive, and may start a new sequence through OpenLink.
  KillTimer(kBluetoothTimer);
  m_bluetoothRetries = -1;
  // The watcher never started: the user chooses again, as when the link is lost.
  OnBluetoothLost();
}

// A repeated notice for a listed link is ignored, so a link never gets two rows. The reply to the
// information request comes back later as NotifyDeviceInfo.
void CVekKonsolDlg::OnSessionOpened(int32_t linkId) {
  kn::SessionRef s = kn::AcquireSession(linkId);
  if (!s || FindRow(linkId) >= 0) return;
  AddRow(linkId);
  if (g_console.CurFunc >= 1 && g_console.CurFunc <= 7) kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr);
  // Only the first unit is selected automatically; later arrivals leave the user's selection
  // alone.
  if (m_devices.GetItemCount() == 1) {
    m_devices.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    UpdateDeviceMenus(0);
    ShowDeviceInfo();
  }
}

// With benchCase true on a self-test link the row stays and only loses its link id, so its text
// remains readable; otherwise the row is deleted. The broadcast goes out before the session is
// dropped, and only when the current unit is the one lost.
void CVekKonsolDlg::OnLinkLost(int32_t linkId, bool benchCase) {
  if (g_console.CurFunc < 1 || g_console.CurFunc > 7) return;
  int row = FindRow(linkId);
  if (g_console.CurrentSession && g_console.CurrentSession->linkId == linkId) kn::BroadcastNotify();
  if (row >= 0) {
    if (benchCase && kn::IsBenchLink(g_console.CurFunc))
      m_devices.SetItemData(row, DWORD_PTR(-1));
    else
      m_devices.DeleteRow(row);
  }
  kn::DropSession(linkId);
  ShowDeviceInfo();
}

// Handles the reply to the request from OnSessionOpened. The row may be -1, which SetRowIdentity
// tolerates and the self-test branch checks for itself.
void CVekKonsolDlg::OnDeviceInfo(int32_t linkId) {
  int row = FindRow(linkId);
  kn::SessionRef s = kn::IsBenchLink(g_console.CurFunc) ? RowSession(row) : kn::AcquireSession(linkId);
  if (!s) return;
  // Done before SessionReady can queue further commands for this unit.
  if (kn::Services().protocol.setKey) kn::Services().protocol.setKey(s->protocolContext, s->deviceInfo + 220);
  SetRowIdentity(row, s.get());
  // Information from a unit other than the current one does not refresh the display.
  if (!g_console.CurrentSession || g_console.CurrentSession == s.get()) ShowDeviceInfo();
  switch (g_console.CurFunc) {
    // The bytes at offset 188 are passed on with the port number when the plug-in offers the
    // function; the password step follows either way.
    case kn::LinkBluetooth:
      if (auto set = kn::PluginFunction<BluelinkSetAddressFn>(kn::PluginBluetooth, kn::BluelinkSetAddressSlot))
        set(s->portNumber, s->deviceInfo + 188);
      PasswordStep(linkId);
      break;
    case kn::LinkTcpServer:
    // Network units are not asked for a password, so the session is ready at once.
    case kn::LinkUdpServer:
      kn::RewriteLiveLogHeader(s.get());
      SessionReady(s.get());
      break;
    case kn::LinkUartBench:
    case kn::LinkUsbBench:
      if (row < 0) break;
      // Both the model code and the variant byte must match the self-test settings. A unit that
      // matches in only one is labelled as another model and no test starts.
      if (int32_t(kn::Get32(s->deviceInfo)) == g_console.BenchModelCode &&
          int32_t(s->deviceInfo[217]) == g_console.BenchDeviceType) {
        m_devices.SetItemText(row, 0, fw::LoadResString(IDS_BENCH_TESTING));
        g_console.BenchUnitRow = row;
        g_console.CurrentSession = s.get();
        // Starting from a timer lets this notification return before the modal test runner opens.
        SetTimer(kBenchTimer, 30);
      } else {
        m_devices.SetItemText(row, 0, fw::LoadResString(IDS_BENCH_OTHER_MODEL));
      }
      break;
    default:
      PasswordStep(linkId);
      break;
  }
}

// Notices that arrive while the password dialog is open re-enter this method, and then only add
// their id to the queue. The outer call works through the queue in order of arrival. A session
// that has gone is skipped, and a failed check leaves it unverified, so EnsureVerified asks again
// on the next command.
void CVekKonsolDlg::PasswordStep(int32_t linkId) {
  // One password dialog at a time: a unit that links meanwhile waits for its turn.
  if (m_passwordBusy) {
    m_passwordWaiting.push_back(linkId);
    return;
  }
  m_passwordBusy = true;
  for (;;) {
    kn::SessionRef s = kn::AcquireSession(linkId);
    if (s && (!kn::PasswordRequired(g_console.CurFunc, s->deviceInfo) || kn::RunPasswordVerify(s.get())))
      SessionReady(s.get());
    // The window itself may have been closed while the dialog was running.
    if (m_passwordWaiting.empty() || !IsWindow()) break;
    linkId = m_passwordWaiting.front();
    m_passwordWaiting.erase(m_passwordWaiting.begin());
  }
  m_passwordBusy = false;
}

// A network unit is simply asked again and keeps its row; on other link types the row and the
// session are dropped.
void CVekKonsolDlg::OnDeviceInfoTimedOut(int32_t linkId) {
  if (IsNet(g_console.CurFunc)) {
    if (kn::SessionRef s = kn::AcquireSession(linkId)) kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr);
    return;
  }
  int row = FindRow(linkId);
  if (row >= 0) m_devices.DeleteRow(row);
  kn::DropSession(linkId);
  ShowDeviceInfo();
}

// Does nothing once the user has moved to another link type. Choosing a port opens Bluetooth again
// with the rows kept, while cancelling switches to offline and clears them.
void CVekKonsolDlg::OnBluetoothLost() {
  if (g_console.CurFunc != kn::LinkBluetooth) return;
  fw::MessageBoxById(IDS_BLUETOOTH_LOST, MB_ICONINFORMATION, m_hWnd);
  if (kn::RunPortSelect())
    OpenLink(kn::LinkBluetooth);
  else
    SwitchTo(kn::LinkOffline);
}

// Nonzero data must point to at least four bytes holding the link id. Cases that need an id do
// nothing without one.
void CVekKonsolDlg::OnUserNotify(WPARAM code, LPARAM data) {
  const bool hasLink = data != 0;
  const int32_t link = hasLink ? int32_t(kn::Get32(reinterpret_cast<const uint8_t*>(data))) : -1;
  switch (code) {
    case kn::NotifySessionOpened:
      if (hasLink) OnSessionOpened(link);
      break;
    case kn::NotifyBluetoothLost:
      OnBluetoothLost();
      break;
    case kn::NotifyLinkLost:
      if (hasLink) OnLinkLost(link, true);
      break;
    case kn::NotifyDeviceInfo:
      if (hasLink) OnDeviceInfo(link);
      break;
    case kn::NotifyDeviceInfoTimedOut:
      if (hasLink) OnDeviceInfoTimedOut(link);
      break;
    // Only the row's text changes; its link id and session stay. Other link types ignore this
    // notice, so the one posted after a reset or power-off shows only on TCP and UDP.
    case kn::NotifyNetLinkLost:
      if (hasLink && IsNet(g_console.CurFunc)) {
        int row = FindRow(link);
        if (row >= 0) m_devices.SetItemText(row, 0, fw::LoadResString(IDS_LINK_OFFLINE));
      }
      break;
    // Passing false deletes the row; the range 1 to 5 leaves out offline and the self-test links.
    case kn::NotifyUploadDone:
      if (hasLink && g_console.CurFunc >= 1 && g_console.CurFunc <= 5) OnLinkLost(link, false);
      break;
    case kn::NotifyPasswordReset:
      fw::MessageBoxById(IDS_PASSWORD_RESET, MB_ICONINFORMATION, m_hWnd);
      break;
    default:
      break;
  }
}

// Gives a unit whose check failed or was cancelled another chance when a command is chosen. The
// busy flag is shared with PasswordStep, so a second password dialog cannot open over the first;
// the command is then refused.
bool CVekKonsolDlg::EnsureVerified(kn::DeviceSession* s) {
  if (!s->verified) {
    const bool serialLike =
        g_console.CurFunc == kn::LinkUart || g_console.CurFunc == kn::LinkUsb || g_console.CurFunc == kn::LinkBluetooth;
    if (serialLike && kn::PasswordRequired(g_console.CurFunc, s->deviceInfo) && !m_passwordBusy) {
      m_passwordBusy = true;
      if (kn::RunPasswordVerify(s)) SessionReady(s);
      m_passwordBusy = false;
    }
  }
  return s->verified != 0;
}

// Runs one command on the selected unit. CurrentSession is set before the dialogs because they
// work on it, and is cleared again on both ways out, so each command must set it anew.
void CVekKonsolDlg::OnFeatureCommand(UINT id) {
  const int row = SelectedRow();
  if (row < 0) return;
  kn::SessionRef s = RowSession(row);
  if (!s) return;
  // The row's link id outlives the session should the unit go while a dialog runs.
  const int32_t linkId = s->linkId;
  g_console.CurrentSession = s.get();
  if (!EnsureVerified(s.get())) {
    g_console.CurrentSession = nullptr;
    return;
  }
  const kn::FeatureRunners& f = kn::Features();
  const bool offline = g_console.CurFunc == kn::LinkOffline;
  switch (id) {
    case IDM_CONFIG_BASIC:
    case IDM_CONFIG_ALL:
      if (f.configEditor) f.configEditor(id == IDM_CONFIG_ALL ? 1 : 0);
      break;
    case IDM_POSITION_VIEW:
    case IDM_POSITION_LIST:
      if (id == IDM_POSITION_VIEW && f.positionView) f.positionView();
      if (id == IDM_POSITION_LIST && f.positionList) f.positionList();
      if (offline) ShowDeviceInfo();
      break;
    case IDM_STORED_POSITIONS:
      // The first operation fetches the limits of the stored range. Equal limits, say 5 and 5,
      // mean there is nothing to read; otherwise the user picks a range and the second operation
      // reads it.
      if (!f.storedRange || !kn::RunDeviceOperation(kn::OpReadStoredRange)) break;
      if (s->downloadFirst == s->downloadLast)
        fw::MessageBoxById(IDS_NO_STORED_POSITIONS, MB_ICONINFORMATION, m_hWnd);
      else if (f.storedRange())
        kn::RunDeviceOperation(kn::OpReadStoredPositions);
      break;
    case IDM_POWER_OFF:
    case IDM_RESET:
      // Success means the unit will leave the link, so its row is marked by way of the notice.
      if (kn::RunDeviceOperation(id == IDM_POWER_OFF ? kn::OpPowerOff : kn::OpResetUnit)) PostNetLinkLost(linkId);
      break;
    case IDM_PANIC_ON:
      kn::RunDeviceOperation(kn::OpPanicOn);
      break;
    case IDM_PANIC_OFF:
      kn::RunDeviceOperation(kn::OpPanicOff);
      break;
    case IDM_DISARMED:
      kn::RunDeviceOperation(kn::OpDisarmedMode);
      break;
    case IDM_PARKING_ON:
      kn::RunDeviceOperation(kn::OpParkingOn);
      break;
    case IDM_PARKING_OFF:
      kn::RunDeviceOperation(kn::OpParkingOff);
      break;
    case IDM_OUTPUTS:
      kn::RunOutputDialog();
      break;
    case IDM_CALIBRATE:
      kn::RunDeviceOperation(kn::OpCalibrateIgnition);
      break;
    case IDM_ODOMETER:
      // The dialog gets the session's own field to fill, and the value is sent only if the dialog
      // returns true.
      if (kn::RunOdometerDialog(&s->odometerValue)) kn::RunDeviceOperation(kn::OpSetOdometer);
      break;
    case IDM_HOURMETER:
      if (kn::RunHourMeterDialog(&s->hourMeterValue)) kn::RunDeviceOperation(kn::OpSetHourMeter);
      break;
    case IDM_FIRMWARE:
    case IDM_CAN_FILE:
      // The first condition tests that the chosen runner exists, the second runs it. On success
      // the current link type is opened again, with the rows left in place.
      if ((id == IDM_FIRMWARE ? f.firmwareUpgrade : f.canFileUpload) &&
          (id == IDM_FIRMWARE ? f.firmwareUpgrade() : f.canFileUpload()))
        OpenLink(g_console.CurFunc);
      break;
    case IDM_PARAM182:
      kn::RunDeviceOperation(kn::OpWriteParameter182);
      break;
    case IDM_WAYPOINTS:
      if (f.waypointEditor) f.waypointEditor();
      break;
    case IDM_ACCESSORIES:
      if (f.accessoryEditor) f.accessoryEditor();
      break;
    case IDM_FIELD_TEST:
      if (f.gpsFieldTest) f.gpsFieldTest();
      break;
    case IDM_DISCONNECT: {
      // The row is looked up again by id, since rows can shift while the password dialog is open.
      int r = FindRow(linkId);
      g_console.CurrentSession = nullptr;
      kn::DropSession(linkId);
      if (r >= 0) m_devices.DeleteRow(r);
      ShowDeviceInfo();
      break;
    }
    case IDM_CLEAR_CONFIG:
      // The bit must be set after the clearing, or it would be wiped with the other 127 bytes.
      std::memset(s->imageEdit, 0, 128);
      s->imageEdit[29] |= 0x40;
      kn::RunDeviceOperation(kn::OpClearConfiguration);
      break;
    default:
      break;
  }
  g_console.CurrentSession = nullptr;
}

// Dialogs come first and the link changes only if they are confirmed, so cancelling leaves the
// present link running.
void CVekKonsolDlg::OnLinkCommand(UINT id) {
  const kn::FeatureRunners& f = kn::Features();
  switch (id) {
    case IDM_LINK_OFFLINE:
      if (g_console.CurFunc != kn::LinkOffline) SwitchTo(kn::LinkOffline);
      break;
    case IDM_LINK_UART:
      if (kn::RunBaudRateDialog() && g_console.CurFunc != kn::LinkUart) SwitchTo(kn::LinkUart);
      break;
    case IDM_LINK_USB:
      if (g_console.CurFunc != kn::LinkUsb) SwitchTo(kn::LinkUsb);
      break;
    case IDM_LINK_BLUETOOTH:
      // Already on Bluetooth: the watcher is woken for the unit just paired.
      if (f.bluetoothScan && f.bluetoothScan())
        SwitchLinkType(kn::LinkBluetooth, g_console.CurFunc == kn::LinkBluetooth);
      break;
    case IDM_LINK_TCP:
    case IDM_LINK_UDP:
      // Reopening is forced so that a confirmed port dialog restarts the server even when the type
      // stays the same.
      if (kn::RunServerPortDialog()) SwitchLinkType(id == IDM_LINK_TCP ? kn::LinkTcpServer : kn::LinkUdpServer, true);
      break;
    case IDM_LINK_UART_BENCH:
    case IDM_LINK_USB_BENCH: {
      const int32_t n = id == IDM_LINK_UART_BENCH ? kn::LinkUartBench : kn::LinkUsbBench;
      // When this self-test link is already in use, only the settings dialog runs and the link is
      // left alone.
      if (f.benchSettings && f.benchSettings() && g_console.CurFunc != n) SwitchTo(n);
      break;
    }
    case IDM_LANGUAGE_FIRST:
    case IDM_LANGUAGE_FIRST + 1:
    case IDM_LANGUAGE_FIRST + 2: {
      const int32_t language = int32_t(id - IDM_LANGUAGE_FIRST);
      // The case labels limit the index to 0 to 2, so the array access stays in range.
      if (language == g_console.CurLanguage || !g_console.LanguagePresent[language]) break;
      const int32_t before = g_console.CurLanguage;
      // Set before loading because LoadLanguageLibrary takes no argument.
      g_console.CurLanguage = language;
      if (kn::LoadLanguageLibrary() != 0) {
        // The library went away since start-up: stay in the language that works.
        g_console.CurLanguage = before;
        kn::LoadLanguageLibrary();
        g_console.LanguagePresent[language] = 0;
        SetUpMenus();
        break;
      }
      kn::WriteLanguageSetting();
      // The texts are not replaced in place: this window ends, and ListSurvivingSessions lists the
      // open sessions again when the next one is built.
      g_console.ShowStartAgain = 1;
      EndDialog(IDOK);
      break;
    }
    case IDM_ABOUT:
      kn::RunAboutBox();
      break;
    default:
      break;
  }
}

// Menu commands are routed by id range, so a new command must lie inside the right range to reach
// its handler; other ids go to the base class.
bool CVekKonsolDlg::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_SAVE_INFO && code == BN_CLICKED) {
    SaveInfo();
    return true;
  }
  if (id >= IDM_LINK_FIRST && id <= IDM_ABOUT) {
    OnLinkCommand(id);
    return true;
  }
  if (id >= IDM_CONFIG_BASIC && id <= IDM_CLEAR_CONFIG) {
    OnFeatureCommand(id);
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

bool CVekKonsolDlg::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (id != IDC_DEVICE_LIST) return false;
  if (header->code == NM_CLICK || header->code == LVN_ITEMCHANGED) {
    if (header->code == LVN_ITEMCHANGED) {
      auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      // Changes that leave the selection alone are ignored. Going from selected (2) to selected
      // and focused (3) differs only in bit 1, so nothing is refreshed.
      if (!(change->uChanged & LVIF_STATE) || !((change->uNewState ^ change->uOldState) & LVIS_SELECTED)) return false;
    }
    ShowDeviceInfo();
    *result = 0;
    return true;
  }
  if (header->code == NM_DBLCLK) {
    // Takes the same path as the menu command, so the password check applies and an empty
    // selection does nothing.
    if (!kn::IsBenchLink(g_console.CurFunc) && Available(IDM_POSITION_LIST)) OnFeatureCommand(IDM_POSITION_LIST);
    *result = 0;
    return true;
  }
  return false;
}

void CVekKonsolDlg::OnTimer(UINT_PTR id) {
  if (id == kBluetoothTimer) {
    RetryBluetooth();
    return;
  }
  if (id != kBenchTimer) return;
  // Killed first because the runner is modal and handles messages: a timer still running at 30 ms
  // would start it again on top of itself.
  KillTimer(kBenchTimer);
  if (kn::Features().benchRunner) kn::Features().benchRunner();
  g_console.CurrentSession = nullptr;
}

// Labels and values come from the list itself, so the file matches what is on screen; the session
// supplies only the device id for the file name.
void CVekKonsolDlg::SaveInfo() {
  const int row = SelectedRow();
  kn::SessionRef s = row >= 0 ? RowSession(row) : kn::SessionRef();
  if (!s) return;
  std::u16string labels[kn::kInfoRows], values[kn::kInfoRows];
  for (int i = 0; i < kn::kInfoRows; ++i) {
    std::wstring l = m_info.GetItemText(i, 0), v = m_info.GetItemText(i, 1);
    labels[i].assign(l.begin(), l.end());
    values[i].assign(v.begin(), v.end());
  }
  SYSTEMTIME t;
  GetLocalTime(&t);
  std::wstring id = DeviceIdText(s.get());
  fw::FileRequest req;
  req.owner = m_hWnd;
  req.kind = fw::FileKind::Save;
  req.filter = L"TXT FILES (*.txt)|*.txt||";
  req.defaultExtension = L"txt";
  req.initialName = W(kn::InfoExportName(std::u16string(id.begin(), id.end()), t.wYear, t.wMonth, t.wDay, t.wHour,
                                         t.wMinute, t.wSecond)) +
                    L".txt";
  req.flags = OFN_OVERWRITEPROMPT;
  std::wstring path;
  if (!fw::PromptFile(req, &path)) return;
  std::vector<uint8_t> bytes = kn::Utf16FileBytes(kn::InfoExportText(labels, values));
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  // Writing fewer bytes than asked counts as a failure too.
  bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  // Closed before the delete below, which would fail while this unshared handle is open.
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) {
    // A half-written file is worse than none.
    DeleteFileW(path.c_str());
    fw::MessageBoxById(IDS_SAVE_INFO_FAILED, MB_ICONERROR, m_hWnd);
  }
}

// BeginPaint and EndPaint must stay paired on each path, or Windows keeps sending paint messages.
void CVekKonsolDlg::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT client;
  GetClientRect(&client);
  if (IsIconic(m_hWnd)) {
    if (m_icon) {
      // Centres the icon: a client width of 100 and an icon of 32 give (100 - 32 + 1) / 2 = 34.
      int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
      int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
      DrawIcon(dc, x, y, m_icon);
    }
  } else if (m_picture) {
    BITMAP bm{};
    GetObjectW(m_picture, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, m_picture);
    // At the picture's own width it is copied unscaled without its top 10 rows; at any other width
    // the whole picture is stretched over the client area.
    if (client.right == bm.bmWidth) {
      BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight - 10, mem, 0, 10, SRCCOPY);
    } else {
      SetStretchBltMode(dc, COLORONCOLOR);
      StretchBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    }
    // The bitmap must be deselected before the DC is deleted, so that it can be selected again on
    // the next paint and deleted at the end.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  EndPaint(m_hWnd, &ps);
}

// Returning true means the message is handled and *result is the answer; false leaves it to the
// default handling.
bool CVekKonsolDlg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (msg) {
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of this parameter itself, so they are masked off, and
      // IDM_ABOUT_SYS must have them zero.
      if ((wp & 0xFFF0) == IDM_ABOUT_SYS) {
        kn::RunAboutBox();
        *result = 0;
        return true;
      }
      return false;
    case WM_PAINT:
      Paint();
      *result = 0;
      return true;
    case WM_QUERYDRAGICON:
      *result = LRESULT(m_icon);
      return true;
    // Dialog and controls share one white brush. The system paints with it after this returns, so
    // it is kept as a member instead of being created per message.
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetBkColor(HDC(wp), RGB(255, 255, 255));
      *result = LRESULT(m_white);
      return true;
    default:
      (void)lp;
      return false;
  }
}

void CVekKonsolDlg::OnCancel() { EndDialog(IDCANCEL); }

// Clearing the pointer tells the destructor that the brush is already gone.
void CVekKonsolDlg::OnDestroy() {
  KillTimer(kBenchTimer);
  KillTimer(kBluetoothTimer);
  if (m_white) {
    DeleteObject(m_white);
    m_white = nullptr;
  }
}

namespace kn {
// Each run builds a new object, so retry counts, waiting passwords and rows start empty. IDOK is
// returned after a language switch and IDCANCEL when the window is closed.
INT_PTR RunVekKonsolDlg() {
  CVekKonsolDlg dlg;
  return dlg.DoModal();
}
// Must run before the start code asks for the main window, since it supplies the function that
// opens it.
void InstallMainWindow() { SetMainWindowRunner(&RunVekKonsolDlg); }
}  // namespace kn
