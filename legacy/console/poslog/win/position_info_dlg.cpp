/*
 * Shows the decoded rows of the live position file or of an opened log, one record at a time, with
 * paging, saving and exports. LoadPositionRows fetches a row set, lets ApplyLoad settle the shown
 * count and index in m_view, fills the list and ends in ShowPositionRow, which draws the current
 * record. Paging and selection change m_view first and redraw only if it changed. Each load
 * invalidates earlier row pointers, so steps that open dialogs run under a Hold, which postpones
 * live reloads. The server-busy flag and the cleared row count outlive the window.
 */
#include "legacy/console/poslog/win/position_info_dlg.h"

#include <algorithm>
#include <string>

#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/binding.h"
#include "legacy/console/export/win/position_export_win.h"
#include "legacy/console/poslog/win/acc_info_dlg.h"
#include "legacy/console/poslog/win/kml_param_dlg.h"
#include "legacy/console/routing.h"
#include "legacy/console/text_format.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {

constexpr UINT kTitleReceived = 222, kTitleNoFile = 223, kRowItem = 649;
constexpr UINT kColourCaption = 597, kNoData = 598, kExported = 599, kServerFree = 600, kServerBusy = 601;
constexpr int32_t kRequestPosition = 26, kRefusePositions = 33;
const wchar_t kLogFilter[] = L"POSITION LOG Files (*.log)|*.log||";
const wchar_t kKmlFilter[] = L"KML FILES (*.kml)|*.kml||";

PositionRowsExport g_export = nullptr;

std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// Reports the library as not open when the export is not bound, so callers need no check of their
// own.
int32_t Operate(uint32_t operation, void* a, void* b) {
  const ProtocolExports& e = BoundExports();
  return e.posFileOperate ? e.posFileOperate(operation, a, b) : qlp::LERR_NOT_OPEN;
}
int32_t Send(int32_t command, void* argument) {
  const ProtocolExports& e = BoundExports();
  return e.sendCommand ? e.sendCommand(command, argument) : qlp::LERR_NOT_OPEN;
}

}  // namespace

void SetPositionRowsExport(PositionRowsExport run) { g_export = run; }

// Only the outermost hold reloads: going from 2 to 1 does nothing, from 1 to 0 it runs. Any number
// of reports received meanwhile lead to one reload. The window is tested because it may have been
// destroyed during the nested step.
CPositionInfo::Hold::~Hold() {
  if (--dialog.m_holds == 0 && dialog.m_reloadPending && dialog.IsWindow()) {
    dialog.m_reloadPending = false;
    dialog.LoadPositionRows(nullptr);
  }
}

CPositionInfo::CPositionInfo(CWnd* parent) : CDialog(IDD_POSITION_INFO, parent) {
  // The routing posts plain values: nothing to free.
  SetNotifyDataOwned(false);
}

BOOL CPositionInfo::OnInitDialog() {
  m_slot.Set(m_hWnd);
  m_view = {};
  // The set stores bare pointers into these strings, so they must live until the call that hands
  // it over returns. That call comes before the first load, as the decoder needs the texts.
  std::u16string labels[kn::kLabelCount];
  kn::PositionLabelSet set{};
  for (size_t i = 0; i < kn::kLabelCount; ++i) {
    labels[i] = U(fw::LoadResString(kPositionLabelIds[i]));
    set.texts[i] = labels[i].c_str();
  }
  Operate(kn::POSOP_SET_LABELS, &set, nullptr);
  HMENU menu = ::GetMenu(m_hWnd);
  if (menu && m_offline) {
    EnableMenuItem(menu, ID_POS_PEDIR_POSICAO_ATUAL_F5, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, ID_POS_SERVIDOR_OCUPADO, MF_BYCOMMAND | MF_GRAYED);
  }
  // Ticked before the first load, which reads the box to decide whether to follow the newest
  // record.
  CheckItem(IDC_POSITION_INFO_CHK_SEMPRE_FOCAR_NA);
  Bind(m_list, IDC_POSITION_INFO_LIST10);
  uint8_t model;
  {
    UnitStateGuard s;
    model = s->modelIndex;
  }
  for (size_t l = 0; l < kFieldListCount; ++l) {
    CListCtrl& list = m_fields[l];
    Bind(list, kFieldLists[l].control);
    list.InsertColumn(0, fw::LoadResString(kFieldLists[l].title), LVCFMT_LEFT, 140);
    list.InsertColumn(1, L"", LVCFMT_LEFT, 90);
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    int row = 0;
    for (const FieldRow& r : FieldListRows(l, model)) list.InsertItem(row++, fw::LoadResString(r.label));
  }
  m_view.source = SourceMode::Nothing;
  LoadPositionRows(nullptr);
  return TRUE;
}

