/*
 * Small modal dialogs for the link settings in g_console. The server-port and baud-rate dialogs
 * load their value when they open and store it only in OnOK, so cancelling leaves the setting as
 * it was.
 */
#include "console/start/win/link_dialogs.h"

#include <string>

#include "common/win/serial_comm_win.h"
#include "console/core/console_state.h"
#include "console/start/start_rules.h"

using kn::g_console;

// Each rate is also the item data, so callers read the number back without parsing text.
void FillBaudList(const CComboBox& combo) {
  combo.ResetContent();
  for (int32_t rate : kn::kBaudRates) combo.AddItem(std::to_wstring(rate), DWORD_PTR(rate));
  combo.SetCurSel(kn::PickBaudRate(g_console.UartSpeed));
}

BOOL CInputServerPort::OnInitDialog() {
  CEdit edit;
  Bind(edit, IDC_SERVER_PORT);
  edit.SetWindowText(std::to_wstring(g_console.SvrPort));
  edit.SetFocus();
  return FALSE;  // the focus is set
}

void CInputServerPort::OnOK() {
  std::wstring text = GetDlgItemText(IDC_SERVER_PORT);
  g_console.SvrPort = kn::ParseServerPort(std::u16string(text.begin(), text.end()));
  CDialog::OnOK();
}

BOOL CPortSelect::OnInitDialog() {
  Bind(m_ports, IDC_LINK_LIST);
  for (const kn::PortEntry& p : kn::PortEntries(kn::ReadSerialComm(), false))
    m_ports.AddItem(std::wstring(p.text.begin(), p.text.end()), DWORD_PTR(p.number));
  m_ports.SetCurSel(0);
  // With no ports there is nothing to choose, so OK is disabled.
  EnableItem(IDOK, m_ports.GetCount() > 0);
  return TRUE;
}

BOOL CSelectBaudrate::OnInitDialog() {
  Bind(m_rates, IDC_LINK_LIST);
  FillBaudList(m_rates);
  return TRUE;
}

void CSelectBaudrate::OnOK() {
  int sel = m_rates.GetCurSel();
  // No selection gives -1 and keeps the old speed.
  if (sel >= 0) g_console.UartSpeed = int32_t(m_rates.GetItemData(sel));
  CDialog::OnOK();
}
