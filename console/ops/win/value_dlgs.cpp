/*
 * Asks the user for a password or a number in small modal dialogs and returns whether the dialog
 * ended with IDOK. The new-password and number dialogs check the text locally and write to the
 * caller's buffer just before that end, so a cancelled dialog leaves the buffer untouched. The
 * verification dialog sends the password to the unit instead: OnOK locks the input and waits, and
 * OnUserNotify then ends the dialog or calls Ready for another attempt.
 */
#include "console/ops/win/value_dlgs.h"

#include <string>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/lang/ids_ops.h"
#include "console/ops/op_rules.h"
#include "console/ops/win/ops.h"
#include "console/sessions/protocol_events.h"
#include "framework/prompter.h"

namespace {

std::u16string ItemText(const CWnd& dlg, int id) {
  std::wstring w = dlg.GetDlgItemText(id);
  return std::u16string(w.begin(), w.end());
}

// Overwrites a secret that went through a control before the control lets it go.
void WipeItem(const CWnd& dlg, int id) {
  HWND edit = dlg.GetDlgItem(id);
  int n = GetWindowTextLengthW(edit);
  if (n > 0) SetWindowTextW(edit, std::wstring(size_t(n), L' ').c_str());
  SetWindowTextW(edit, L"");
}

template <typename S>
void Wipe(S& s) {
  // clear() alone only resets the length and would leave the characters in the buffer.
  for (auto& c : s) c = 0;
  s.clear();
}

void Refocus(const CWnd& dlg, int id) {
  HWND edit = dlg.GetDlgItem(id);
  ::SetFocus(edit);
  // Selects the whole text, so the next key typed replaces the rejected entry.
  SendMessageW(edit, EM_SETSEL, 0, -1);
}

}  // namespace

// ---- CPwdInput

CPwdInput::CPwdInput(int32_t mode, uint8_t* output) : CDialog(IDD_PWD_INPUT), m_mode(mode), m_output(output) {}

BOOL CPwdInput::OnInitDialog() {
  SendDlgItemMessageW(m_hWnd, IDC_VALUE, EM_LIMITTEXT, 8, 0);
  SendDlgItemMessageW(m_hWnd, IDC_VALUE2, EM_LIMITTEXT, 8, 0);
  return TRUE;
}

void CPwdInput::OnOK() {
  std::u16string password = ItemText(*this, IDC_VALUE), repeat = ItemText(*this, IDC_VALUE2);
  // Zero means accepted; anything else is the string id of the message to show.
  uint32_t message = kn::CheckPasswordInput(m_mode, password, repeat);
  if (message) {
    // The copies are zeroed before the message box, which would otherwise keep them in memory
    // until the user answers it.
    Wipe(password);
    Wipe(repeat);
    fw::MessageBoxById(message, MB_ICONERROR, m_hWnd);
    Refocus(*this, IDC_VALUE);
    return;
  }
  // Writes to memory owned by the caller, which must outlive the dialog; RunPasswordInput declares
  // it as 16 bytes.
  kn::StorePasswordInput(password, m_output);
  Wipe(password);
  Wipe(repeat);
  WipeItem(*this, IDC_VALUE);
  WipeItem(*this, IDC_VALUE2);
  EndDialog(IDOK);
}

// ---- CPwdVerify

CPwdVerify::CPwdVerify(kn::DeviceSession* session) : CDialog(IDD_PWD_VERIFY), m_session(kn::AcquireListed(session)) {}

CPwdVerify::~CPwdVerify() {
  if (m_registered) kn::UnregisterWindow(this, IDD_PWD_VERIFY);
  DestroyWindow();
}

BOOL CPwdVerify::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, IDD_PWD_VERIFY) >= 0;
  if (!m_session) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  SendDlgItemMessageW(m_hWnd, IDC_VALUE, EM_LIMITTEXT, 8, 0);
  Ready();
  // FALSE tells Windows to keep the focus that Ready has set.
  return FALSE;
}

void CPwdVerify::Ready() {
  m_waiting = false;
  WipeItem(*this, IDC_VALUE);
  EnableItem(IDC_VALUE, TRUE);
  // Comes after the wipe, whose text changes can raise EN_CHANGE and so switch the button in
  // OnCommand.
  EnableItem(IDOK, FALSE);
  ::SetFocus(GetDlgItem(IDC_VALUE));
}