// Null when there is no set, no index, or an index beyond the set; index 1 is rows[0]. The pointer
// is good only until the next load.
const kn::PositionRow* CPositionInfo::CurrentRow() const {
  const auto row = ShownRow(m_view);
  if (!m_rows || !row || *row >= m_rows->count) return nullptr;
  return &m_rows->rows[*row];
}

// A null path means the live file. Rows of the set held so far must not be used after the open
// below.
void CPositionInfo::LoadPositionRows(const std::u16string* path) {
  m_rows = PosFileOpen(path ? path->c_str() : nullptr);
  const uint32_t count = m_rows ? m_rows->count : 0;
  // An empty set counts as none, so the other methods need to test only the pointer.
  if (!count) m_rows = nullptr;
  const ViewTitle title = ApplyLoad(m_view, PositionProcess().clearedRows, count, path != nullptr,
                                    IsItemChecked(IDC_POSITION_INFO_CHK_SEMPRE_FOCAR_NA));
  switch (title) {
    case ViewTitle::Received:
      ::SetWindowTextW(m_hWnd, fw::LoadResString(kTitleReceived).c_str());
      break;
    case ViewTitle::NoFile:
      ::SetWindowTextW(m_hWnd, fw::LoadResString(kTitleNoFile).c_str());
      break;
    case ViewTitle::Path:
      // Kept as a copy, since SaveAs needs the source path after the caller's string is gone.
      m_openedPath = *path;
      ::SetWindowTextW(m_hWnd, W(*path).c_str());
      break;
  }
  // Drawing each of many items would take longer than the fill itself.
  m_list.SendMessage(WM_SETREDRAW, FALSE);
  m_list.ResetContent();
  if (m_rows) {
    // Cleared rows can make the shown count smaller than the set; the minimum keeps the loop
    // inside it.
    const uint32_t shown = std::min(m_view.shown, m_rows->count);
    // Reserves 64 bytes of text per item, so 100 rows ask for 6400 bytes and the list need not
    // grow item by item.
    m_list.SendMessage(LB_INITSTORAGE, shown, LPARAM(shown) * 64);
    const std::u16string format = U(fw::LoadResString(kRowItem));
    for (uint32_t i = 0; i < shown; ++i) {
      const uint8_t* b = m_rows->rows[i].bytes;
      // Widths are in bytes: 16 and 48 bytes allow 8 and 24 UTF-16 units.
      m_list.AddString(W(FormatText(format, {FieldText(b, 96, 16), FieldText(b, 0, 48)})));
    }
    // List positions start at 0 and the index at 1; index 0 leaves nothing selected.
    if (m_view.index) m_list.SetCurSel(int(m_view.index) - 1);
  }
  m_list.SendMessage(WM_SETREDRAW, TRUE);
  ShowPositionRow();
}

void CPositionInfo::ShowPositionRow() {
  uint8_t model;
  {
    UnitStateGuard s;
    model = s->modelIndex;
  }
  // Without a record the labels stay and the values are blanked, so no old record remains visible.
  const kn::PositionRow* row = CurrentRow();
  for (size_t l = 0; l < kFieldListCount; ++l) {
    const std::vector<FieldRow> rows = FieldListRows(l, model);
    std::vector<std::u16string> values;
    if (row) values = FieldListValues(l, model, *row);
    for (size_t r = 0; r < rows.size(); ++r) {
      // Labels are written again because the model, read anew on each call, decides which rows a
      // list has.
      m_fields[l].SetItemText(int(r), 0, fw::LoadResString(rows[r].label));
      m_fields[l].SetItemText(int(r), 1, row ? W(values[r]) : std::wstring());
    }
  }
  EnableItem(IDC_POSITION_INFO_BTN_ACESSORIOS, row && HasAccessories(*row));
  // No record and a record without free text both give 0 and empty the two fields.
  const uint16_t bytes = row ? FreeTextBytes(*row) : 0;
  if (bytes) {
    SetDlgItemText(IDC_POSITION_INFO_EDIT1, W(FreeText(*row)));
    SetDlgItemText(IDC_POSITION_INFO_TEXT2, std::to_wstring(bytes) + L" Bytes");
  } else {
    SetDlgItemText(IDC_POSITION_INFO_EDIT1, L"");
    SetDlgItemText(IDC_POSITION_INFO_TEXT2, L"");
  }
  SetDlgItemText(IDC_POSITION_INFO_TEXT1, std::to_wstring(m_view.index) + L" / " + std::to_wstring(m_view.shown));
}

