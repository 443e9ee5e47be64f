#pragma once
// The about box: the program's title and the accepted plug-ins with their versions.
#include <windows.h>

#include "console/controls/win/ksq_list.h"
#include "console/lang/ids_start.h"
#include "framework/dialog.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(IDD_ABOUT) {}

 protected:
  BOOL OnInitDialog() override;

 private:
  CKSQ_ListCtrl m_list;
};