bool CPwdVerify::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_VALUE && code == EN_CHANGE) {
    // WipeItem also changes the text while an answer is pending, and those changes must not touch
    // the OK button.
    if (!m_waiting) EnableItem(IDOK, GetWindowTextLengthW(GetDlgItem(IDC_VALUE)) > 0);
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CPwdVerify::OnOK() {
  // A second OK during the wait would use up another attempt and send the password again.
  if (m_waiting || GetWindowTextLengthW(GetDlgItem(IDC_VALUE)) == 0) return;
  std::u16string text = ItemText(*this, IDC_VALUE);
  if (text.size() > 8) text.resize(8);
  // The attempt is counted when it is sent, not when it is refused. The first leaves 9, and the
  // tenth leaves 0, so its refusal ends the dialog.
  --m_attemptsLeft;
  // Set before the command is queued, because OnUserNotify drops answers that arrive while it is
  // false.
  m_waiting = true;
  EnableItem(IDOK, FALSE);
  EnableItem(IDC_VALUE, FALSE);
  const bool queued = kn::SendPasswordCommand(m_session.get(), text.c_str());
  Wipe(text);
  WipeItem(*this, IDC_VALUE);
  if (!queued) {
    fw::MessageBoxById(IDS_REFUSED, MB_ICONERROR, m_hWnd);
    EndDialog(IDCANCEL);
  }
}

void CPwdVerify::OnUserNotify(WPARAM code, LPARAM data) {
  if (HasEnded()) return;
  if (code == kn::NotifyLinkGone) {
    fw::MessageBoxById(IDS_LINK_GONE, MB_ICONERROR, m_hWnd);
    EndDialog(IDCANCEL);
    return;
  }
  if (code != kn::NotifyAccepted && code != kn::NotifyRefused && code != kn::NotifyTimedOut) return;
  if (!data || int32_t(kn::Get32(reinterpret_cast<const uint8_t*>(data))) != m_session->linkId) return;
  // With no password under way, an answer from this unit belongs to some other command.
  if (!m_waiting) return;
  // The unit left the list meanwhile: nobody is left to ask.
  if (!kn::AcquireListed(m_session.get())) {
    EndDialog(IDCANCEL);
    return;
  }
  // Only a refusal gives another attempt; a timeout ends the dialog however many are left.
  if (code == kn::NotifyAccepted) {
    EndDialog(IDOK);
  } else if (code == kn::NotifyTimedOut) {
    fw::MessageBoxById(IDS_TIMED_OUT, MB_ICONERROR, m_hWnd);
    EndDialog(IDCANCEL);
  } else {
    fw::MessageBoxById(IDS_PASSWORD_WRONG, MB_ICONERROR, m_hWnd);
    if (m_attemptsLeft > 0)
      Ready();
    else
      EndDialog(IDCANCEL);
  }
}

// ---- hour meter and odometer

CValueDialog::CValueDialog(UINT templateId, uint32_t* output) : CDialog(templateId), m_output(output) {}

CValueDialog::~CValueDialog() {
  // The template id doubles as the registration id, which lets one class serve both dialogs.
  if (m_registered) kn::UnregisterWindow(this, int32_t(GetTemplateId()));
  DestroyWindow();
}

BOOL CValueDialog::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, int32_t(GetTemplateId())) >= 0;
  // Ten characters are enough for the largest uint32_t, 4294967295.
  SendDlgItemMessageW(m_hWnd, IDC_VALUE, EM_LIMITTEXT, 10, 0);
  EnableItem(IDOK, GetWindowTextLengthW(GetDlgItem(IDC_VALUE)) > 0);
  ::SetFocus(GetDlgItem(IDC_VALUE));
  return FALSE;
}

bool CValueDialog::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_VALUE && code == EN_CHANGE) {
    EnableItem(IDOK, GetWindowTextLengthW(GetDlgItem(IDC_VALUE)) > 0);
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CValueDialog::OnOK() {
  std::u16string text = ItemText(*this, IDC_VALUE);
  if (text.empty()) return;
  uint32_t value = 0;
  // The template decides which rule applies. The check fills a local variable, so a rejected
  // number never reaches the caller.
  uint32_t message =
      GetTemplateId() == IDD_HOURMETER ? kn::CheckHourMeter(text, &value) : kn::CheckOdometer(text, &value);
  if (message) {
    fw::MessageBoxById(message, MB_ICONERROR, m_hWnd);
    Refocus(*this, IDC_VALUE);
    return;
  }
  *m_output = value;
  EndDialog(IDOK);
}

void CValueDialog::OnUserNotify(WPARAM code, LPARAM) {
  if (code != kn::NotifyLinkGone || HasEnded()) return;
  fw::MessageBoxById(IDS_LINK_GONE, MB_ICONERROR, m_hWnd);
  EndDialog(IDCANCEL);
}

CSetHourmeter::CSetHourmeter(uint32_t* output) : CValueDialog(IDD_HOURMETER, output) {}
CSetOdometer::CSetOdometer(uint32_t* output) : CValueDialog(IDD_ODOMETER, output) {}

namespace kn {

bool RunPasswordInput(int32_t parameterId, uint8_t output[16]) {
  CPwdInput dlg(parameterId, output);
  return dlg.DoModal() == IDOK;
}

// True only when the unit accepted the password, since no other path ends this dialog with IDOK.
bool RunPasswordVerify(DeviceSession* session) {
  CPwdVerify dlg(session);
  return dlg.DoModal() == IDOK;
}

bool RunHourMeterDialog(uint32_t* output) {
  CSetHourmeter dlg(output);
  return dlg.DoModal() == IDOK;
}

bool RunOdometerDialog(uint32_t* output) {
  CSetOdometer dlg(output);
  return dlg.DoModal() == IDOK;
}

}  // namespace kn
