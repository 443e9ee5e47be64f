#pragma once
// Window-handle wrapper: the base of dialogs and control wrappers. A CWnd either just holds
// a handle (Attach) or subclasses the window (SubclassWindow), so that its WindowProc sees
// the window's messages and the parent dialog reflects child notifications (WM_DRAWITEM,
// WM_MEASUREITEM, WM_CTLCOLOR*, WM_NOTIFY, WM_COMMAND) to it through OnChildNotify.
#include <windows.h>

#include <string>

class CWnd {
 public:
  CWnd() = default;
  explicit CWnd(HWND hwnd) : m_hWnd(hwnd) {}
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Plain wrapping: no messages are seen.
  void Attach(HWND hwnd) { m_hWnd = hwnd; }
  HWND Detach();
  // Subclassing: PreSubclassWindow runs first, then this object receives the messages.
  bool SubclassWindow(HWND hwnd);
  bool SubclassDlgItem(int id, const CWnd* parent);
  void UnsubclassWindow();
  // The object subclassing a window, or null.
  static CWnd* FromHandlePermanent(HWND hwnd);

  std::wstring GetWindowText() const;
  void SetWindowText(const std::wstring& text) const { ::SetWindowTextW(m_hWnd, text.c_str()); }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  std::wstring GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const std::wstring& text) const { ::SetDlgItemTextW(m_hWnd, id, text.c_str()); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  void EnableWindow(bool enable = true) const { ::EnableWindow(m_hWnd, enable); }
  bool IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd) != 0; }
  void ShowWindow(int cmd) const { ::ShowWindow(m_hWnd, cmd); }
  bool IsWindowVisible() const { return ::IsWindowVisible(m_hWnd) != 0; }
  bool IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  void SetFocus() const { ::SetFocus(m_hWnd); }
  void Invalidate(bool erase = true) const { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
  void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
  DWORD GetStyle() const { return DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  void ModifyStyle(DWORD remove, DWORD add) const;
  void SetFont(HFONT font, bool redraw = true) const { SendMessage(WM_SETFONT, WPARAM(font), redraw); }
  HFONT GetFont() const { return HFONT(SendMessage(WM_GETFONT)); }
  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessageW(m_hWnd, msg, wp, lp); }
  BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::PostMessageW(m_hWnd, msg, wp, lp); }
  UINT_PTR SetTimer(UINT_PTR id, UINT ms) const { return ::SetTimer(m_hWnd, id, ms, nullptr); }
  BOOL KillTimer(UINT_PTR id) const { return ::KillTimer(m_hWnd, id); }

  // Called by the message loop for a message aimed at this window or one of its children
  // (innermost first); true swallows the message.
  virtual bool PreTranslateMessage(MSG* msg);

 protected:
  virtual void PreSubclassWindow() {}
  // Messages of a subclassed window; the default passes them to the original procedure.
  virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Default(UINT msg, WPARAM wp, LPARAM lp);
  // A notification of this control reflected by its parent; true when handled.
  virtual bool OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

  friend class CDialog;
  // Makes FromHandlePermanent find this object for a window it does not subclass (dialogs).
  void BindHandle(HWND hwnd);
  void UnbindHandle();
  // Offers a parent's message to the child it concerns; true when the child handled it.
  static bool ReflectToChild(HWND parent, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  WNDPROC m_oldProc = nullptr;
};

namespace fw {
// Walks from the message's window up to its top-level window, offering the message to every
// subclassed window on the way; true when one swallowed it.
bool PreTranslate(MSG* msg);
// Dispatches one message as the program's loops do (pre-translation, dialog keys).
void DispatchOne(MSG* msg);
// Dispatches every message waiting for this thread; returns how many.
int PumpPending();
}  // namespace fw
