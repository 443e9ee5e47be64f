/*
 * Ties CWnd objects to window handles and routes messages to them. SubclassWindow puts
 * SubclassProc in front of a window; that procedure looks the object up by handle and calls its
 * WindowProc, and Default passes the message on to the earlier procedure. The lookup tries a
 * locked map first and a window property second, and both are filled together. PumpPending sends
 * waiting messages through DispatchOne, which tries pre-translation, then dialog keys, then normal
 * dispatch.
 */
#include "framework/wnd.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {
const wchar_t kObjectProp[] = L"fw.CWnd";

// This module's objects by window, in front of the window property: under Wine every
// property lookup is a server round trip, and a subclassed list sees thousands of messages
// when it is filled. The property stays the reference for windows of other modules.
std::mutex g_objectsLock;
// The map is built on first use. Callers must hold g_objectsLock for as long as they use the
// returned reference.
std::unordered_map<HWND, CWnd*>& Objects() {
  static std::unordered_map<HWND, CWnd*> objects;
  return objects;
}
void Remember(HWND hwnd, CWnd* object) {
  std::lock_guard<std::mutex> g(g_objectsLock);
  Objects()[hwnd] = object;
}
// Erases the entry only while it still names this object, because the handle may since have been
// remembered for another one.
void Forget(HWND hwnd, CWnd* object) {
  std::lock_guard<std::mutex> g(g_objectsLock);
  auto it = Objects().find(hwnd);
  if (it != Objects().end() && it->second == object) Objects().erase(it);
}
CWnd* Known(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_objectsLock);
  auto it = Objects().find(hwnd);
  return it == Objects().end() ? nullptr : it->second;
}
}  // namespace

// The window can outlive the object, so its old procedure must be back before the object's memory
// goes. A merely attached handle is left alone.
CWnd::~CWnd() { UnsubclassWindow(); }

HWND CWnd::Detach() {
  // Must run before m_hWnd is cleared, as it restores the procedure through that handle.
  UnsubclassWindow();
  HWND h = m_hWnd;
  m_hWnd = nullptr;
  return h;
}

bool CWnd::SubclassWindow(HWND hwnd) {
  // A window has one object and an object subclasses one window at a time: a window that already
  // carries the property, or an object that already holds an old procedure, is refused.
  if (!hwnd || !::IsWindow(hwnd) || m_oldProc || GetPropW(hwnd, kObjectProp)) return false;
  m_hWnd = hwnd;
  PreSubclassWindow();
  SetPropW(hwnd, kObjectProp, this);
  Remember(hwnd, this);
  // Swapped last, so that SubclassProc finds the object from the first message it receives.
  // PreSubclassWindow above still runs with the earlier procedure in place.
  m_oldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(&CWnd::SubclassProc)));
  return true;
}

bool CWnd::SubclassDlgItem(int id, const CWnd* parent) {
  return parent && SubclassWindow(::GetDlgItem(parent->m_hWnd, id));
}

void CWnd::UnsubclassWindow() {
  if (!m_oldProc) return;
  if (::IsWindow(m_hWnd)) {
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, LONG_PTR(m_oldProc));
    RemovePropW(m_hWnd, kObjectProp);
  }
  // Runs for a destroyed window too: the system reuses handle values, and a leftover entry would
  // point a new window at this object.
  Forget(m_hWnd, this);
  m_oldProc = nullptr;
}

void CWnd::BindHandle(HWND hwnd) {
  m_hWnd = hwnd;
  SetPropW(hwnd, kObjectProp, this);
  Remember(hwnd, this);
}

void CWnd::UnbindHandle() {
  // The property is removed only if it still points here, so another object's binding survives.
  if (m_hWnd && ::IsWindow(m_hWnd) && GetPropW(m_hWnd, kObjectProp) == this) RemovePropW(m_hWnd, kObjectProp);
  if (m_hWnd) Forget(m_hWnd, this);
  m_hWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  // The handle comparison rejects an entry whose object has moved on to another window; the
  // property then decides.
  if (CWnd* known = Known(hwnd); known && known->m_hWnd == hwnd) return known;
  return static_cast<CWnd*>(GetPropW(hwnd, kObjectProp));
}

