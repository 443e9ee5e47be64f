#pragma once
// Dialog base over the dialog templates of the current resource module.
//
// A dialog is a class C<Thing> derived from CDialog, made on the stack by whoever opens it:
//
//   class CPortSelect : public CDialog {
//    public:
//     CPortSelect() : CDialog(129) {}
//    protected:
//     BOOL OnInitDialog() override { Bind(m_ports, IDC_LINK_LIST); ...; return TRUE; }
//     void OnOK() override { ...; CDialog::OnOK(); }
//     CComboBox m_ports;
//   };
//   CPortSelect dlg;
//   if (dlg.DoModal() == IDOK) ...
//
// DoModal runs the dialog's own message loop (nestable) and destroys the window before it
// returns. Create makes it modeless: hold such a dialog in fw::Modeless, so that its window
// goes while the whole object lives. Handlers are virtual; commands and notifications of
// subclassed controls are first reflected to them.
#include <windows.h>

#include <utility>

#include "framework/notify.h"
#include "framework/wnd.h"

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog modally: the result of EndDialog (IDOK, IDCANCEL, ...), or -1 when the
  // template could not be made into a dialog.
  INT_PTR DoModal();
  // Creates the dialog modeless; false when the template could not be made into a dialog.
  bool Create(CWnd* parent = nullptr);
  // Ends a modal dialog (its loop returns the result) or destroys a modeless one.
  void EndDialog(INT_PTR result);
  // OnDestroy runs on the way. A dialog object destroyed with its window still open is a
  // fault (its OnDestroy can no longer run): reported, and the window goes without handlers.
  void DestroyWindow();

  // The template's controls by id. A missing control is reported as a fault.
  void EnableItem(int id, bool enable = true) const;
  void ShowItem(int id, bool show = true) const;
  bool IsItemChecked(int id) const;
  void CheckItem(int id, bool checked = true) const;
  // Checks `checked` and clears every other radio button of first..last.
  void CheckRadio(int first, int last, int checked) const;
  // Wraps the control with this id (SetDlgItemText and GetDlgItemText of CWnd set and read
  // its text). Bind attaches, BindSubclassed subclasses (controls that draw or answer
  // messages themselves). False when the template has no such control.
  bool Bind(CWnd& control, int id) const;
  bool BindSubclassed(CWnd& control, int id);

  UINT GetTemplateId() const { return m_templateId; }
  bool IsModal() const { return m_modal; }
  bool HasEnded() const { return m_ended; }
  INT_PTR GetResult() const { return m_result; }

  // The innermost dialog whose modal loop is running, or null.
  static CDialog* CurrentModal();

 protected:
  // WM_INITDIALOG: TRUE lets the system set the focus.
  virtual BOOL OnInitDialog();
  // IDOK and IDCANCEL (Enter, Escape, the close box): end the dialog with that result.
  virtual void OnOK();
  virtual void OnCancel();
  // WM_COMMAND not handled by the control; the base calls OnOK and OnCancel. True: handled.
  virtual bool OnCommand(UINT id, UINT code, HWND control);
  // WM_NOTIFY not handled by the control. True: handled, *result is the answer.
  virtual bool OnNotify(UINT id, NMHDR* header, LRESULT* result);
  virtual void OnTimer(UINT_PTR id);
  // WM_USER+100: code in wParam, data in lParam: a heap copy freed after the handler
  // returns, whatever it did with it.
  virtual void OnUserNotify(WPARAM code, LPARAM data);
  virtual void OnDestroy();
  // Every other message (paint, colours, sizes, ...). True: handled, *result is the answer.
  virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR Handle(UINT msg, WPARAM wp, LPARAM lp);
  void RunModalLoop();
  HWND ItemOrFault(int id) const;

  UINT m_templateId;
  CWnd* m_parent;
  bool m_modal = false;
  bool m_ended = false;
  INT_PTR m_result = IDCANCEL;
  CDialog* m_outerModal = nullptr;

  // Notifications whose lParam is a plain value or an address the sender keeps (the legacy
  // console's) are not freed: such a dialog calls SetNotifyDataOwned(false).
 public:
  void SetNotifyDataOwned(bool owned) { m_notifyDataOwned = owned; }

 private:
  bool m_notifyDataOwned = true;
};

namespace fw {
// Holds a modeless dialog and destroys its window before the dialog object goes, so that
// the derived OnDestroy always runs:
//   fw::Modeless<CPositionView> m_view;  ...  m_view->Create(this);
template <class Dialog>
class Modeless {
 public:
  template <class... Args>
  explicit Modeless(Args&&... args) : m_dialog(std::forward<Args>(args)...) {}
  ~Modeless() { m_dialog.DestroyWindow(); }
  Modeless(const Modeless&) = delete;
  Modeless& operator=(const Modeless&) = delete;
  Dialog* operator->() { return &m_dialog; }
  const Dialog* operator->() const { return &m_dialog; }
  Dialog& operator*() { return m_dialog; }
  const Dialog& operator*() const { return m_dialog; }

 private:
  Dialog m_dialog;
};

// Seen by every modal loop when its queue is empty: the test driver scripts dialogs here.
class ModalHook {
 public:
  virtual ~ModalHook() = default;
  virtual void OnModalIdle(CDialog* dialog) = 0;
  // A popup menu about to be shown: the command id to take, or 0.
  virtual UINT OnPopupMenu(HMENU menu) = 0;
};
void SetModalHook(ModalHook* hook);
ModalHook* GetModalHook();
}  // namespace fw
