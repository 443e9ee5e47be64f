/*
 * Runs dialogs from templates, modal or modeless, and routes their window messages to virtual
 * handlers. Create passes the object to DialogProc, which stores it in the window's DWLP_USER slot
 * and finds it there for later messages; Handle then offers a message to a child control or to the
 * matching handler. DoModal wraps Create in a loop that runs until EndDialog sets the end flag.
 * Running modal dialogs form a chain from g_innermostModal through m_outerModal, so nested loops
 * unwind from the inside out.
 */
#include "framework/dialog.h"

#include <string>

#include "framework/app.h"
#include "framework/fault.h"

namespace {
CDialog* g_innermostModal = nullptr;
fw::ModalHook* g_modalHook = nullptr;
}  // namespace

namespace fw {
void SetModalHook(ModalHook* hook) { g_modalHook = hook; }
ModalHook* GetModalHook() { return g_modalHook; }
}  // namespace fw

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() {
  if (!m_hWnd || !::IsWindow(m_hWnd)) return;
  fw::ReportFault("dialog " + std::to_string(m_templateId) + " destroyed with its window open");
  // The derived part is gone: no handler may run for what remains of the window.
  HWND hwnd = m_hWnd;
  SetWindowLongPtrW(hwnd, DWLP_USER, 0);
  UnbindHandle();
  ::DestroyWindow(hwnd);
}

CDialog* CDialog::CurrentModal() { return g_innermostModal; }

HWND CDialog::ItemOrFault(int id) const {
  HWND h = ::GetDlgItem(m_hWnd, id);
  if (!h) fw::ReportFault("dialog " + std::to_string(m_templateId) + " has no control " + std::to_string(id));
  return h;
}

void CDialog::EnableItem(int id, bool enable) const {
  if (HWND h = ItemOrFault(id)) ::EnableWindow(h, enable);
}
void CDialog::ShowItem(int id, bool show) const {
  if (HWND h = ItemOrFault(id)) ::ShowWindow(h, show ? SW_SHOW : SW_HIDE);
}
bool CDialog::IsItemChecked(int id) const {
  HWND h = ItemOrFault(id);
  return h && ::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
void CDialog::CheckItem(int id, bool checked) const {
  if (HWND h = ItemOrFault(id)) ::SendMessageW(h, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}
void CDialog::CheckRadio(int first, int last, int checked) const {
  if (ItemOrFault(checked)) ::CheckRadioButton(m_hWnd, first, last, checked);
}
bool CDialog::Bind(CWnd& control, int id) const {
  HWND h = ItemOrFault(id);
  control.Attach(h);
  return h != nullptr;
}
bool CDialog::BindSubclassed(CWnd& control, int id) { return ItemOrFault(id) && control.SubclassDlgItem(id, this); }

bool CDialog::Create(CWnd* parent) {
  if (m_hWnd) return false;
  if (parent) m_parent = parent;
  // Reset before creation, because OnInitDialog runs inside CreateDialogParamW and may already
  // call EndDialog.
  m_ended = false;
  m_result = IDCANCEL;
  HWND owner = m_parent ? m_parent->m_hWnd : nullptr;
  // A dialog opened without a parent while a modal dialog runs is owned by that dialog, so it
  // stays above it and, when modal itself, disables it.
  if (!owner && g_innermostModal) owner = g_innermostModal->m_hWnd;
  HWND hwnd = CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_templateId), owner, &CDialog::DialogProc,
                                 reinterpret_cast<LPARAM>(this));
  if (!hwnd) {
    m_hWnd = nullptr;
    return false;
  }
  return true;
}

