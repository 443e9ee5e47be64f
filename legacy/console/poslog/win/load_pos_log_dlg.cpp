/*
 * Runs the download of the unit's position log into a chosen file and shows its progress. A file
 * has to be chosen first, which enables the start button; the same button then starts or cancels,
 * depending on m_download.loading. Progress arrives as notifications: one with the total sets up
 * the bar, then one per part moves it until the rules report the end. Both a cancel and closing
 * the dialog while loading send the stop request.
 */
#include "legacy/console/poslog/win/load_pos_log_dlg.h"

#include <cstdio>
#include <string>

#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/binding.h"
#include "legacy/console/routing.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {
constexpr UINT kLoadText = 225, kCancelText = 226, kLogDone = 227, kNoLog = 228;
const wchar_t kLogFilter[] = L"POSITION LOG Files (*.log)|*.log||";

std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

void SendRequest(const LogRequestRecord& r) { RequestPositionLog(r.total, r.start, r.flag); }
}  // namespace

CLoadPosLog::CLoadPosLog(CWnd* parent) : CDialog(IDD_LOAD_POS_LOG, parent) {
  // The routing posts plain values: nothing to free.
  SetNotifyDataOwned(false);
}

BOOL CLoadPosLog::OnInitDialog() {
  m_slot.Set(m_hWnd);
  Bind(m_progress, IDC_LOAD_POS_LOG_PROGRESS1);
  m_download = {};
  {
    UnitStateGuard s;
    m_model = s->modelIndex;
  }
  for (int id : {IDC_LOAD_POS_LOG_EDIT3, IDC_LOAD_POS_LOG_EDIT4}) {
    HWND edit = GetDlgItem(id);
    SetWindowLongW(edit, GWL_STYLE, GetWindowLongW(edit, GWL_STYLE) | ES_NUMBER);
    // Below model 4 the range edits are disabled and LogStartRequest asks for the whole log.
    EnableItem(id, m_model >= kFirstRangeModel);
  }
  for (int id : {IDC_LOAD_POS_LOG_EDIT1, IDC_LOAD_POS_LOG_EDIT2})
    ::SendMessageW(GetDlgItem(id), EM_SETREADONLY, TRUE, 0);
  // Stays disabled until ChooseFile has given the library a target path.
  EnableItem(IDC_LOAD_POS_LOG_BTN_ABRIR, false);
  return TRUE;
}

bool CLoadPosLog::OnCommand(UINT id, UINT code, HWND control) {
  if (code == BN_CLICKED && id == IDC_LOAD_POS_LOG_BTN_SALVAR_LOG) {
    ChooseFile();
    return true;
  }
  if (code == BN_CLICKED && id == IDC_LOAD_POS_LOG_BTN_ABRIR) {
    Toggle();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CLoadPosLog::ChooseFile() {
  fw::FileRequest r;
  r.owner = m_hWnd;
  r.kind = fw::FileKind::Save;
  r.filter = kLogFilter;
  // No overwrite question, because the library appends to an existing file.
  r.askOverwrite = false;
  std::wstring chosen;
  if (!fw::PromptFile(r, &chosen)) return;
  // The suffix test minds letter case: "trip" becomes "trip.log", but "trip.LOG" becomes
  // "trip.LOG.log".
  const auto path = LogFilePath(U(chosen));
  if (!path) {
    fw::MessageBoxById(IDS_UNEXPECTED_ERROR, MB_ICONERROR, m_hWnd);
    return;
  }
  const ProtocolExports& e = BoundExports();
  if (e.posFileOperate) e.posFileOperate(kn::POSOP_SET_LOG_FILE, const_cast<char16_t*>(path->c_str()), nullptr);
  SetDlgItemText(IDC_LOAD_POS_LOG_EDIT1, W(*path));
  EnableItem(IDC_LOAD_POS_LOG_BTN_ABRIR, true);
}

void CLoadPosLog::Toggle() {
  if (m_download.loading) {
    SetDlgItemText(IDC_LOAD_POS_LOG_BTN_ABRIR, fw::LoadResString(kLoadText));
    m_download.loading = false;
    // Another file may be chosen once the download is over.
    EnableItem(IDC_LOAD_POS_LOG_BTN_SALVAR_LOG, true);
    SendRequest(kLogStopRequest);
    return;
  }
  SetDlgItemText(IDC_LOAD_POS_LOG_BTN_ABRIR, fw::LoadResString(kCancelText));
  m_download.loading = true;
  {
    UnitStateGuard s;
    // Read again at each start, as the model decides whether the typed range is used.
    m_model = s->modelIndex;
  }
  // Choosing another file now would cut the download short.
  EnableItem(IDC_LOAD_POS_LOG_BTN_SALVAR_LOG, false);
  // EDIT4 holds the total and EDIT3 the start. Where a range is taken, only the low 16 bits go
  // out: a start of 65537 is sent as 1.
  SendRequest(
      LogStartRequest(m_model, U(GetDlgItemText(IDC_LOAD_POS_LOG_EDIT4)), U(GetDlgItemText(IDC_LOAD_POS_LOG_EDIT3))));
}

// Ends a download that was not cancelled here, so no stop request is sent. The state and buttons
// are reset before the message box, which runs its own message loop and would otherwise let the
// user act on a stale loading state.
void CLoadPosLog::Stopped(UINT message) {
  SetDlgItemText(IDC_LOAD_POS_LOG_BTN_ABRIR, fw::LoadResString(kLoadText));
  m_download.loading = false;
  EnableItem(IDC_LOAD_POS_LOG_BTN_SALVAR_LOG, true);
  fw::MessageBoxById(message, MB_ICONINFORMATION, m_hWnd);
}

void CLoadPosLog::OnUserNotify(WPARAM code, LPARAM data) {
  if (code == kNotifyLogTotal) {
    if (OnLogTotal(m_download, uintptr_t(data)) == LogStep::NoLog) {
      Stopped(kNoLog);
      return;
    }
    m_progress.SetRange(0, int(m_download.total));
    m_progress.SetPos(0);
  } else if (code == kNotifyLogPart) {
    const LogStep step = OnLogPart(m_download);
    m_progress.SetPos(int(m_download.received));
    wchar_t text[32];
    // Two ints of at most 11 characters, the slash and the terminator need 24 of the 32 places.
    std::swprintf(text, 32, L"%d/%d", int(m_download.received), int(m_download.total));
    SetDlgItemText(IDC_LOAD_POS_LOG_EDIT2, text);
    // Comes last so that the final count is already visible behind the message box.
    if (step == LogStep::Finished) Stopped(kLogDone);
  }
}

void CLoadPosLog::OnDestroy() {
  // Closing the dialog must not leave the unit sending.
  if (m_download.loading) {
    m_download.loading = false;
    SendRequest(kLogStopRequest);
  }
  m_slot.Clear();
  CDialog::OnDestroy();
}

}  // namespace konsol
