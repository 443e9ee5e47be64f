/*
 * Runs two modal dialogs on the session that is current when they are built: one switches an
 * output of the unit, plainly or with timed values, the other shows the block received on the
 * unit's serial port and sends one back. Each holds its own session reference until it is
 * destroyed and registers its window with the console while open. A button handler first stores
 * its parameters in the session, then makes that session current and calls RunDeviceOperation,
 * which returns only when the nested progress dialog has ended. The parameters therefore have to
 * be in place before that call.
 */
#include "console/ops/win/output_dlgs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/lang/ids_ops.h"
#include "console/ops/op_rules.h"
#include "console/ops/win/ops.h"
#include "framework/prompter.h"
#include "framework/strings.h"

namespace {
// Outputs are numbered by a byte.
constexpr uint32_t kMaxOutputs = 255;

// wchar_t is 16 bits wide on Windows, so each UTF-16 unit is copied over unchanged into the
// char16_t text that the kn checks take.
std::u16string ItemText(const CWnd& dlg, int id) {
  std::wstring w = dlg.GetDlgItemText(id);
  return std::u16string(w.begin(), w.end());
}
}  // namespace

// ---- COutput

COutput::COutput() : CDialog(IDD_OUTPUT), m_session(kn::AcquireListed(kn::g_console.CurrentSession)) {}

// Unregisters before destroying, so the registration does not outlive the window. The flag is
// still false if the dialog was never opened or could not be registered.
COutput::~COutput() {
  if (m_registered) kn::UnregisterWindow(this, IDD_OUTPUT);
  DestroyWindow();
}

BOOL COutput::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, IDD_OUTPUT) >= 0;
  Bind(m_outputs, IDC_OUTPUT_LIST);
  Bind(m_timed, IDC_OUTPUT_TIMED);
  // The button handlers use m_session without testing it, so a dialog with an empty reference has
  // to end here.
  if (!m_session) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  // The count is read from the unit's raw device info and capped, because the chosen number is
  // later stored in a byte. A reported 300 lists 255 entries, and the last one, index 254, still
  // fits as output 255.
  const uint32_t count = std::min(kn::Get32(m_session->deviceInfo + 248), kMaxOutputs);
  // The names have consecutive string ids, so entry i names output i + 1.
  for (uint32_t i = 0; i < count; ++i) m_outputs.AddString(fw::LoadResString(IDS_OUTPUT_FIRST + i));
  if (count > 0) m_outputs.SetCurSel(0);
  for (int id : {IDC_VALUE, IDC_VALUE2, IDC_VALUE3}) SendDlgItemMessageW(m_hWnd, id, EM_LIMITTEXT, 99, 0);
  // Brings the three value fields in line with the check box before the user touches it.
  OnTimedToggle();
  return TRUE;
}

void COutput::OnTimedToggle() {
  const bool on = m_timed.GetCheck() == BST_CHECKED;
  for (int id : {IDC_VALUE, IDC_VALUE2, IDC_VALUE3}) EnableItem(id, on);
  // The fields are enabled first because a disabled window cannot take the focus.
  if (on) ::SetFocus(GetDlgItem(IDC_VALUE));
}

void COutput::Run(int32_t op) {
  // The operation runs on this dialog's unit.
  kn::DeviceSession* before = kn::g_console.CurrentSession;
  // The progress dialog takes its session from CurrentSession when it is constructed, so the
  // switch has to come before the call. The former pointer is put back once the modal loop has
  // returned.
  kn::g_console.CurrentSession = m_session.get();
  kn::RunDeviceOperation(op);
  kn::g_console.CurrentSession = before;
}

