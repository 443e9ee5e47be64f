/*
 * Edits the self-test's settings: the plug-in supplies the projects and their items, and the user
 * changes the values in a list. A click opens the editor that suits the item's kind over its cell,
 * and Apply copies the result into the cell. The list itself holds the pending values, which reach
 * the plug-in only through Save. m_editor names the editor now open, while m_lastEditor remembers
 * the last one after it has closed.
 */
#include "console/bench/win/bench_settings_dlg.h"

#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/win/text_win.h"
#include "console/lang/ids_bench.h"
#include "framework/app.h"
#include "framework/prompter.h"
#include "framework/strings.h"
#include "plugins/bench/bench_slots.h"

using kn::g_console;

namespace {
constexpr int kMaxProjects = 100, kMaxRows = 100, kMaxSavedChars = 264;

template <typename Fn>
Fn Bench(int slot) {
  // The function may be absent, so callers test the pointer before using it.
  return kn::PluginFunction<Fn>(kn::PluginBench, slot);
}
std::wstring W(const char16_t* s) {
  std::wstring out;
  // Bounded by the field's size as well as by the null, so a text that fills the whole field is
  // not read past its end.
  for (int i = 0; i < kn::kBenchRowText && s[i]; ++i) out += wchar_t(s[i]);
  return out;
}
}  // namespace

CBenchSettings::CBenchSettings() : CDialog(IDD_BENCH_SETTINGS) {}

BOOL CBenchSettings::OnInitDialog() {
  BindSubclassed(m_list, IDC_BENCH_ITEMS);
  Bind(m_project, IDC_BENCH_PROJECT);
  Bind(m_options, IDC_BENCH_OPTION_EDIT);
  Bind(m_text, IDC_BENCH_TEXT_EDIT);
  m_list.SetListFont(12);
  m_list.InsertColumnString(IDS_BENCH_COL_ITEM, 0, LVCFMT_LEFT, 140);
  m_list.InsertColumnString(IDS_BENCH_COL_VALUE, 1, LVCFMT_LEFT, 380);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // The plug-in's string ids are the language library's.
  if (auto set = Bench<BenchSetResourceHandleFn>(kn::BenchSetResourceHandleSlot)) set(AfxGetResourceHandle());
  // The plug-in is given no capacity, so the vector has its full size before the call and is cut
  // to the returned count afterwards.
  m_projects.assign(kMaxProjects, {});
  int used = 0;
  auto list = Bench<BenchListProjectsFn>(kn::BenchListProjectsSlot);
  int n = list ? list(m_projects.data(), &used) : 0;
  if (n <= 0 || n > kMaxProjects) {
    fw::MessageBoxById(IDS_BENCH_NO_PROJECT, MB_ICONERROR, m_hWnd);
    EndDialog(IDCANCEL);
    return TRUE;
  }
  m_projects.resize(size_t(n));
  for (const kn::BenchProjectRow& p : m_projects) {
    wchar_t name[128];
    kn::FormatModelVariant(uint32_t(p.project) & 0xFF, uint8_t(p.model), name, 128);
    m_project.AddString(name);
  }
  // An index outside the list falls back to the first project. The selection must be made before
  // ListItems, which asks for the rows of the selected project.
  m_project.SetCurSel(used >= 0 && used < n ? used : 0);
  ListItems();
  return TRUE;
}

void CBenchSettings::ListItems() {
  // Any open editor is closed without applying, and the row and last editor are forgotten, so
  // Delete has no cell to clear until a row is opened again. Values changed but not saved are
  // replaced by the plug-in's.
  Hide();
  m_row = -1;
  m_lastEditor = EditNone;
  m_list.DeleteAllRows();
  std::vector<kn::BenchItemRow> rows(kMaxRows);
  auto get = Bench<BenchGetRowsFn>(kn::BenchGetRowsSlot);
  const int n = get ? get(0, m_project.GetCurSel(), rows.data()) : 0;
  for (int i = 0; i < n && i < kMaxRows; ++i) {
    m_list.InsertRowString(rows[size_t(i)].nameId, i);
    m_list.SetItemText(i, 1, W(rows[size_t(i)].text));
    m_list.SetItemData(i, rows[size_t(i)].item);
  }
}

void CBenchSettings::Place(HWND editor, int row) {
  RECT cell{};
  if (!m_list.GetSubItemRect(row, 1, LVIR_LABEL, &cell)) return;
  MapWindowPoints(m_list.m_hWnd, m_hWnd, reinterpret_cast<POINT*>(&cell), 2);
  // For a combo box the window height includes the drop-down list; the cell's height alone would
  // leave no room for the choices.
  const int height = editor == m_options.m_hWnd ? 200 : cell.bottom - cell.top;
  ::SetWindowPos(editor, HWND_TOP, cell.left, cell.top, cell.right - cell.left, height, SWP_SHOWWINDOW);
}

