#include "legacy/console/export/win/position_export_win.h"

namespace konsol {

INT_PTR RunPositionExport(CWnd* parent, const kn::PositionRowSet& rows, bool spreadsheet) {
  (void)parent;
  (void)rows;
  (void)spreadsheet;
  return IDCANCEL;
}

}  // namespace konsol