INT_PTR CDialog::DoModal() {
  // Set before Create, so that an EndDialog in OnInitDialog only marks the end and leaves the
  // window for the steps below.
  m_modal = true;
  if (!Create()) {
    m_modal = false;
    return -1;
  }
  // The owner is disabled for as long as the dialog runs, as with the system's modal loop.
  HWND owner = GetWindow(m_hWnd, GW_OWNER);
  // Only an owner found enabled is enabled again; one that was already disabled stays so.
  bool reenable = owner && ::IsWindowEnabled(owner);
  if (reenable) ::EnableWindow(owner, FALSE);
  if (!m_ended) {
    ShowWindow(SW_SHOW);
    m_outerModal = g_innermostModal;
    g_innermostModal = this;
    RunModalLoop();
    g_innermostModal = m_outerModal;
    m_outerModal = nullptr;
  }
  // The owner must be enabled before the window goes, or the system would activate some other
  // window.
  if (reenable) ::EnableWindow(owner, TRUE);
  if (owner && ::IsWindow(owner)) SetActiveWindow(owner);
  DestroyWindow();
  m_modal = false;
  return m_result;
}

void CDialog::RunModalLoop() {
  MSG msg;
  // DestroyWindow clears the handle, so a handler that calls it also ends the loop, with the
  // result left at IDCANCEL.
  while (!m_ended && m_hWnd) {
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // With a hook set the loop does not wait: the hook is called again and again until a message
      // arrives or the dialog ends.
      if (g_modalHook) {
        g_modalHook->OnModalIdle(this);
        continue;
      }
      WaitMessage();
      continue;
    }
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // WM_QUIT ends every loop on the way out.
      PostQuitMessage(int(msg.wParam));
      m_result = IDCANCEL;
      break;
    }
    fw::DispatchOne(&msg);
  }
}

void CDialog::EndDialog(INT_PTR result) {
  m_result = result;
  m_ended = true;
  // A modal window stays until its loop has returned to DoModal; a modeless one is destroyed at
  // once, before this call returns.
  if (!m_modal) DestroyWindow();
}

void CDialog::DestroyWindow() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::OnCommand(UINT id, UINT, HWND) {
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

bool CDialog::OnNotify(UINT, NMHDR*, LRESULT*) { return false; }
void CDialog::OnTimer(UINT_PTR) {}
void CDialog::OnUserNotify(WPARAM, LPARAM) {}
void CDialog::OnDestroy() {}
bool CDialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CDialog* self;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<CDialog*>(lp);
    SetWindowLongPtrW(hwnd, DWLP_USER, LONG_PTR(self));
    self->BindHandle(hwnd);
  } else {
    self = reinterpret_cast<CDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when the slot is still zero.
  if (!self) return FALSE;
  // This is the window's last message: the binding is kept until here so that OnDestroy can still
  // use the handle.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    self->UnbindHandle();
    return FALSE;
  }
  return self->Handle(msg, wp, lp);
}

INT_PTR CDialog::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  auto answer = [&](LRESULT r) {
    // A dialog procedure gives its answer through DWLP_MSGRESULT; TRUE only says that the message
    // was handled.
    SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, r);
    return INT_PTR(TRUE);
  };
  switch (msg) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND:
      if (ReflectToChild(m_hWnd, msg, wp, lp, &result)) return answer(result);
      return OnCommand(LOWORD(wp), HIWORD(wp), HWND(lp)) ? answer(0) : FALSE;
    case WM_NOTIFY:
      if (ReflectToChild(m_hWnd, msg, wp, lp, &result)) return answer(result);
      if (lp && OnNotify(UINT(reinterpret_cast<NMHDR*>(lp)->idFrom), reinterpret_cast<NMHDR*>(lp), &result))
        return answer(result);
      return FALSE;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      if (ReflectToChild(m_hWnd, msg, wp, lp, &result)) return answer(TRUE);
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORDLG:
      // Colour messages answer with the brush itself.
      if (ReflectToChild(m_hWnd, msg, wp, lp, &result)) return INT_PTR(result);
      if (OnMessage(msg, wp, lp, &result)) return INT_PTR(result);
      return FALSE;
    case WM_TIMER:
      OnTimer(UINT_PTR(wp));
      return answer(0);
    case fw::kNotifyMessage:
      OnUserNotify(wp, lp);
      if (lp && m_notifyDataOwned) fw::FreeNotifyData(lp);
      return answer(0);
    case WM_DESTROY:
      OnDestroy();
      return FALSE;
    default:
      break;
  }
  // Reached by messages without a case and by draw and measure requests that no child took.
  if (OnMessage(msg, wp, lp, &result)) return answer(result);
  return FALSE;
}
