/*
 * Shows Bluetooth devices and keeps the records in m_devices in step with the rows of m_list, so a
 * row number picks its record. Search empties both and starts the plug-in's scan; devices, the end
 * of the scan and pairing results come back through OnUserNotify. Busy greys the controls
 * meanwhile, and a refused start or an end notification frees them. An address being typed has a
 * row but no record until EntryDone accepts it or removes the row.
 */
#include "console/btscan/win/bl_scan_dlg.h"

#include <cstring>

#include "console/btscan/btscan_rules.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/lang/ids_btscan.h"
#include "console/lang/ids_main.h"
#include "console/lang/ids_shared.h"
#include "console/sessions/sessions.h"
#include "framework/prompter.h"
#include "framework/strings.h"

using kn::g_console;

namespace {
constexpr UINT_PTR kTimerFocus = 8;
constexpr int kConnectedMark = 91;  // byte of each copy; zero as received
constexpr int kEntryChars = 12;
constexpr int kEntryReadChars = 20;

// Greyed together during a search, a pairing or the typing of an address. OnCommand also reads the
// state of IDOK and IDCANCEL to decide whether to act.
constexpr int kButtons[] = {IDOK, IDC_BL_ADD, IDC_BL_CONNECT, IDC_BL_FORGET, IDC_BL_FORGET_ALL, IDCANCEL};

std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::wstring NameOf(const kn::BluetoothDeviceRecord& r) {
  std::wstring name;
  // The length test comes first, since a name that fills its field may have no terminator.
  for (int i = 0; i < kn::kBtNameChars && r.name[i]; ++i) name += wchar_t(r.name[i]);
  return name;
}
}  // namespace

CBlScan::CBlScan() : CDialog(IDD_BL_SCAN) {
  kn::ListInit(&m_devices);
  m_devices.elementSize = int32_t(sizeof(kn::BluetoothDeviceRecord));
}

CBlScan::~CBlScan() {
  if (m_registered) kn::UnregisterWindow(this, IDD_BL_SCAN);
  kn::ListFree(&m_devices);
}

BOOL CBlScan::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, IDD_BL_SCAN) >= 0;
  BindSubclassed(m_list, IDC_BL_LIST);
  Bind(m_entry, IDC_BL_ENTRY);
  m_list.SetListFont(12);
  m_list.InsertColumnString(IDS_BL_DEVICE_COLUMN, 0, LVCFMT_LEFT, 200);
  m_list.InsertColumnString(IDS_INFO_BLUETOOTH, 1, LVCFMT_LEFT, 160);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_entry.SetLimitText(kEntryChars);
  // The opening search runs in mode 0 and says nothing if no device turns up. NotifyScanDone then
  // sets mode 1, and later searches do report an empty result.
  m_scanMode = 0;
  Search();
  return TRUE;
}

void CBlScan::Busy(bool busy) {
  EnableItem(IDC_BL_LIST, !busy);
  for (int id : kButtons) EnableItem(id, !busy);
}

void CBlScan::Search() {
  {
    kn::ListGuard g(&m_devices);
    kn::ListClear(&m_devices);
  }
  m_list.DeleteAllRows();
  // Greyed before the scan is called, so that a refusal or the end event has the last word on the
  // controls.
  Busy(true);
  auto scan = kn::PluginFunction<BluelinkScanFn>(kn::PluginBluetooth, kn::BluelinkScanSlot);
  if (!scan) {
    fw::MessageBoxById(IDS_NO_BT_RADIO, MB_ICONINFORMATION, m_hWnd);
    Busy(false);
    return;
  }
  // A refused search (the plug-in is still busy) sends no end event.
  if (scan(&kn::OnBluetoothLinkEvent, m_scanMode) != 0) Busy(false);
}

void CBlScan::AddRecord(const kn::BluetoothDeviceRecord& received) {
  kn::BluetoothDeviceRecord r = received;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&r);
  std::wstring text = NameOf(r);
  bytes[kConnectedMark] = 0;
  // Bytes 84 to 89 of the record are the address. If it already has a session, the mark is set and
  // Connect later ends with OK without pairing again.
  if (g_console.CurFunc == kn::LinkBluetooth && kn::FindSessionByAddress(bytes + 84)) {
    std::wstring f = fw::LoadResString(IDS_BL_CONNECTED);
    const size_t at = f.find(L"%s");
    if (at != std::wstring::npos) f.replace(at, 2, text);
    text = f;
    bytes[kConnectedMark] = 1;
  }
  // The row and the record are both added at the end, which keeps row n and record n the same
  // device.
  const int row = m_list.GetItemCount();
  m_list.InsertRowText(row, text);
  m_list.SetItemText(row, 1, W(kn::BtAddressText(bytes + 84)));
  kn::ListAppend(&m_devices, &r);
}