std::wstring CWnd::GetWindowText() const {
  int n = ::GetWindowTextLengthW(m_hWnd);
  if (n <= 0) return {};
  std::vector<wchar_t> buf(size_t(n) + 1);
  int got = ::GetWindowTextW(m_hWnd, buf.data(), n + 1);
  // The reported length may exceed the text actually copied, so the string is cut to the count
  // returned by the second call.
  return std::wstring(buf.data(), size_t(got > 0 ? got : 0));
}

std::wstring CWnd::GetDlgItemText(int id) const {
  CWnd item(::GetDlgItem(m_hWnd, id));
  return item.GetWindowText();
}

void CWnd::ModifyStyle(DWORD remove, DWORD add) const {
  DWORD style = GetStyle();
  // Removal comes before addition, so a bit named in both arguments ends up set.
  DWORD next = (style & ~remove) | add;
  if (next != style) ::SetWindowLongW(m_hWnd, GWL_STYLE, LONG(next));
}

bool CWnd::PreTranslateMessage(MSG*) { return false; }

LRESULT CWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) { return Default(msg, wp, lp); }

LRESULT CWnd::Default(UINT msg, WPARAM wp, LPARAM lp) {
  return m_oldProc ? CallWindowProcW(m_oldProc, m_hWnd, msg, wp, lp) : DefWindowProcW(m_hWnd, msg, wp, lp);
}

bool CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

LRESULT CALLBACK CWnd::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* self = FromHandlePermanent(hwnd);
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    // The window goes; the object may outlive it (controls are dialog members).
    WNDPROC old = self->m_oldProc;
    // Clears m_oldProc, hence the copy taken above: the original procedure still has to receive
    // this last message. With m_hWnd null as well, the object can subclass a new window later.
    self->UnsubclassWindow();
    self->m_hWnd = nullptr;
    return CallWindowProcW(old, hwnd, msg, wp, lp);
  }
  return self->WindowProc(msg, wp, lp);
}

bool CWnd::ReflectToChild(HWND parent, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  HWND child = nullptr;
  switch (msg) {
    case WM_COMMAND:
      child = HWND(lp);
      break;
    case WM_NOTIFY:
      child = lp ? reinterpret_cast<NMHDR*>(lp)->hwndFrom : nullptr;
      break;
    case WM_DRAWITEM:
      child = lp ? reinterpret_cast<DRAWITEMSTRUCT*>(lp)->hwndItem : nullptr;
      break;
    case WM_MEASUREITEM:
      // Menus have no item window; controls are found by id.
      if (lp && reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->CtlType != ODT_MENU)
        child = ::GetDlgItem(parent, int(reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->CtlID));
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      child = HWND(lp);
      break;
    default:
      return false;
  }
  CWnd* obj = FromHandlePermanent(child);
  return obj && obj->OnChildNotify(msg, wp, lp, result);
}

namespace fw {
bool PreTranslate(MSG* msg) {
  // Stops after the first window without WS_CHILD. For a popup, GetParent would return the owner,
  // which must not see the popup's messages.
  for (HWND h = msg->hwnd; h; h = (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr) {
    CWnd* obj = CWnd::FromHandlePermanent(h);
    if (obj && obj->PreTranslateMessage(msg)) return true;
  }
  return false;
}

void DispatchOne(MSG* msg) {
  if (PreTranslate(msg)) return;
  HWND root = msg->hwnd ? GetAncestor(msg->hwnd, GA_ROOT) : nullptr;
  wchar_t cls[16] = {};
  // Dialog keys (Tab, Enter, Escape) only for dialog windows.
  if (root && GetClassNameW(root, cls, 16) && lstrcmpW(cls, L"#32770") == 0 && IsDialogMessageW(root, msg)) return;
  TranslateMessage(msg);
  DispatchMessageW(msg);
}

int PumpPending() {
  int n = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posts the quit again so that the enclosing message loop also ends; it is not counted in
      // the result.
      PostQuitMessage(int(msg.wParam));
      break;
    }
    DispatchOne(&msg);
    ++n;
  }
  return n;
}
}  // namespace fw
