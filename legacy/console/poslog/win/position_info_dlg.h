#pragma once
// The position viewer (141): the live position file or an opened log, one record at a time
// in nine field lists, paging, the unit's current position, the server-busy switch, and the
// exports.
#include <string>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/poslog/poslog_rules.h"
#include "legacy/console/unit_state.h"

namespace konsol {

class CPositionInfo : public CDialog {
 public:
  explicit CPositionInfo(CWnd* parent = nullptr);

  uint8_t m_offline = 0;  // set by the opener
  const PositionView& View() const { return m_view; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;
  bool PreTranslateMessage(MSG* msg) override;

 private:
  struct Hold {
    explicit Hold(CPositionInfo& d) : dialog(d) { ++dialog.m_holds; }
    ~Hold();
    CPositionInfo& dialog;
  };
  // Runs a nested step (dialogs, prompts, exports) during which live reloads wait: they
  // would free the rows the step works on.
  template <class Step>
  auto Holding(Step step) {
    Hold hold(*this);
    return step();
  }
  void LoadPositionRows(const std::u16string* path);
  void ShowPositionRow();
  void Previous();
  void Next();
  void Clear();
  void Open();
  void SaveAs();
  void ExportKml();
  void ExportRows(int mode);
  void ToggleServerBusy();
  void RequestPosition();
  void ShowAccessories();
  const kn::PositionRow* CurrentRow() const;

  PositionView m_view;
  kn::PositionRowSet* m_rows = nullptr;
  std::u16string m_openedPath;  // the file shown in mode 2
  int m_holds = 0;
  bool m_reloadPending = false;
  CListBox m_list;
  CListCtrl m_fields[kFieldListCount];
  DialogSlotBinder m_slot{kSlotPositionInfo};
};

// The spreadsheet and CSV exports of the rows (tests put their own in; null: the real one).
using PositionRowsExport = INT_PTR (*)(CWnd* parent, const kn::PositionRowSet& rows, bool spreadsheet);
void SetPositionRowsExport(PositionRowsExport run);

}  // namespace konsol