// Gives null for a negative row and for a row past the records, such as the one being typed. The
// pointer leads into m_devices, so it must not be used after its record is unlinked or the list
// cleared.
kn::BluetoothDeviceRecord* CBlScan::RecordAt(int row) {
  if (row < 0 || row >= m_devices.count) return nullptr;
  return static_cast<kn::BluetoothDeviceRecord*>(kn::ListGetAt(&m_devices, row));
}

// The inner block lets go of the list's lock before the dialog is ended.
void CBlScan::Finish(INT_PTR result) {
  {
    kn::ListGuard g(&m_devices);
    kn::ListClear(&m_devices);
  }
  EndDialog(result);
}

void CBlScan::Connect() {
  kn::BluetoothDeviceRecord* r = RecordAt(m_list.GetSelectedRow());
  if (!r) return;
  if (reinterpret_cast<const uint8_t*>(r)[kConnectedMark]) {
    Finish(IDOK);
    return;
  }
  // The plug-in gets a pointer to this copy rather than into the list; the copy lasts until
  // Connect returns. If pairing starts, the controls stay grey until NotifyPairFailed frees them
  // or NotifyPaired closes the dialog.
  const kn::BluetoothDeviceRecord copy = *r;
  Busy(true);
  auto pair = kn::PluginFunction<BluelinkPairFn>(kn::PluginBluetooth, kn::BluelinkPairSlot);
  // A refused pairing sends no end event: it failed at once.
  if (!pair || pair(&kn::OnBluetoothLinkEvent, &copy) != 0) {
    fw::MessageBoxById(IDS_BL_PAIR_FAILED, MB_ICONINFORMATION, m_hWnd);
    Busy(false);
  }
}

void CBlScan::Forget() {
  const int row = m_list.GetSelectedRow();
  kn::BluetoothDeviceRecord* r = RecordAt(row);
  if (!r) return;
  // The plug-in gets the record before it is unlinked. Record and row are then removed together,
  // so the rows below still match their records.
  if (auto remove = kn::PluginFunction<BluelinkRemoveDeviceFn>(kn::PluginBluetooth, kn::BluelinkRemoveDeviceSlot))
    remove(r);
  {
    kn::ListGuard g(&m_devices);
    kn::ListUnlink(kn::ListNodeOf(r), &m_devices);
  }
  m_list.DeleteRow(row);
}

void CBlScan::ForgetAll() {
  auto remove = kn::PluginFunction<BluelinkRemoveDeviceFn>(kn::PluginBluetooth, kn::BluelinkRemoveDeviceSlot);
  {
    // The lock is held over the whole walk, so that other holders of it cannot change the nodes
    // while n->next is followed.
    kn::ListGuard g(&m_devices);
    for (kn::ListNode* n = m_devices.head; n && remove; n = n->next)
      remove(static_cast<const kn::BluetoothDeviceRecord*>(kn::ListPayload(n)));
  }
  m_list.DeleteAllRows();
  kn::ListGuard g(&m_devices);
  kn::ListClear(&m_devices);
}

