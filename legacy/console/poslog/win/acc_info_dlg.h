#pragma once
// The 2.4 GHz accessories one position record carries (153): a list by entry and the
// details of the chosen one.
#include <memory>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/poslog/poslog_rules.h"

namespace konsol {

class CAccessoriesInfo : public CDialog {
 public:
  // row: the record shown (read in OnInitDialog only).
  explicit CAccessoriesInfo(const kn::PositionRow* row, CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;

 private:
  void ShowAccessoryDetails();
  const kn::PositionRow* m_row;
  std::unique_ptr<AccessoryCopy> m_copy;
  CListBox m_list;
  CListCtrl m_details;
};

}  // namespace konsol
