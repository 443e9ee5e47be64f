/*
 * Puts the shared window title into the box once the base class has initialised the dialog.
 */
#include "legacy/console/win/about_dlg.h"

#include "legacy/console/win/konsol_app.h"
#include "legacy/res_lus/res_lus_ids.h"

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUT, parent) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_ABOUT_TITLE, konsol::WindowTitle().c_str());
  return TRUE;
}
