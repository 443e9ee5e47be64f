/*
 * Two dialogs that take a short text, show how many characters remain and refuse to close on OK
 * until a rule check passes. CEditAccText hands the accepted text back through m_text, while
 * CFreeTextSend passes it straight on as an accessory text request. Their public fields must be
 * filled before the dialog opens, since OnInitDialog reads them for the limit and the first
 * contents.
 */
#include "legacy/console/acctext/win/text_edit_dlgs.h"

#include <cwchar>

#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/acctext/acc_text_table.h"
#include "legacy/console/binding.h"
#include "legacy/console/prompts/prompt_rules.h"

namespace konsol {

namespace {

std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// "Caracteres Disponiveis %d" with what is left of the limit.
std::wstring CharactersLeft(uint32_t max, size_t length) {
  std::wstring format = fw::LoadResString(IDS_CHARACTERS_LEFT);
  wchar_t text[128];
  // Signed arithmetic lets a text over the limit show a negative count: 20 allowed and 23 present
  // gives -3.
  long left = static_cast<long>(max) - static_cast<long>(length);
  // The format is the language library's; only its first %d is filled.
  size_t at = format.find(L"%d");
  if (at == std::wstring::npos) return format;
  std::swprintf(text, 128, L"%ld", left);
  return format.substr(0, at) + text + format.substr(at + 2);
}

}  // namespace

BOOL CEditAccText::OnInitDialog() {
  Bind(m_edit, IDC_EDIT_ACC_TEXT_EDIT1);
  if (m_nameMode) {
    SetWindowText(fw::LoadResString(IDS_GROUP_NAME_CAPTION));
  } else {
    // The limit restrains typing only. Text placed by SetDlgItemText below may be longer, and then
    // the check in OnOK decides.
    m_edit.SetLimitText(static_cast<int>(m_maxChars < kTextChars ? m_maxChars : kTextChars));
  }
  SetDlgItemText(IDC_EDIT_ACC_TEXT_EDIT1, std::wstring(m_text.begin(), m_text.end()));
  ShowCounter();
  return TRUE;
}

void CEditAccText::ShowCounter() {
  if (m_nameMode) return;
  SetDlgItemText(IDC_EDIT_ACC_TEXT_TEXT1, CharactersLeft(m_maxChars, GetDlgItemText(IDC_EDIT_ACC_TEXT_EDIT1).size()));
}

bool CEditAccText::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_EDIT_ACC_TEXT_EDIT1 && code == EN_CHANGE) {
    ShowCounter();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CEditAccText::OnOK() {
  std::u16string text = U(GetDlgItemText(IDC_EDIT_ACC_TEXT_EDIT1));
  EditVerdict v = m_nameMode ? CheckGroupName(text) : CheckStoredText(text, m_maxChars);
  // Message and verdict are tested separately, so a warning can be shown for a text that is still
  // accepted. m_text changes only after acceptance; a refused text leaves the caller's value as it
  // was.
  if (v.message) fw::MessageBoxById(v.message, MB_ICONWARNING, m_hWnd);
  if (!v.ok()) {
    m_edit.SetFocus();
    return;
  }
  m_text = text;
  CDialog::OnOK();
}

BOOL CFreeTextSend::OnInitDialog() {
  Bind(m_text, IDC_FREE_TEXT_SEND_EDIT1);
  m_text.SetLimitText(static_cast<int>(m_maxChars < kTextChars ? m_maxChars : kTextChars));
  ShowCounter();
  return TRUE;
}

void CFreeTextSend::ShowCounter() {
  SetDlgItemText(IDC_FREE_TEXT_SEND_TEXT1, CharactersLeft(m_maxChars, GetDlgItemText(IDC_FREE_TEXT_SEND_EDIT1).size()));
}

bool CFreeTextSend::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_FREE_TEXT_SEND_EDIT1 && code == EN_CHANGE) {
    ShowCounter();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CFreeTextSend::OnOK() {
  const std::u16string id = U(GetDlgItemText(IDC_FREE_TEXT_SEND_EDIT2));
  const std::u16string text = U(GetDlgItemText(IDC_FREE_TEXT_SEND_EDIT1));
  EditVerdict v = CheckFreeText(id, text, m_maxChars);
  if (v.message) fw::MessageBoxById(v.message, MB_ICONWARNING, m_hWnd);
  if (!v.ok()) {
    if (v.focusOnly) m_text.SetFocus();
    return;
  }
  AccessoryTextRequest request{};
  request.group = kFreeTextGroup;
  request.value = static_cast<uint8_t>(ReadDecimalSaturating(id));
  // Mode 0xFF makes SendAccessoryText choose request type 0. The request then points into text,
  // which must outlive the call.
  SendAccessoryText(request, text.c_str(), 0xFF);
  CDialog::OnOK();
}

}  // namespace konsol