void CBenchSettings::OpenRow(int row) {
  // A click beside the rows gives -1 and so only closes the editor.
  Hide();
  if (row < 0 || row >= m_list.GetItemCount()) return;
  m_row = row;
  const int item = int(m_list.GetItemData(row));
  auto kind = Bench<BenchItemKindFn>(kn::BenchItemKindSlot);
  const std::wstring cell = m_list.GetItemText(row, 1);
  switch (kind ? kind(item) : 0) {
    case kn::BenchText:
      m_editor = m_lastEditor = EditText;
      m_text.SetWindowText(cell);
      Place(m_text.m_hWnd, row);
      m_text.SetFocus();
      m_text.SetSel(0, -1);
      break;
    case kn::BenchOptions: {
      m_editor = m_lastEditor = EditOptions;
      m_options.ResetContent();
      std::vector<kn::BenchItemRow> rows(kMaxRows);
      auto get = Bench<BenchGetRowsFn>(kn::BenchGetRowsSlot);
      // Here the first argument is 2 and the second an item, and the rows are that item's choices.
      // ListItems passes 0 and a project index to get the items themselves.
      const int n = get ? get(2, item, rows.data()) : 0;
      for (int i = 0; i < n && i < kMaxRows; ++i) {
        m_options.AddString(W(rows[size_t(i)].text));
        // When no choice matches the cell nothing is selected, and Apply then leaves the cell as
        // it was.
        if (W(rows[size_t(i)].text) == cell) m_options.SetCurSel(i);
      }
      Place(m_options.m_hWnd, row);
      m_options.SetFocus();
      break;
    }
    case kn::BenchPath: {
      // A path is picked in a dialog and not in place, so m_editor stays EditNone. Only
      // m_lastEditor records it, for the Delete key.
      m_lastEditor = EditPath;
      fw::FileRequest request;
      request.owner = m_hWnd;
      request.filter = L"All Files (*.*)|*.*||";
      std::wstring path;
      if (fw::PromptFile(request, &path)) m_list.SetItemText(row, 1, path);
      break;
    }
    default:
      break;
  }
}

void CBenchSettings::Apply() {
  if (m_editor == EditNone) return;
  const int editor = m_editor;
  m_editor = EditNone;  // hiding moves the focus, which would apply again
  std::wstring text;
  if (editor == EditText) {
    text = GetDlgItemText(IDC_BENCH_TEXT_EDIT);
  } else {
    const int sel = m_options.GetCurSel();
    if (sel >= 0) text = m_options.GetLBText(sel);
  }
  // An empty text clears the cell, but an option list without a selection changes nothing.
  if (m_row >= 0 && (editor == EditText || m_options.GetCurSel() >= 0)) m_list.SetItemText(m_row, 1, text);
  Hide();
}

void CBenchSettings::Hide() {
  m_editor = EditNone;
  ShowItem(IDC_BENCH_TEXT_EDIT, false);
  ShowItem(IDC_BENCH_OPTION_EDIT, false);
  EnableItem(IDC_BENCH_ITEMS, true);
  m_list.SetFocus();
}

void CBenchSettings::Save() {
  // A value still in an open editor is taken into its cell first, or it would be missing from the
  // rows read below.
  Apply();
  const int n = m_list.GetItemCount();
  // At least one element, so the plug-in gets a real pointer even for an empty list.
  std::vector<kn::BenchItemRow> rows(size_t(n > 0 ? n : 1));
  for (int i = 0; i < n; ++i) {
    kn::BenchItemRow& r = rows[size_t(i)];
    r = {};
    r.item = uint32_t(m_list.GetItemData(i));
    const std::wstring text = m_list.GetItemText(i, 1);
    // Longer texts are cut at kMaxSavedChars; the rest of the field keeps the zeros set above.
    for (size_t k = 0; k < text.size() && k < size_t(kMaxSavedChars); ++k) r.text[k] = char16_t(text[k]);
  }
  const int project = m_project.GetCurSel();
  if (auto save = Bench<BenchSaveProjectFn>(kn::BenchSaveProjectSlot)) save(project, rows.data(), n);
  // The console's model and device type follow the project saved. With nothing selected the index
  // is -1 and they stay as they are.
  if (project >= 0 && project < int(m_projects.size())) {
    g_console.BenchModelCode = m_projects[size_t(project)].project;
    g_console.BenchDeviceType = m_projects[size_t(project)].model;
  }
  EndDialog(IDOK);
}

// Enter accepts the open editor and leaves the dialog open; closing is left to Save and OnCancel.
void CBenchSettings::OnOK() { Apply(); }

void CBenchSettings::OnCancel() {
  if (m_editor != EditNone) {
    Hide();  // Escape drops the open editor without applying
    return;
  }
  EndDialog(IDCANCEL);
}

bool CBenchSettings::OnCommand(UINT id, UINT code, HWND control) {
  switch (id) {
    case IDC_BENCH_PROJECT:
      if (code == CBN_SELCHANGE) ListItems();
      return true;
    case IDC_BENCH_TEXT_EDIT:
      // Hiding an editor also takes its focus away. By then m_editor is cleared, so that
      // notification does not apply a value just dropped.
      if (code == EN_KILLFOCUS && m_editor == EditText) Apply();
      return true;
    case IDC_BENCH_OPTION_EDIT:
      if ((code == CBN_SELCHANGE || code == CBN_KILLFOCUS) && m_editor == EditOptions) Apply();
      return true;
    case IDC_BENCH_SAVE:
      if (code == BN_CLICKED) Save();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

bool CBenchSettings::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (id != IDC_BENCH_ITEMS || header->code != NM_CLICK) return false;
  OpenRow(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
  *result = 0;
  return true;
}

bool CBenchSettings::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || msg->wParam != VK_DELETE) return false;
  // Delete empties a cell only when the list has the focus, no editor is open and the row opened
  // last was a path. In other cases the key keeps its usual meaning, such as deleting a character
  // in the text editor.
  if (m_editor != EditNone || m_lastEditor != EditPath || msg->hwnd != m_list.m_hWnd) return false;
  if (m_row >= 0 && m_row < m_list.GetItemCount()) m_list.SetItemText(m_row, 1, L"");
  return true;
}

namespace kn {
bool RunBenchSettings() {
  CBenchSettings dlg;
  // True only after Save, since OnCancel ends with IDCANCEL.
  return dlg.DoModal() == IDOK;
}
}  // namespace kn
