/*
 * Holds what the two position viewers share: text conversion, lookups in the session's record
 * list, the functions that open the dialogs, and the base dialog itself. A viewer takes the
 * current session when it opens and keeps a reference to it. New records arrive as notices in
 * OnUserNotify, which checks them against the session and m_listed and passes them to the derived
 * class through AddLive and FocusLatest. Commands common to both viewers end in OnSharedCommand,
 * which calls the derived hooks where the views differ.
 */
#include "console/positions/win/positions_win.h"

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/settings_files.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/ops/win/ops.h"
#include "console/positions/position_export.h"
#include "console/positions/win/export_dlg.h"
#include "console/positions/win/position_dlg.h"
#include "console/positions/win/small_dlgs.h"
#include "console/sessions/position_log.h"
#include "framework/prompter.h"
#include "framework/strings.h"
#include "plugins/protocol/commands.h"

namespace kn {
namespace {
// Empty until set, which is why OnSharedCommand tests each function before calling it.
PositionViewerServices g_services;
}  // namespace

void SetPositionViewerServices(const PositionViewerServices& services) { g_services = services; }

void InstallPositionViewers() {
  FeatureRunners& f = Features();
  f.positionList = &RunPositionList;
  f.positionView = &RunPositionView;
  f.storedRange = &RunLoadOldPos;
  SetPositionViewerServices({[](int op) { return RunDeviceOperation(op); }, [] { RunRs232Dialog(); }});
}

std::u16string LangString(uint32_t id) { return U(fw::LoadResString(UINT(id))); }

std::string ToAnsi(const std::u16string& text) {
  if (text.empty()) return std::string();
  const wchar_t* w = reinterpret_cast<const wchar_t*>(text.c_str());
  // The first call only measures. The result counts bytes, not characters, since a double-byte
  // code page may need two for one character; with an explicit length no terminator is counted.
  int n = WideCharToMultiByte(CP_ACP, 0, w, int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  // Characters the system code page lacks come out as its default character.
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w, int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string FromAnsi(const uint8_t* bytes, size_t n) {
  if (!bytes || n == 0) return std::u16string();
  const char* a = reinterpret_cast<const char*>(bytes);
  int k = MultiByteToWideChar(CP_ACP, 0, a, int(n), nullptr, 0);
  std::wstring out(size_t(k > 0 ? k : 0), L'\0');
  if (k > 0) MultiByteToWideChar(CP_ACP, 0, a, int(n), out.data(), k);
  // The bytes may hold terminators; the text ends at the first one, as an edit shows it.
  return U(std::wstring(out.c_str()));
}

int MessageById(UINT stringId, UINT type, HWND owner) { return fw::MessageBoxById(stringId, type, owner); }

int32_t PositionCount(DeviceSession* s) {
  // The guard covers only the reading; the count may have grown by the time the caller uses it.
  ListGuard g(&s->positions);
  return s->positions.count;
}

PositionEntry* PositionEntryAt(DeviceSession* s, int32_t index) {
  ListGuard g(&s->positions);
  if (index < 0 || index >= s->positions.count) return nullptr;
  // New records are the last ones: walk from the nearer end.
  ListNode* n;
  // With 10 records, index 7 starts at the tail (9) and takes two steps back, while index 2 takes
  // two steps from the head. The check on n ends the walk early if the chain is shorter than the
  // count.
  if (index >= s->positions.count / 2) {
    n = s->positions.tail;
    for (int32_t i = s->positions.count - 1; n && i > index; --i) n = n->prev;
  } else {
    n = s->positions.head;
    for (int32_t i = 0; n && i < index; ++i) n = n->next;
  }
  return n ? static_cast<PositionEntry*>(ListPayload(n)) : nullptr;
}

// An empty path counts as a cancelled prompt, so on true the callers can use the path as it is.
bool PromptLogFile(HWND owner, bool save, std::wstring* path) {
  fw::FileRequest r;
  r.owner = owner;
  r.kind = save ? fw::FileKind::Save : fw::FileKind::Open;
  r.filter = L"POSITION LOG Files (*.log)|*.log||";
  r.defaultExtension = L"log";
  // Save dialogs ask before overwriting; open dialogs want an existing file.
  return fw::PromptFile(r, path) && !path->empty();
}

void RunPositionList() {
  CPosition dlg;
  dlg.DoModal();
}
void RunPositionView() {
  CPositionNor dlg;
  dlg.DoModal();
}
bool RunLoadOldPos() {
  // The dialog works on a session, so without a current one it is not opened and the result is the
  // same as a cancel.
  if (!g_console.CurrentSession) return false;
  CLoadOldPos dlg(g_console.CurrentSession);
  return dlg.DoModal() == IDOK;
}

CPositionViewer::CPositionViewer(UINT templateId) : CDialog(templateId) {}

CPositionViewer::~CPositionViewer() {
  DestroyWindow();
  // The derived classes register under the same template id that they pass to this constructor.
  UnregisterWindow(this, int32_t(GetTemplateId()));
}

// Has to succeed before anything uses Session(); both viewers end themselves when it returns
// false.
bool CPositionViewer::TakeSession() {
  DeviceSession* s = g_console.CurrentSession;
  if (!s) return false;
  // The main window may drop the session while this dialog still shows it.
  RetainSession(s);
  m_session = SessionRef(s);
  return true;
}

// The qualifier picks the free function; without it the name would find this member.
void CPositionViewer::KeepTitle() { m_keptTitle = kn::KeepTitle(U(GetWindowText())); }

void CPositionViewer::UpdateTitle() { SetWindowText(W(ViewerTitle(m_keptTitle, PositionCount(Session())))); }

void CPositionViewer::EnableCommand(UINT command, bool enable) {
  if (HMENU m = GetMenu(m_hWnd)) EnableMenuItem(m, command, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

bool CPositionViewer::CommandEnabled(UINT command) const {
  HMENU m = GetMenu(m_hWnd);
  // A window without a menu cannot grey a command, so each one counts as offered.
  if (!m) return true;
  UINT state = GetMenuState(m, command, MF_BYCOMMAND);
  // GetMenuState gives -1 for a command the menu does not hold, and that counts as not offered.
  return state != UINT(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

void CPositionViewer::ApplyMenu(const std::vector<MenuItemState>& states) {
  HMENU m = GetMenu(m_hWnd);
  if (!m) return;
  for (const MenuItemState& s : states) {
    if (s.enable != ItemEnable::Keep)
      EnableMenuItem(m, UINT(s.command), MF_BYCOMMAND | (s.enable == ItemEnable::On ? MF_ENABLED : MF_GRAYED));
    // A negative check leaves the mark as it is, just as Keep does for the enabled state.
    if (s.check >= 0) CheckMenuItem(m, UINT(s.command), MF_BYCOMMAND | (s.check ? MF_CHECKED : MF_UNCHECKED));
  }
  // Changes to items on the bar itself do not show until it is drawn again.
  DrawMenuBar(m_hWnd);
}

ViewerState CPositionViewer::StateNow() const {
  ViewerState v;
  v.curFunc = g_console.CurFunc;
  v.hasRecords = PositionCount(Session()) > 0;
  v.focusLatest = g_console.PosFocusLatest == 1;
  v.refuseReports = Session()->refuseReports != 0;
  v.accessoryPort = Session()->deviceInfo[256] != 0;
  return v;
}

FieldTextSource CPositionViewer::Fields() const { return FieldSourceOf(Session(), &LangString); }

void CPositionViewer::ForgetShown() {
  // The pointer leads into the session's list, so this must run whenever those records go away.
  // The cell command is greyed with it, as it would have no record to open.
  m_shown = nullptr;
  EnableCommand(CmdPosCells, false);
}

// True means the command was recognised, even if the user cancelled its prompt or it failed; false
// lets the caller go on to the default handling.
bool CPositionViewer::OnSharedCommand(UINT id) {
  DeviceSession* s = Session();
  switch (id) {
    case CmdPosOpenLog:
      OnOpenLog();
      return true;
    case CmdPosSaveLog: {
      std::wstring path;
      if (!PromptLogFile(m_hWnd, true, &path)) return true;
      if (SavePositionLog(reinterpret_cast<const char16_t*>(path.c_str()), s))
        MessageById(IDS_LOG_SAVED, MB_ICONINFORMATION, m_hWnd);
      else
        MessageById(IDS_LOG_NOT_SAVED, MB_ICONERROR, m_hWnd);
      return true;
    }
    case CmdPosKml: {
      CKmlExport dlg(s);
      dlg.DoModal();
      return true;
    }
    case CmdPosCsv: {
      CCsvExport dlg(s);
      dlg.DoModal();
      return true;
    }
    case CmdPosFocusLatest:
      // Flips between 0 and 1, and relies on the setting holding nothing else.
      g_console.PosFocusLatest = 1 - g_console.PosFocusLatest;
      WritePosFocusLatest();
      UpdateMenu();
      return true;
    case CmdPosRequest: {
      const uint8_t one = 1;
      QueueCommand(s, CmdRequestPosition, &one);
      return true;
    }
    case CmdPosRefuse:
      s->refuseReports = s->refuseReports ? 0 : 1;
      UpdateMenu();
      return true;
    case CmdPosClear:
      ClearPositionList(s);
      // The next record gets index 0 again. With m_listed still at 5, say, OnUserNotify would drop
      // it as already listed.
      m_listed = 0;
      ForgetShown();
      // The rows still carry pointers to the cleared records, so they go before anything can
      // select one.
      ClearViews();
      UpdateMenu();
      UpdateTitle();
      return true;
    case CmdPosClearStore:
      if (g_services.runDeviceOperation) g_services.runDeviceOperation(3);
      return true;
    case CmdPosRs232:
      if (g_services.runRs232Data) g_services.runRs232Data();
      return true;
    case CmdPosCells: {
      CLbsInfor dlg(m_shown ? m_shown->record : nullptr);
      dlg.DoModal();
      return true;
    }
    default:
      return false;
  }
}

void CPositionViewer::OnUserNotify(WPARAM code, LPARAM data) {
  if (code == NotifyLinkGone) {
    MessageById(IDS_LINK_GONE, MB_ICONERROR, m_hWnd);
    EndDialog(IDCANCEL);
    return;
  }
  if (code != NotifyPositionReceived || !data) return;
  const uint8_t* d = reinterpret_cast<const uint8_t*>(data);
  DeviceSession* s = Session();
  // The notice starts with two 32-bit numbers, the link id and then the record's index in the
  // list.
  const int32_t link = GetI32(d), index = GetI32(d + 4);
  // Only this dialog's unit, and only records the fill did not list already.
  if (link != s->linkId || index < m_listed) return;
  PositionEntry* e = PositionEntryAt(s, index);
  // The list may have been cleared between the notice and its handling.
  if (!e) return;
  // Moves past this record, so a second notice for the same index is ignored: index 5 sets it to
  // 6.
  m_listed = index + 1;
  AddLive(e);
  const uint16_t n = ExtraLength(*e);
  if (e->extra && n > 0) {
    // Clipped to the session's buffer; bytes beyond its size are not copied.
    const size_t keep = n < sizeof s->rs232Data ? n : sizeof s->rs232Data;
    std::memcpy(s->rs232Data, e->extra, keep);
    s->rs232Length = int32_t(keep);
    s->rs232Sequence = Get16(e->record + kRecSequence);
    // The notice carries no data, so the bytes, length and sequence are stored in the session
    // before it is sent.
    NotifyWindow(IDD_RS232_DATA_TARGET, NotifyRs232Data, nullptr, 0);
  }
  // Follows AddLive because FocusLatest selects row 0 and expects the new record there.
  if (g_console.PosFocusLatest == 1) FocusLatest(e);
  UpdateTitle();
  UpdateMenu();
}

// Key messages go to the control that has the focus, so the key is caught here before it is
// dispatched. Only the list viewer answers to it, and the key is swallowed even while the command
// is greyed.
bool CPositionViewer::PreTranslateMessage(MSG* msg) {
  // F5 anywhere in the viewer asks for a position, as the menu command does while offered.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F5 && GetTemplateId() == IDD_POSITION) {
    if (CommandEnabled(CmdPosRequest)) OnSharedCommand(CmdPosRequest);
    return true;
  }
  return CDialog::PreTranslateMessage(msg);
}

}  // namespace kn
