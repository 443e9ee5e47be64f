/*
 * Shows the last text report held in the unit state and sends a typed text as a raw command, with
 * one pair of ASCII and HEX radio buttons governing both directions. Opening the dialog, switching
 * a radio button and a report notification all lead to ShowReport, which redraws from the shared
 * state. Send only starts a transmission; its outcome arrives later through OnUserNotify, unless
 * the text is rejected at once.
 */
#include "legacy/console/acctext/win/acc_trans_send_dlg.h"

#include <optional>
#include <string>

#include "framework/prompter.h"
#include "legacy/console/acctext/acc_text_table.h"
#include "legacy/console/binding.h"
#include "legacy/console/routing.h"

namespace konsol {

namespace {

constexpr int32_t kRawTextCommand = 44;

std::wstring FromAnsi(const char* bytes, size_t n) {
  // MultiByteToWideChar fails on a zero length, so empty input returns early. With an explicit
  // length no terminator is counted in the result.
  if (n == 0) return {};
  int chars = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(n), nullptr, 0);
  std::wstring out(chars > 0 ? chars : 0, L'\0');
  if (chars > 0) MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(n), out.data(), chars);
  return out;
}

void ShowSendResult(bool ok) { fw::MessageBoxText(ok ? L"Send OK" : L"Send Fail"); }

}  // namespace

CAccTransSend::CAccTransSend() : CDialog(IDD_ACC_TRANS_SEND) { SetNotifyDataOwned(false); }

BOOL CAccTransSend::OnInitDialog() {
  m_slot.Set(m_hWnd);
  CheckRadio(IDC_ACC_TRANS_SEND_RAD_ASCII, IDC_ACC_TRANS_SEND_RAD_HEX, IDC_ACC_TRANS_SEND_RAD_ASCII);
  ShowReport();
  return TRUE;
}

void CAccTransSend::ShowReport() {
  qlp::PositionTextRecord report;
  {
    // Copying under the guard keeps length and bytes from the same report, and the lock is
    // released before any control is touched.
    UnitStateGuard s;
    report = s->positionTextCopy;
  }
  const int32_t length = static_cast<int32_t>(report.length);
  std::u16string caption = ReportCaption(static_cast<int32_t>(report.counter), length);
  SetDlgItemText(IDC_ACC_TRANS_SEND_TEXT1, std::wstring(caption.begin(), caption.end()));
  if (length < 1) {
    SetDlgItemText(IDC_ACC_TRANS_SEND_EDIT2, L"");
    return;
  }
  // The length field is not bounded by the buffer, so n is clipped to the view limit and then to
  // the stored bytes.
  size_t n = report.length < kReportBytes ? report.length : kReportBytes;
  if (n > sizeof report.text) n = sizeof report.text;
  if (IsItemChecked(IDC_ACC_TRANS_SEND_RAD_HEX)) {
    std::u16string hex = HexReportView(report.text, n);
    SetDlgItemText(IDC_ACC_TRANS_SEND_EDIT2, std::wstring(hex.begin(), hex.end()));
  } else {
    SetDlgItemText(IDC_ACC_TRANS_SEND_EDIT2, FromAnsi(reinterpret_cast<const char*>(report.text), n));
  }
}

void CAccTransSend::Send() {
  std::wstring text = GetDlgItemText(IDC_ACC_TRANS_SEND_EDIT1).substr(0, kReportViewChars);
  if (IsItemChecked(IDC_ACC_TRANS_SEND_RAD_HEX)) {
    std::optional<std::string> bytes = ParseHexSendText(std::u16string(text.begin(), text.end()));
    if (!bytes) {
      ShowSendResult(false);  // nothing sent
      return;
    }
    // The command takes wide text, so parsed bytes pass through the ANSI code page: 0x41 0x42
    // becomes "AB".
    text = FromAnsi(bytes->data(), bytes->size());
  }
  const ProtocolExports& e = BoundExports();
  // A result of zero or more shows nothing yet; the success box waits for kNotifyRawSent.
  int32_t r = e.sendCommand ? e.sendCommand(kRawTextCommand, text.data()) : qlp::LERR_NOT_OPEN;
  // A refused text (too long for the frame, no link) never gets an answer.
  if (r < 0) ShowSendResult(false);
}

bool CAccTransSend::OnCommand(UINT id, UINT code, HWND control) {
  if (code == BN_CLICKED) {
    if (id == IDC_ACC_TRANS_SEND_BTN_ENVIAR) {
      Send();
      return true;
    }
    if (id == IDC_ACC_TRANS_SEND_RAD_ASCII || id == IDC_ACC_TRANS_SEND_RAD_HEX) {
      ShowReport();
      return true;
    }
  }
  return CDialog::OnCommand(id, code, control);
}

void CAccTransSend::OnUserNotify(WPARAM code, LPARAM) {
  if (code == kNotifyPositionText)
    ShowReport();
  else if (code == kNotifyRawSent)
    ShowSendResult(true);
  else if (code == kNotifyRawRefused)
    ShowSendResult(false);
}

void CAccTransSend::OnDestroy() {
  m_slot.Clear();
  CDialog::OnDestroy();
}

}  // namespace konsol
