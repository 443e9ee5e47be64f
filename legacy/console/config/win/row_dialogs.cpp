/*
 * Two modal check box dialogs that turn a byte into boxes and back. The information group
 * recalculates its boxes, byte and hex text after every click, because a click can affect more
 * than its own box, while the engine condition is collected and checked just once, on OK.
 */
#include "legacy/console/config/win/row_dialogs.h"

#include <cwchar>

namespace konsol {

BOOL CInfoGroupSelect::OnInitDialog() {
  CDialog::OnInitDialog();
  m_state = InitInfoGroup(m_value, m_ctx);
  ShowState();
  return TRUE;
}

void CInfoGroupSelect::ShowState() {
  for (int i = 0; i < 8; ++i) {
    EnableItem(kInfoGroupBoxIds[i], m_state.enabled[i]);
    CheckItem(kInfoGroupBoxIds[i], m_state.checked[i]);
  }
  // The byte follows every click, so after a cancel Value() may differ from what was passed in;
  // use it when DoModal returned IDOK.
  m_value = m_state.Value();
  wchar_t code[8];
  std::swprintf(code, 8, L"%02x", unsigned(m_value));
  SetDlgItemText(IDC_INFO_GROUP_TEXT1, code);
}

bool CInfoGroupSelect::OnCommand(UINT id, UINT code, HWND control) {
  for (int i = 0; i < 8; ++i) {
    if (int(id) == kInfoGroupBoxIds[i] && code == BN_CLICKED) {
      m_state.checked[i] = IsItemChecked(kInfoGroupBoxIds[i]);
      ClickInfoGroup(m_state, i);
      ShowState();
      return true;
    }
  }
  return CDialog::OnCommand(id, code, control);
}

void CInfoGroupSelect::OnOK() {
  for (int i = 0; i < 8; ++i) m_state.checked[i] = IsItemChecked(kInfoGroupBoxIds[i]);
  ShowState();
  EndDialog(IDOK);
}

BOOL CEngineCondition::OnInitDialog() {
  CDialog::OnInitDialog();
  // Bit i drives box i: 5 checks the first and third boxes.
  for (int i = 0; i < 3; ++i) CheckItem(kEngineBoxIds[i], (m_value >> i) & 1u);
  return TRUE;
}

void CEngineCondition::OnOK() {
  uint8_t value = 0;
  for (int i = 0; i < 3; ++i)
    if (IsItemChecked(kEngineBoxIds[i])) value = uint8_t(value | (1u << i));
  // Returning without EndDialog keeps the dialog open and m_value unchanged.
  if (!EngineConditionAccepted(value)) return;  // one condition at least
  m_value = value;
  EndDialog(IDOK);
}

}  // namespace konsol
