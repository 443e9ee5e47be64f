#pragma once
// The report events a unit sends (dialog 160): one row per event, a double-click toggles it.
#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/qlp_protocol/config_image.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CSelectEvents : public CDialog {
 public:
  explicit CSelectEvents(CWnd* parent = nullptr) : CDialog(IDD_SELECT_EVENTS, parent) {}

 protected:
  BOOL OnInitDialog() override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;
  void OnOK() override;

 private:
  CListCtrl m_list;
  qlp::ConfigImage m_image{};
  bool m_online = false;
};

}  // namespace konsol
