/*
 * Runs the prompt by reading the edit, asking the prompt rules for a verdict and carrying it out:
 * a message, a stored text, a command or a close. A new password takes two runs of the same
 * object, because the first run leaves its text in m_kept for the second to compare. When the unit
 * has to judge a password, the dialog stays open after sending it, and OnUserNotify finishes the
 * job later. The configuration images are touched only under UnitStateGuard, which is released
 * before a command is sent.
 */
#include "legacy/console/prompts/win/input_password_dlg.h"

#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/binding.h"
#include "legacy/console/prompts/prompt_rules.h"
#include "legacy/console/routing.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {

std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// Commands whose argument is a wide text (12, 13, 45), sent outside the unit-state lock.
int32_t SendTextCommand(int32_t command, const std::u16string& text) {
  const ProtocolExports& e = BoundExports();
  if (!e.sendCommand) return qlp::LERR_NOT_OPEN;
  // The pointer handed over is good only for the length of the call, since the copy dies on
  // return.
  std::u16string copy = text;
  return e.sendCommand(command, copy.data());
}

}  // namespace

CInputPassword::CInputPassword() : CDialog(IDD_INPUT_PASSWORD) {
  // 1165 carries the unit's answer as a plain value.
  SetNotifyDataOwned(false);
}

CInputPassword::~CInputPassword() { m_kept.assign(m_kept.size(), u'\0'); }

BOOL CInputPassword::OnInitDialog() {
  m_slot.Set(m_hWnd);
  Bind(m_entry, IDC_INPUT_PASSWORD_EDIT1);
  // A mode without a caption gives 0, and the dialog keeps the title it already has.
  if (uint32_t caption = PromptCaption(m_mode)) SetWindowText(fw::LoadResString(caption));
  if (!PromptHidesEntry(m_mode)) {
    // A password character of 0 makes the edit show what is typed.
    m_entry.SendMessage(EM_SETPASSWORDCHAR, 0);
    std::u16string start = PromptInitialText(m_mode, m_currentValue);
    SetDlgItemText(IDC_INPUT_PASSWORD_EDIT1, std::wstring(start.begin(), start.end()));
  }
  return TRUE;
}

bool CInputPassword::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_INPUT_PASSWORD_BTN_OK && code == BN_CLICKED) {
    Accept();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CInputPassword::Refuse(uint32_t message, bool errorIcon) {
  fw::MessageBoxById(message, errorIcon ? MB_ICONERROR : MB_ICONWARNING, m_hWnd);
  SetDlgItemText(IDC_INPUT_PASSWORD_EDIT1, L"");
  m_entry.SetFocus();
}

void CInputPassword::Accept() {
  const std::u16string entry = U(GetDlgItemText(IDC_INPUT_PASSWORD_EDIT1));
  std::u16string unitPassword;
  // Only the password check needs the unit's secret. The guard ends with this block, so no message
  // box opens while the state is locked.
  if (m_mode == kPromptCheckPassword) {
    UnitStateGuard s;
    unitPassword = ImageSecret(s->unitConfigImage, kModulePasswordAt);
  }
  PromptVerdict v = CheckPromptEntry(m_mode, entry, m_kept, unitPassword);
  switch (v.action) {
    case PromptAction::Refuse:
      Refuse(v.message, v.errorIcon);
      return;
    case PromptAction::VerifyWithUnit:
      SendTextCommand(45, entry);  // the answer arrives as 1165
      return;
    case PromptAction::KeepAndClose:
      // The repeat run compares against this text, so the caller must reuse this object for it.
      m_kept = entry;
      break;
    case PromptAction::SetPassword: {
      {
        // The working image must hold the new flag and password before the command goes out: the
        // unit's confirmation carries no text, and routing then copies these bytes into the unit's
        // image.
        UnitStateGuard s;
        s->workingConfigImage.bytes[kPasswordFlagAt] = 1;
        SetImageSecret(s->workingConfigImage, kModulePasswordAt, entry);
      }
      SendTextCommand(12, entry);
      break;
    }
    case PromptAction::SetSmsPassword: {
      {
        UnitStateGuard s;
        SetImageSecret(s->workingConfigImage, kSmsPasswordAt, entry);
      }
      SendTextCommand(13, entry);
      break;
    }
    case PromptAction::Close:
      // Outside the number modes the verdict's number is 0.
      m_number = v.number;
      break;
  }
  EndDialog(IDOK);
}

void CInputPassword::OnUserNotify(WPARAM code, LPARAM data) {
  // Notifications go to whichever dialog fills the first occupied slot, so unrelated ones can
  // arrive here. Outside the password check no answer is awaited.
  if (code != kNotifyPasswordAnswer || m_mode != kPromptCheckPassword) return;
  std::optional<PromptVerdict> v = PromptVerifyAnswer(data);
  if (!v) return;
  if (v->action == PromptAction::Close)
    EndDialog(IDOK);
  else
    Refuse(v->message, v->errorIcon);
}

void CInputPassword::OnDestroy() {
  m_slot.Clear();
  CDialog::OnDestroy();
}

}  // namespace konsol
