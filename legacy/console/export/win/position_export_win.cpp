/*
 * Runs the column choice dialog modally over the viewer's rows and returns its result as the
 * export's outcome.
 */
#include "legacy/console/export/win/position_export_win.h"

#include "legacy/console/export/win/xls_col_sel_dlg.h"

namespace konsol {

INT_PTR RunPositionExport(CWnd* parent, const kn::PositionRowSet& rows, bool spreadsheet) {
  CXlsColSel dialog(&rows, spreadsheet ? CXlsColSel::kSpreadsheet : CXlsColSel::kCsv, parent);
  return dialog.DoModal();
}

}  // namespace konsol
