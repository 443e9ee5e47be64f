/*
 * Carries out one device operation inside a modal dialog. OnInitDialog starts the state machine,
 * and each later step is triggered by a notification about the unit's answer. Apply turns a step
 * into progress or into the end of the dialog, and RunDeviceOperation reports that end as true or
 * false.
 */
#include "console/ops/win/processing_dlg.h"

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/lang/ids_ops.h"
#include "console/ops/win/ops.h"
#include "framework/prompter.h"
#include "framework/strings.h"

// m_machine is built from m_session, so m_session has to stay declared before it in the class.
CProcessing::CProcessing(int32_t op)
    : CDialog(IDD_PROCESSING),
      m_op(op),
      m_session(kn::AcquireListed(kn::g_console.CurrentSession)),
      m_machine(op, m_session.get()) {}

CProcessing::~CProcessing() {
  if (m_registered) kn::UnregisterWindow(this, IDD_PROCESSING);
  DestroyWindow();
}

BOOL CProcessing::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, IDD_PROCESSING) >= 0;
  Bind(m_progress, IDC_OP_PROGRESS);
  const kn::OpSpec* spec = kn::FindOpSpec(m_op);
  if (!spec || !m_session) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  SetDlgItemText(IDC_OP_TITLE, fw::LoadResString(spec->title));
  ShowItem(IDC_OP_PROGRESS, spec->progress);
  // The earlier log is deleted before Start queues the first command, so nothing from this run can
  // be lost with it.
  if (m_op == kn::OpReadStoredPositions && m_session->downloadLogPath[0])
    DeleteFileW(reinterpret_cast<const wchar_t*>(m_session->downloadLogPath));
  Apply(m_machine.Start());
  return TRUE;
}

void CProcessing::Apply(const kn::OpStep& step) {
  // A command is on its way: the dialog stays open and waits for the next notification.
  if (step.kind == kn::OpStep::Sent) {
    if (step.progressChanged) {
      m_progress.SetRange(0, step.rangeHigh);
      m_progress.SetPos(step.position);
    }
    return;
  }
  if (step.message)
    fw::MessageBoxById(step.message, step.kind == kn::OpStep::Done ? MB_ICONINFORMATION : MB_ICONERROR, m_hWnd);
  EndDialog(step.kind == kn::OpStep::Done ? IDOK : IDCANCEL);
}

void CProcessing::OnUserNotify(WPARAM code, LPARAM data) {
  if (HasEnded()) return;
  if (code == kn::NotifyLinkGone) {
    EndDialog(IDCANCEL);
    return;
  }
  if (code != kn::NotifyAccepted && code != kn::NotifyRefused && code != kn::NotifyTimedOut) return;
  if (!data || !m_session) return;
  // The data begins with the link id of the answering unit; answers from other units are ignored.
  if (int32_t(kn::Get32(reinterpret_cast<const uint8_t*>(data))) != m_session->linkId) return;
  // The unit went away between the answer and now: nothing more to send to it.
  if (!kn::AcquireListed(m_session.get())) {
    EndDialog(IDCANCEL);
    return;
  }
  switch (code) {
    case kn::NotifyAccepted:
      Apply(m_machine.OnAccepted());
      break;
    case kn::NotifyRefused:
      Apply(m_machine.OnRefused());
      break;
    // Only NotifyTimedOut gets here, as the filter above has dropped the other codes.
    default:
      Apply(m_machine.OnTimedOut());
      break;
  }
}

namespace kn {
bool RunDeviceOperation(int32_t op) {
  CProcessing dlg(op);
  return dlg.DoModal() == IDOK;
}
}  // namespace kn
