#pragma once
// The about box: the program's title and the accepted plug-ins with their versions.
#include <windows.h>

#include "console/controls/win/ksq_list.h"
#include "framework/dialog.h"

namespace kn {
enum AboutIds : int { kAboutTemplate = 100, kIdAboutTitle = 1035, kIdAboutList = 1000 };
}  // namespace kn

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(kn::kAboutTemplate) {}

 protected:
  BOOL OnInitDialog() override;

 private:
  CKSQ_ListCtrl m_list;
};