void COutput::OnSwitchOn() {
  // The list counts from 0 and the outputs from 1, so the first entry selects output 1.
  m_session->outputNumber = uint8_t(m_outputs.GetCurSel() + 1);
  // Without the tick the value fields are neither read nor checked, and the plain switch is sent
  // with state 1 for on.
  if (m_timed.GetCheck() != BST_CHECKED) {
    m_session->outputState = 1;
    Run(kn::OpOutputSwitch);
    return;
  }
  kn::TimedOutputValues v;
  const int ids[3] = {IDC_VALUE, IDC_VALUE2, IDC_VALUE3};
  int failing =
      kn::CheckTimedOutput(ItemText(*this, IDC_VALUE), ItemText(*this, IDC_VALUE2), ItemText(*this, IDC_VALUE3), &v);
  // A result of 0 or more is the index of the field that failed. ids lists the controls in the
  // order of the arguments, so a result of 1 sends the focus to IDC_VALUE2.
  if (failing >= 0) {
    fw::MessageBoxById(IDS_BAD_VALUE, MB_ICONERROR, m_hWnd);
    ::SetFocus(GetDlgItem(ids[failing]));
    return;
  }
  // Reached only when all three values passed, so a rejected entry leaves the session's earlier
  // values as they were.
  m_session->outputValueA = v.a;
  m_session->outputValueB = v.b;
  m_session->outputRepeat = v.repeat;
  Run(kn::OpOutputTimed);
}

bool COutput::OnCommand(UINT id, UINT code, HWND control) {
  if (code != BN_CLICKED) return CDialog::OnCommand(id, code, control);
  switch (id) {
    case IDC_OUTPUT_TIMED:
      OnTimedToggle();
      return true;
    case IDC_OUTPUT_ON:
      OnSwitchOn();
      return true;
    case IDC_OUTPUT_OFF:
      m_session->outputNumber = uint8_t(m_outputs.GetCurSel() + 1);
      // Off is the same operation as the plain switch on, only with state 0. The timed values play
      // no part, even when the box is ticked.
      m_session->outputState = 0;
      Run(kn::OpOutputSwitch);
      return true;
    case IDC_OUTPUT_KIND1:
      Run(kn::OpOutputKind1);
      return true;
    case IDC_OUTPUT_KIND2:
      Run(kn::OpOutputKind2);
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

void COutput::OnUserNotify(WPARAM code, LPARAM) {
  if (code != kn::NotifyLinkGone || HasEnded()) return;
  fw::MessageBoxById(IDS_LINK_GONE, MB_ICONERROR, m_hWnd);
  EndDialog(IDCANCEL);
}

// ---- CRs232Data

CRs232Data::CRs232Data() : CDialog(IDD_RS232), m_session(kn::AcquireListed(kn::g_console.CurrentSession)) {}

CRs232Data::~CRs232Data() {
  if (m_registered) kn::UnregisterWindow(this, IDD_RS232);
  DestroyWindow();
}

BOOL CRs232Data::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, IDD_RS232) >= 0;
  if (!m_session) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  SendDlgItemMessageW(m_hWnd, IDC_VALUE2, EM_LIMITTEXT, 3000, 0);
  CheckRadio(IDC_RS232_TEXT, IDC_RS232_HEX, IDC_RS232_TEXT);
  ShowReceived();
  return TRUE;
}

bool CRs232Data::Hex() const { return IsItemChecked(IDC_RS232_HEX); }