void CBlScan::AddByAddress() {
  // A row number of 0 or more means that an address is being typed. With three devices listed the
  // new row is 3 while the records still end at 2, so RecordAt(3) gives null.
  m_entryRow = m_list.GetItemCount();
  m_list.InsertRowText(m_entryRow, L"---");
  m_list.SetItemState(m_entryRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_entry.SetWindowText(L"");
  RECT cell{};
  if (m_list.GetSubItemRect(m_entryRow, 1, LVIR_LABEL, &cell)) {
    // The cell is measured in the list's coordinates but the entry is placed in the dialog's, so
    // both corners of the rectangle are converted as two points.
    MapWindowPoints(m_list.m_hWnd, m_hWnd, reinterpret_cast<POINT*>(&cell), 2);
    ::MoveWindow(m_entry.m_hWnd, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, TRUE);
  }
  // The list stays enabled, so clicking it takes the focus from the entry and finishes the typing
  // through EntryDone.
  for (int id : kButtons) EnableItem(id, false);
  EnableItem(IDC_BL_ENTRY, true);
  ShowItem(IDC_BL_ENTRY, true);
  ::SetWindowPos(m_entry.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The focus comes last because a disabled or hidden window cannot take it.
  m_entry.SetFocus();
}

void CBlScan::EntryDone() {
  const int row = m_entryRow;
  m_entryRow = -1;  // hiding the entry moves the focus again
  wchar_t buf[kEntryReadChars + 1] = {};
  ::GetDlgItemTextW(m_hWnd, IDC_BL_ENTRY, buf, kEntryReadChars + 1);
  std::u16string typed;
  for (const wchar_t* p = buf; *p; ++p) typed += char16_t(*p);
  if (auto address = kn::ParseTypedAddress(typed)) {
    kn::BluetoothDeviceRecord r{};
    r.name[0] = r.name[1] = r.name[2] = u'-';
    std::memcpy(r.address, address->data(), 6);
    kn::ListAppend(&m_devices, &r);
    std::wstring text;
    // Parsing has proved that there are exactly 12 digits, so each pair is within the buffer.
    // "66554433221a" becomes "66:55:44:33:22:1a", in the letter case typed.
    for (size_t i = 0; i < 12; i += 2) text += std::wstring(buf + i, 2) + (i < 10 ? L":" : L"");
    m_list.SetItemText(row, 1, text);
  } else {
    fw::MessageBoxById(IDS_BL_BAD_ADDRESS, MB_ICONERROR, m_hWnd);
    m_list.DeleteRow(row);
  }
  EnableItem(IDC_BL_ENTRY, false);
  ShowItem(IDC_BL_ENTRY, false);
  for (int id : kButtons) EnableItem(id, true);
  // This runs inside the entry's own loss-of-focus notice, so moving the focus to the list is left
  // to a timer.
  SetTimer(kTimerFocus, 100);
}

void CBlScan::DropEntry() {
  const int row = m_entryRow;
  // Cleared before the entry is hidden: hiding it takes the focus away, and OnCommand would
  // otherwise treat that as a finished address.
  m_entryRow = -1;
  m_list.DeleteRow(row);
  for (int id : kButtons) EnableItem(id, true);
  ShowItem(IDC_BL_ENTRY, false);
  EnableItem(IDC_BL_ENTRY, false);
  SetTimer(kTimerFocus, 100);
}

void CBlScan::OnTimer(UINT_PTR id) {
  if (id != kTimerFocus) return;
  KillTimer(id);
  const int last = m_list.GetItemCount() - 1;
  // The last row is selected only if it has a record behind it; with no rows, last is -1 and just
  // the focus moves.
  if (last >= 0 && last < m_devices.count)
    m_list.SetItemState(last, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_list.SetFocus();
}

bool CBlScan::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_BL_ENTRY) {
    if (code == EN_KILLFOCUS && m_entryRow >= 0) EntryDone();
    return true;
  }
  if (code != BN_CLICKED) return CDialog::OnCommand(id, code, control);
  switch (id) {
    // The close box comes as IDCANCEL too: not while a search or pairing runs.
    case IDOK:
      if (::IsWindowEnabled(GetDlgItem(IDOK))) Search();
      return true;
    case IDCANCEL:
      if (::IsWindowEnabled(GetDlgItem(IDCANCEL))) Finish(IDCANCEL);
      return true;
    case IDC_BL_CONNECT:
      Connect();
      return true;
    case IDC_BL_FORGET:
      Forget();
      return true;
    case IDC_BL_FORGET_ALL:
      ForgetAll();
      return true;
    case IDC_BL_ADD:
      AddByAddress();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

bool CBlScan::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return false;
  if (msg->wParam == VK_RETURN) return true;
  if (msg->wParam != VK_ESCAPE) return false;
  // Escape abandons an address while the entry has the focus; at other times it does nothing.
  if (m_entryRow >= 0 && ::GetFocus() == m_entry.m_hWnd) DropEntry();
  return true;
}

void CBlScan::OnUserNotify(WPARAM code, LPARAM data) {
  if (HasEnded()) return;
  switch (code) {
    case kn::NotifyScanDevice:
      if (data) {
        kn::BluetoothDeviceRecord r;
        // The record is copied out of the message data first, so AddRecord works on a local one.
        std::memcpy(&r, reinterpret_cast<const void*>(data), sizeof r);
        AddRecord(r);
      }
      break;
    case kn::NotifyScanDone:
      if (m_devices.count == 0 && m_scanMode == 1) fw::MessageBoxById(IDS_BL_NOTHING_FOUND, MB_ICONINFORMATION, m_hWnd);
      m_scanMode = 1;
      Busy(false);
      break;
    case kn::NotifyScanNoRadio:
      fw::MessageBoxById(IDS_NO_BT_RADIO, MB_ICONINFORMATION, m_hWnd);
      Busy(false);
      break;
    case kn::NotifyPairFailed:
      fw::MessageBoxById(IDS_BL_PAIR_FAILED, MB_ICONINFORMATION, m_hWnd);
      Busy(false);
      break;
    case kn::NotifyPaired:
      Finish(IDOK);
      break;
    default:
      break;
  }
}

namespace kn {
bool RunBluetoothScan() {
  CBlScan dlg;
  return dlg.DoModal() == IDOK;
}
}  // namespace kn