void CPositionInfo::Previous() {
  // False means the index did not move, so list and fields are left alone.
  if (!PagePrevious(m_view)) return;
  m_list.SetCurSel(int(m_view.index) - 1);
  ShowPositionRow();
}

void CPositionInfo::Next() {
  if (!PageNext(m_view)) return;
  m_list.SetCurSel(int(m_view.index) - 1);
  ShowPositionRow();
}

void CPositionInfo::Clear() {
  // The row set stays loaded; the view merely stops offering its rows. The cleared count is kept
  // for the process, so later loads take it into account, even in a viewer opened afterwards.
  ClearView(m_view, PositionProcess().clearedRows);
  m_list.ResetContent();
  ShowPositionRow();
}

void CPositionInfo::Open() {
  fw::FileRequest r;
  r.owner = m_hWnd;
  r.kind = fw::FileKind::Open;
  r.filter = kLogFilter;
  std::wstring chosen;
  // The hold ends with this statement. A live reload that waited for the prompt therefore runs
  // first, and the chosen file is loaded over it.
  if (!Holding([&] { return fw::PromptFile(r, &chosen); })) return;
  const std::u16string path = U(chosen);
  LoadPositionRows(&path);
}

void CPositionInfo::SaveAs() {
  if (m_view.source == SourceMode::Nothing) return;
  fw::FileRequest r;
  r.owner = m_hWnd;
  r.kind = fw::FileKind::Save;
  r.filter = kLogFilter;
  r.askOverwrite = false;
  std::wstring chosen;
  if (!Holding([&] { return fw::PromptFile(r, &chosen); })) return;
  const auto target = LogFilePath(U(chosen));
  // A path too long for LogFilePath skips the copy and ends in the same error message. A null
  // source stands for the live file.
  const bool copied =
      target && PosFileSaveAs(target->c_str(), m_view.source == SourceMode::Live ? nullptr : m_openedPath.c_str());
  if (!copied) fw::MessageBoxById(IDS_UNEXPECTED_ERROR, MB_ICONERROR, m_hWnd);
}

void CPositionInfo::ExportKml() {
  if (m_view.shown == 0 || !m_rows) {
    fw::MessageBoxById(kNoData, MB_OK, m_hWnd);
    return;
  }
  // One hold spans the three dialogs and the export, since m_rows is used after them. Each early
  // return releases it through the destructor.
  Hold hold(*this);
  fw::FileRequest r;
  r.owner = m_hWnd;
  r.kind = fw::FileKind::Save;
  r.filter = kKmlFilter;
  r.defaultExtension = L"kml";
  std::wstring path;
  if (!fw::PromptFile(r, &path)) return;
  fw::ColourRequest c;
  c.owner = m_hWnd;
  c.title = fw::LoadResString(kColourCaption);
  COLORREF colour = 0;
  if (!fw::PromptColour(c, &colour)) return;
  // The limit is the shown count, so cleared rows cannot be chosen.
  CKmlParam range(1, int32_t(m_view.shown), this);
  if (range.DoModal() != IDOK) return;
  // The dialog counts from the newest record, the file from the oldest. In a set of 10 rows,
  // record 1 is file position 9 and record 3 is position 7. The full count is used because cleared
  // rows still take up positions.
  const KmlRange file = KmlFileRange(m_rows->count, {range.m_first, range.m_last});
  const int32_t result = PosFileExportKml(U(path).c_str(), int32_t(colour), file.first, file.last);
  if (result < 0)
    fw::MessageBoxById(IDS_UNEXPECTED_ERROR, MB_ICONERROR, m_hWnd);
  else
    fw::MessageBoxById(kExported, MB_OK, m_hWnd);
}

