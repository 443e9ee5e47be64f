/*
 * Runs a coordinator scan and connects to one of the units it reports. The scan button empties the
 * shared id list and sends the scan; each kNotifyScanIds then makes ShowNewIds append what has
 * arrived since. Connect checks the input, starts the connection and arms a timeout. From there
 * the notifications lead on, either to the transmission test or to a group read and, once the
 * identity is read, to the main window and the end of the dialog.
 */
#include "legacy/console/connect/win/scan_device_dlg.h"

#include <string>
#include <vector>

#include "framework/prompter.h"
#include "legacy/console/acctext/win/acc_trans_send_dlg.h"
#include "legacy/console/binding.h"
#include "legacy/console/connect/connect_rules.h"
#include "legacy/console/prompts/prompt_rules.h"
#include "legacy/console/routing.h"

namespace konsol {

namespace {

constexpr int32_t kCoordinatorScan = 37;
constexpr int32_t kReadAllGroups = 36;
constexpr UINT kNotifyUnitConnected = 1152;

int32_t SendPlain(int32_t command) {
  const ProtocolExports& e = BoundExports();
  return e.sendCommand ? e.sendCommand(command, nullptr) : qlp::LERR_NOT_OPEN;
}

std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

CScanDevice::CScanDevice() : CDialog(IDD_SCAN_DEVICE) { SetNotifyDataOwned(false); }

BOOL CScanDevice::OnInitDialog() {
  m_slot.Set(m_hWnd);
  Bind(m_ids, IDC_SCAN_DEVICE_LIST1);
  ShowNewIds();
  return TRUE;
}

// The ids are copied while the guard is held and added to the list box after it is released.
// m_shown counts the ids already taken over: with m_shown 3 and a count of 5, entries 3 and 4 are
// added. The count is capped at kMaxScannedIds, the bound used for reading the array.
void CScanDevice::ShowNewIds() {
  std::vector<uint32_t> ids;
  {
    UnitStateGuard s;
    uint32_t count = s->scannedUnitIds.count < kMaxScannedIds ? s->scannedUnitIds.count : kMaxScannedIds;
    for (uint32_t i = m_shown; i < count; ++i) ids.push_back(s->scannedUnitIds.ids[i]);
    if (count > m_shown) m_shown = count;
  }
  for (uint32_t id : ids) {
    // The text is the id as a signed number, so 4294967295 shows as -1; the item data keeps the
    // unsigned id that Connect uses.
    int row = m_ids.AddString(std::to_wstring(static_cast<int32_t>(id)));
    if (row >= 0) m_ids.SetItemData(row, id);
  }
}

void CScanDevice::EnableButtons(bool enable) {
  EnableItem(IDC_SCAN_DEVICE_BTN_PESQUISA, enable);
  EnableItem(IDC_SCAN_DEVICE_BTN_CONECTADO, enable);
}

void CScanDevice::Connect() {
  const int row = m_ids.GetCurSel();
  const std::u16string key = U(GetDlgItemText(IDC_SCAN_DEVICE_EDIT1));
  const std::u16string sleep = U(GetDlgItemText(IDC_SCAN_DEVICE_EDIT2));
  ScanVerdict v = CheckScanConnect(row >= 0, key, sleep);
  if (v.message) {
    fw::MessageBoxById(v.message, MB_ICONWARNING, m_hWnd);
    if (v.focusKey) ::SetFocus(GetDlgItem(IDC_SCAN_DEVICE_EDIT1));
    if (v.focusSleep) ::SetFocus(GetDlgItem(IDC_SCAN_DEVICE_EDIT2));
    return;
  }
  // The narrowing to 16 bits loses nothing, as the check has refused sleep times above 65535.
  ConnectScannedUnit(static_cast<uint32_t>(m_ids.GetItemData(row)), key.c_str(),
                     static_cast<uint16_t>(ReadDecimalSaturating(sleep)));
  EnableButtons(false);
  SetTimer(kConnectTimer, kConnectTimeoutMs);
}

bool CScanDevice::OnCommand(UINT id, UINT code, HWND control) {
  if (code == BN_CLICKED && id == IDC_SCAN_DEVICE_BTN_PESQUISA) {
    // Goes back to 0 together with the shared count; otherwise the first ids of the new scan would
    // be taken for ones already listed.
    m_shown = 0;
    {
      UnitStateGuard s;
      s->scannedUnitIds.count = 0;
    }
    m_ids.ResetContent();
    SendPlain(kCoordinatorScan);
    return true;
  }
  if (code == BN_CLICKED && id == IDC_SCAN_DEVICE_BTN_CONECTADO) {
    Connect();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CScanDevice::OnTimer(UINT_PTR id) {
  if (id != kConnectTimer) return;
  // Windows timers repeat, and the message box dispatches messages, so the timer must stop first
  // or the timeout would be reported again.
  KillTimer(kConnectTimer);
  fw::MessageBoxById(IDS_CONNECT_TIMEOUT, MB_OK, m_hWnd);
  EnableButtons(true);
}

void CScanDevice::OnUserNotify(WPARAM code, LPARAM) {
  switch (code) {
    case kNotifyScanIds:
      ShowNewIds();
      break;
    case kNotifyCoordinatorConnected:
      if (IsItemChecked(IDC_SCAN_DEVICE_CHK_TESTE_DE_TRANSMISSAO)) {
        KillTimer(kConnectTimer);
        CAccTransSend().DoModal();
      } else {
        // The timeout keeps running here, so it also covers the wait for the identity.
        SendPlain(kReadAllGroups);
      }
      break;
    case kNotifyIdentityRead: {
      KillTimer(kConnectTimer);
      WindowHandle main;
      {
        UnitStateGuard s;
        main = s->mainWindow;
      }
      // Posted after the guard is released, so the dialog can end without waiting for the main
      // window to handle it.
      if (main) ::PostMessageW(static_cast<HWND>(main), kNotifyWindowMessage, kNotifyUnitConnected, 0);
      EndDialog(IDOK);
      break;
    }
    default:
      break;
  }
}

void CScanDevice::OnDestroy() {
  KillTimer(kConnectTimer);
  m_slot.Clear();
  CDialog::OnDestroy();
}

}  // namespace konsol
