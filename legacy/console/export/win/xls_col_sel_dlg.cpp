#include "legacy/console/export/win/xls_col_sel_dlg.h"

#include <commctrl.h>

#include "common/file_replace.h"
#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/export/win/sheet_client.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {

constexpr size_t kOutputPathChars = 259;

std::u16string Loaded(uint32_t id) {
  const std::wstring s = fw::LoadResString(id);
  return std::u16string(s.begin(), s.end());
}

std::string ToAnsi(const std::u16string& text) {
  if (text.empty()) return {};
  const wchar_t* w = reinterpret_cast<const wchar_t*>(text.data());
  const int n = WideCharToMultiByte(CP_ACP, 0, w, int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w, int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

bool ExportPositionsCsv(const std::wstring& path, const kn::PositionRowSet& rows, const ColumnChoice& chosen) {
  if (path.empty() || path.size() > kOutputPathChars) return false;
  const std::string csv = BuildPositionsCsv(rows, chosen, Loaded, ToAnsi);
  return kn::WriteFileReplacing(std::u16string(path.begin(), path.end()), reinterpret_cast<const uint8_t*>(csv.data()),
                                csv.size(), false);
}

CXlsColSel::CXlsColSel(const kn::PositionRowSet* rows, uint8_t mode, CWnd* parent)
    : CDialog(IDD_XLS_COLUMNS, parent), m_rows(rows), m_mode(mode) {}

BOOL CXlsColSel::OnInitDialog() {
  fw::FileRequest request;
  request.owner = m_hWnd;
  request.kind = fw::FileKind::Save;
  if (m_mode == kCsv) {
    request.defaultExtension = L"csv";
    request.filter = L"CSV FILES (*.csv)|*.csv||";
  } else {
    request.defaultExtension = L"xls";
    request.filter = L"XLS FILES (*.xls)|*.xls||";
  }
  if (!fw::PromptFile(request, &m_path)) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  Bind(m_list, IDC_XLS_COLUMNS_LIST1);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, L"", LVCFMT_LEFT, 150);
  m_list.InsertColumn(1, L"", LVCFMT_LEFT, 80);
  const std::wstring yes = fw::LoadResString(kStrYes);
  for (size_t i = 0; i < kExportColumnCount; ++i) {
    m_list.InsertItem(int(i), fw::LoadResString(kExportColumnTable[i]));
    m_list.SetItemText(int(i), 1, yes);
  }
  return TRUE;
}

ColumnChoice CXlsColSel::Chosen() const {
  ColumnChoice c{};
  const std::wstring yes = fw::LoadResString(kStrYes);
  for (size_t i = 0; i < kExportColumnCount; ++i) c[i] = m_list.GetItemText(int(i), 1) == yes;
  return c;
}

bool CXlsColSel::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (id == IDC_XLS_COLUMNS_LIST1 && header->code == NM_DBLCLK) {
    const int row = m_list.GetSelectedRow();
    if (row >= 0) {
      const std::wstring yes = fw::LoadResString(kStrYes);
      m_list.SetItemText(row, 1, m_list.GetItemText(row, 1) == yes ? fw::LoadResString(kStrNo) : yes);
    }
    *result = 0;
    return true;
  }
  return CDialog::OnNotify(id, header, result);
}

void CXlsColSel::OnCancel() {
  if (!m_exporting && !HasEnded()) CDialog::OnCancel();
}

void CXlsColSel::OnOK() {
  if (!m_rows || m_exporting || HasEnded()) return;
  const ColumnChoice chosen = Chosen();
  if (m_mode == kCsv) {
    // Not written: nothing happens, the dialog stays for another try.
    if (ExportPositionsCsv(m_path, *m_rows, chosen)) EndDialog(IDOK);
    return;
  }
  bool created = false;
  m_exporting = true;
  const bool exported = ExportToSpreadsheet(*m_rows, chosen, m_path, &created);
  m_exporting = false;
  if (exported) {
    EndDialog(IDOK);
    return;
  }
  fw::MessageBoxText(L"fail!", MB_OK, m_hWnd);
}

}  // namespace konsol