void CPositionInfo::ExportRows(int mode) {
  if (m_view.shown == 0 || !m_rows) {
    fw::MessageBoxById(kNoData, MB_OK, m_hWnd);
    return;
  }
  PositionRowsExport run = g_export ? g_export : &RunPositionExport;
  // The rows are held only for this statement; a waiting reload may replace them before the
  // message below.
  const INT_PTR result = Holding([&] { return run(this, *m_rows, mode == 0); });
  // Mode 0 is the spreadsheet and mode 1 the CSV; only the CSV export is confirmed here.
  if (mode == 1 && result == IDOK) fw::MessageBoxById(kExported, MB_OK, m_hWnd);
}

void CPositionInfo::ToggleServerBusy() {
  uint8_t& busy = PositionProcess().serverBusy;
  busy = busy ? 0 : 1;
  HMENU menu = ::GetMenu(m_hWnd);
  if (menu) {
    const std::wstring text = fw::LoadResString(busy ? kServerBusy : kServerFree);
    // ModifyMenuW sets the state along with the text, so the grey bits are carried over; without
    // them an item greyed for offline use would become selectable.
    const UINT state = GetMenuState(menu, ID_POS_SERVIDOR_OCUPADO, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED);
    ModifyMenuW(menu, ID_POS_SERVIDOR_OCUPADO, MF_BYCOMMAND | MF_STRING | state, ID_POS_SERVIDOR_OCUPADO, text.c_str());
  }
  // Offline the flag and menu text still change, but nothing is sent.
  if (!m_offline) {
    uint8_t flag = busy;
    Send(kRefusePositions, &flag);
  }
}

void CPositionInfo::RequestPosition() {
  // Tested here too, because F5 arrives through PreTranslateMessage and bypasses the greyed menu
  // item.
  if (!m_offline) Send(kRequestPosition, nullptr);
}

void CPositionInfo::ShowAccessories() {
  const kn::PositionRow* row = CurrentRow();
  if (!row) return;
  // The dialog reads the row through this pointer when it opens, so no reload may come in between.
  Holding([&] { return CAccessoriesInfo(row, this).DoModal(); });
}

bool CPositionInfo::OnCommand(UINT id, UINT code, HWND control) {
  switch (id) {
    case ID_POS_ABRIR:
      Open();
      return true;
    case ID_POS_SALVAR_COMO:
      SaveAs();
      return true;
    case ID_POS_EXPORTAR_KML:
      ExportKml();
      return true;
    case ID_POS_EXPORTAR_XLS:
      ExportRows(0);
      return true;
    case ID_POS_EXPORTAR_CSV:
      ExportRows(1);
      return true;
    case ID_POS_ANTERIOR_PAGEUP:
      Previous();
      return true;
    case ID_POS_PROXIMO_PAGEDOWN:
      Next();
      return true;
    case ID_POS_PEDIR_POSICAO_ATUAL_F5:
      RequestPosition();
      return true;
    case ID_POS_SERVIDOR_OCUPADO:
      ToggleServerBusy();
      return true;
    default:
      break;
  }
  if (id == IDC_POSITION_INFO_LIST10 && code == LBN_SELCHANGE) {
    // Selecting the record already in view redraws nothing, yet the message counts as handled.
    if (SelectRow(m_view, m_list.GetCurSel())) ShowPositionRow();
    return true;
  }
  if (code == BN_CLICKED && id == IDC_POSITION_INFO_BTN_ACESSORIOS) {
    ShowAccessories();
    return true;
  }
  if (code == BN_CLICKED && id == IDC_POSITION_INFO_BTN_LIMPAR_FORMULARIO) {
    Clear();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

// Takes the paging keys before the focused control gets them; a list or edit would otherwise
// scroll itself instead of changing the record.
bool CPositionInfo::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_PRIOR:
        Previous();
        return true;
      case VK_NEXT:
        Next();
        return true;
      case VK_F5:
        RequestPosition();
        return true;
      default:
        break;
    }
  }
  return CDialog::PreTranslateMessage(msg);
}

void CPositionInfo::OnUserNotify(WPARAM code, LPARAM) {
  if (code != kNotifyPositionReport) return;
  // A nested step is using the rows, so the report is only noted and the last Hold to end does the
  // load.
  if (m_holds) {
    m_reloadPending = true;
    return;
  }
  // A report brings the live file into view even if an opened log was shown.
  LoadPositionRows(nullptr);
}

void CPositionInfo::OnDestroy() {
  // Dropped before the library is told to free, so the window keeps no pointer to released rows.
  m_rows = nullptr;
  Operate(kn::POSOP_FREE, nullptr, nullptr);
  m_slot.Clear();
  CDialog::OnDestroy();
}

}  // namespace konsol
