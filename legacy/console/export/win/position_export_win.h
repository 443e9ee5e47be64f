#pragma once
// Export of the position viewer's rows to a CSV file or a spreadsheet workbook (dialog 161).
#include <windows.h>

#include "framework/dialog.h"
#include "legacy/qlp_protocol/pos_file.h"

namespace konsol {

// Opens the column choice modally for the rows the viewer holds (not copied: the viewer keeps
// them alive until this returns). spreadsheet false: CSV. Returns IDOK after a completed
// export (the viewer then says so for CSV), IDCANCEL when the file dialog or the choice was
// cancelled.
INT_PTR RunPositionExport(CWnd* parent, const kn::PositionRowSet& rows, bool spreadsheet);

}  // namespace konsol
