#pragma once
// The column choice of the position export (dialog 161): the output file first, then which
// of the 64 columns go to the CSV file or the spreadsheet.
#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/export/export_rules.h"

namespace konsol {

class CXlsColSel : public CDialog {
 public:
  enum Mode : uint8_t { kSpreadsheet = 0, kCsv = 1 };
  CXlsColSel(const kn::PositionRowSet* rows, uint8_t mode, CWnd* parent = nullptr);
  const std::wstring& OutputPath() const { return m_path; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;

 private:
  ColumnChoice Chosen() const;

  const kn::PositionRowSet* m_rows;
  uint8_t m_mode;
  std::wstring m_path;
  CListCtrl m_list;
  // The spreadsheet's calls pump messages: no second export or close meanwhile.
  bool m_exporting = false;
};

// Writes the CSV beside the path and puts it in place once complete; false (an old file
// untouched) when the path is too long or any step fails.
bool ExportPositionsCsv(const std::wstring& path, const kn::PositionRowSet& rows, const ColumnChoice& chosen);

}  // namespace konsol
