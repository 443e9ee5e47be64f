#pragma once
// Dialog base over the dialog templates of the current resource module.
//
// A dialog is a class C<Thing> derived from CDialog, made on the stack by whoever opens it:
//
//   class CPortSelect : public CDialog {
//    public:
//     CPortSelect() : CDialog(129) {}
//    protected:
//     BOOL OnInitDialog() override { m_ports.Attach(GetDlgItem(1005)); ...; return TRUE; }
//     void OnOK() override { ...; CDialog::OnOK(); }
//     CComboBox m_ports;
//   };
//   CPortSelect dlg;
//   if (dlg.DoModal() == IDOK) ...
//
// DoModal runs the dialog's own message loop (nestable); Create makes it modeless. Handlers
// are virtual; commands and notifications of subclassed controls are first reflected to them.
#include <windows.h>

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
  void DestroyWindow();

  UINT GetTemplateId() const { return m_templateId; }
  bool IsModal() const { return m_modal; }
  bool HasEnded() const { return m_ended; }
  INT_PTR GetResult() const { return m_result; }

  // The innermost dialog whose modal loop is running, or null.
  static CDialog* CurrentModal();
  // Whether the data of WM_USER+100 is a heap copy that the receiving dialog frees (with
  // delete[] of bytes) after OnUserNotify, whatever it did with it. Set once per program.
  static void SetNotifyDataOwned(bool owned);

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
  // WM_USER+100: code in wParam, data in lParam (freed afterwards when owned, see above).
  virtual void OnUserNotify(WPARAM code, LPARAM data);
  virtual void OnDestroy();
  // Every other message (paint, colours, sizes, ...). True: handled, *result is the answer.
  virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR Handle(UINT msg, WPARAM wp, LPARAM lp);
  void RunModalLoop();

  UINT m_templateId;
  CWnd* m_parent;
  bool m_modal = false;
  bool m_ended = false;
  INT_PTR m_result = IDCANCEL;
  CDialog* m_outerModal = nullptr;
};

namespace fw {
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
