#pragma once
// The spreadsheet program through COM automation: an IDispatch client calling its members
// by name, in a single-threaded apartment on the calling (user-interface) thread.
#include <windows.h>

#include <string>

#include "legacy/console/export/export_rules.h"

namespace konsol {

// The automation object's program identifier.
inline constexpr wchar_t kSheetProgId[] = L"Excel.Application";

// Runs the export; false when the program could not be created (*created false) or a call
// failed after it was (*created true: it was made visible and released).
bool ExportToSpreadsheet(const kn::PositionRowSet& rows, const ColumnChoice& chosen, const std::wstring& path,
                         bool* created);

}  // namespace konsol