void CRs232Data::ShowReceived() {
  // The length in the session can exceed the buffer, so only the bytes that fit are read. A
  // negative length falls under the empty case below.
  const int32_t n = std::min(m_session->rs232Length, int32_t(sizeof m_session->rs232Data));
  if (n < 1) {
    SetDlgItemText(IDC_VALUE, L"");
    SetDlgItemText(IDC_OP_TITLE, fw::LoadResString(IDS_RS232_NONE));
    return;
  }
  std::wstring view;
  if (Hex()) {
    std::u16string h = kn::Rs232HexView(m_session->rs232Data, n);
    view.assign(h.begin(), h.end());
  } else {
    const char* src = reinterpret_cast<const char*>(m_session->rs232Data);
    // The first call only measures. The character count can be lower than n, since a multibyte
    // code page may use two bytes for one character.
    int chars = MultiByteToWideChar(CP_ACP, 0, src, n, nullptr, 0);
    view.resize(size_t(std::max(chars, 0)));
    if (chars > 0) MultiByteToWideChar(CP_ACP, 0, src, n, view.data(), chars);
    // What the view holds: the first characters, the rest of a longer block is left out.
    if (view.size() > size_t(kn::kMaxRs232View)) view.resize(size_t(kn::kMaxRs232View));
  }
  SetDlgItemText(IDC_VALUE, view);
  wchar_t status[160];
  std::wstring format = fw::LoadResString(IDS_RS232_STATUS);
  // Shows the full rs232Length, which can be larger than the number of bytes in the view.
  // _snwprintf adds no terminator when the text fills the space, hence the explicit one after it.
  _snwprintf(status, 159, format.c_str(), m_session->rs232Sequence, m_session->rs232Length);
  status[159] = 0;
  SetDlgItemText(IDC_OP_TITLE, status);
}

void CRs232Data::OnSend() {
  std::wstring text = GetDlgItemText(IDC_VALUE2);
  // EM_LIMITTEXT restricts what the user enters, not text set by the program, so the length is cut
  // here as well.
  if (text.size() > 3000) text.resize(3000);
  std::vector<uint8_t> bytes;
  if (Hex()) {
    std::optional<std::vector<uint8_t>> values = kn::ParseRs232Hex(std::u16string(text.begin(), text.end()));
    if (!values) {
      fw::MessageBoxById(IDS_BAD_VALUE, MB_ICONERROR, m_hWnd);
      return;
    }
    bytes = *values;  // the bytes as typed, not through a code page
  } else {
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    bytes.resize(size_t(std::max(n, 0)));
    if (n > 0)
      WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), reinterpret_cast<char*>(bytes.data()), n, nullptr,
                          nullptr);
  }
  // Counts the bytes after conversion, not the characters typed, and has to come before the copy
  // into the fixed send buffer.
  if (bytes.size() > size_t(kn::kMaxRs232Send)) {
    fw::MessageBoxById(IDS_RS232_TOO_LONG, MB_ICONERROR, m_hWnd);
    return;
  }
  // Clears the rest of an earlier, longer block: 5 bytes sent after 20 leave zeros from index 5
  // on.
  std::memset(m_session->rs232SendData, 0, sizeof m_session->rs232SendData);
  // An empty vector may have a null data pointer, which memcpy must not be given. The operation
  // still runs, with length 0.
  if (!bytes.empty()) std::memcpy(m_session->rs232SendData, bytes.data(), bytes.size());
  m_session->rs232SendLength = int32_t(bytes.size());
  kn::DeviceSession* before = kn::g_console.CurrentSession;
  kn::g_console.CurrentSession = m_session.get();
  kn::RunDeviceOperation(kn::OpSendRs232);
  kn::g_console.CurrentSession = before;
}

bool CRs232Data::OnCommand(UINT id, UINT code, HWND control) {
  if (code == BN_CLICKED && (id == IDC_RS232_TEXT || id == IDC_RS232_HEX)) {
    // Changing the format only draws the same received block again. The choice also decides how
    // OnSend reads the text to send.
    ShowReceived();
    return true;
  }
  if (code == BN_CLICKED && id == IDC_OUTPUT_ON) {
    OnSend();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CRs232Data::OnUserNotify(WPARAM code, LPARAM) {
  if (HasEnded()) return;
  if (code == kn::NotifyRs232Data) ShowReceived();
  if (code == kn::NotifyLinkGone) EndDialog(IDCANCEL);
}

namespace kn {
// The temporary lives until DoModal has returned, and its destructor then unregisters the window.
void RunOutputDialog() { COutput().DoModal(); }
void RunRs232Dialog() { CRs232Data().DoModal(); }
}  // namespace kn
