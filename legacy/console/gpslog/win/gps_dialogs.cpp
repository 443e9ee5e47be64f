/*
 * Runs the GPS log list and the tree view opened from it, both working by reference on the one log
 * kept for the process. Locating a file reloads that log and refills the list; analysis, KML
 * export and the fix view then read from it. Sending does no transfer here: it stores the
 * interval, sets the sending flag and closes the list with OK. Any other way of closing resets the
 * log, so the result of the dialog decides whether the data survives.
 */
#include "legacy/console/gpslog/win/gps_dialogs.h"

#include <commctrl.h>
#include <commdlg.h>

#include <string>

#include "framework/prompter.h"
#include "legacy/console/gpslog/gps_texts.h"
#include "legacy/console/unit_state.h"

namespace konsol {
namespace {

// Copies unit by unit, which keeps the text intact because wchar_t is a 16-bit UTF-16 unit on
// Windows.
std::u16string Text16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }
std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

void Warn(UINT id, HWND owner) { fw::MessageBoxById(id, MB_OK | MB_ICONWARNING, owner); }

// The KML path is an ANSI one: a path the code page cannot hold whole, or that does not fit
// in 260 characters, is not used at all rather than written somewhere else.
bool FitsAnsi(const std::u16string& path) {
  if (path.empty()) return false;
  const std::wstring w = Wide(path);
  BOOL lost = FALSE;
  // With no output buffer the call only reports the bytes needed. The length passed leaves out the
  // terminator, hence the strict comparison with MAX_PATH. WC_NO_BEST_FIT_CHARS makes a character
  // that has only a lookalike in the code page count as lost.
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.c_str(), int(w.size()), nullptr, 0, nullptr, &lost);
  return n > 0 && n < MAX_PATH && !lost;
}

// Adds a node and then its children, depth first. `first` receives only the outermost item, as the
// recursive calls pass null.
void Insert(const CTreeCtrl& tree, const GpsTreeNode& node, HTREEITEM parent, HTREEITEM* first) {
  HTREEITEM item = tree.InsertItem(Wide(node.text), parent);
  if (first && !*first) *first = item;
  for (const GpsTreeNode& c : node.children) Insert(tree, c, item, nullptr);
  // Expanding has to wait for the children, since an item without any cannot be opened.
  if (node.expanded && !node.children.empty()) tree.Expand(item);
}

}  // namespace

GpsLogState& ProcessGpsLog() {
  // Created on the first call and kept until the process ends, so the fixes outlive the dialog
  // that loaded them.
  static GpsLogState log;
  return log;
}

CGpsDataList::CGpsDataList(GpsLogState& log, CWnd* parent) : CDialog(IDD_GPS_DATA_LIST, parent), m_log(log) {}

bool CGpsDataList::Loaded() const { return !m_log.fixes.empty(); }

BOOL CGpsDataList::OnInitDialog() {
  Bind(m_list, IDC_GPS_DATA_LIST_LIST1);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  for (size_t i = 0; i < kGpsListColumns; ++i)
    m_list.InsertColumn(int(i), Wide(kGpsListColumnTable[i].title), LVCFMT_LEFT, kGpsListColumnTable[i].width);
  HWND edit = GetDlgItem(IDC_GPS_DATA_LIST_EDIT1);
  // The style stops letters from being typed but not from being pasted, so Send still has to check
  // the text.
  SetWindowLongW(edit, GWL_STYLE, GetWindowLongW(edit, GWL_STYLE) | ES_NUMBER);
  SetDlgItemText(IDC_GPS_DATA_LIST_EDIT1, L"1");
  // The log may still hold fixes from an earlier run that ended with OK, and they are shown at
  // once.
  FillList();
  return TRUE;
}

void CGpsDataList::FillList() {
  // Redrawing is off while the rows go in, so a long log does not repaint for each one. It must be
  // turned on again and the list invalidated, or the new rows would not appear.
  m_list.SendMessage(WM_SETREDRAW, FALSE);
  m_list.DeleteAllItems();
  // Lets the control reserve room for all the rows in advance; it adds none.
  m_list.SendMessage(LVM_SETITEMCOUNT, WPARAM(m_log.fixes.size()));
  for (size_t i = 0; i < m_log.fixes.size(); ++i) {
    const GpsRowTexts row = GpsFixRow(m_log.fixes[i], i);
    const int at = m_list.InsertItem(int(i), Wide(row[0]));
    // Cell 0 was set by InsertItem, so the remaining columns start at 1.
    for (size_t c = 1; c < row.size(); ++c) m_list.SetItemText(at, int(c), Wide(row[c]));
  }
  m_list.SendMessage(WM_SETREDRAW, TRUE);
  InvalidateRect(m_list.m_hWnd, nullptr, TRUE);
}

void CGpsDataList::Locate() {
  fw::FileRequest request;
  request.owner = m_hWnd;
  request.kind = fw::FileKind::Open;
  request.filter = L"GPS DATA Files (*.gsd *.txt)|*.gsd;*.txt||";
  request.flags = OFN_FILEMUSTEXIST;
  std::wstring chosen;
  if (!fw::PromptFile(request, &chosen)) return;
  // Loading resets the whole state, the sending flag included, so consent is needed first.
  // Answering no leaves the present log as it was.
  if (m_log.sending && fw::MessageBoxById(kGpsMsgCancelSending, MB_YESNO | MB_ICONQUESTION, m_hWnd) != IDYES) return;
  const std::u16string path = Text16(chosen);
  // When nothing can be loaded the log is left empty, and FillList then clears the list.
  LoadGpsLog(path, IsBinaryGpsLog(path), &m_log);
  std::u16string kml;
  // This has to follow LoadGpsLog, whose reset empties kmlPath. If the new path is refused, it
  // stays empty and does not point at the previous log.
  if (GpsKmlPath(path, &kml) && FitsAnsi(kml)) m_log.kmlPath = kml;
  FillList();
}

void CGpsDataList::Analyse() {
  // The statistics are computed afresh into the shared log before the view opens, because the view
  // only reads them.
  if (!ComputeGpsStatistics(m_log.fixes.data(), m_log.fixes.size(), &m_log.stats)) {
    Warn(kGpsMsgNothingLoaded, m_hWnd);
    return;
  }
  CGpsView view(kGpsViewAnalysis, 0, m_log, this);
  view.DoModal();
}

void CGpsDataList::Send() {
  if (!Loaded()) {
    Warn(kGpsMsgNothingLoaded, m_hWnd);
    return;
  }
  const std::optional<int32_t> interval = ParseGpsInterval(Text16(GetDlgItemText(IDC_GPS_DATA_LIST_EDIT1)));
  if (!interval) {
    Warn(kGpsMsgBadInterval, m_hWnd);
    ::SetFocus(GetDlgItem(IDC_GPS_DATA_LIST_EDIT1));
    return;
  }
  // Both values are stored before closing with OK, the one result for which RunGpsDataList keeps
  // the log.
  m_log.interval = *interval;
  m_log.sending = 1;
  EndDialog(IDOK);
}

void CGpsDataList::Save() {
  if (!Loaded()) {
    Warn(kGpsMsgNothingLoaded, m_hWnd);
    return;
  }
  // The target was settled when the log was located, so no file name is asked for here.
  WriteGpsKml(m_log.kmlPath, m_log.fixes.data(), m_log.fixes.size());
}

// True means the command was handled; anything else, such as the standard OK and Cancel, goes to
// the base class.
bool CGpsDataList::OnCommand(UINT id, UINT code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_GPS_DATA_LIST_BTN_LOCALIZAR:
        Locate();
        return true;
      case IDC_GPS_DATA_LIST_BTN_ANALISAR:
        Analyse();
        return true;
      case IDC_GPS_DATA_LIST_BTN_ENVIAR:
        Send();
        return true;
      case IDC_GPS_DATA_LIST_BTN_SALVAR:
        Save();
        return true;
      default:
        break;
    }
  }
  return CDialog::OnCommand(id, code, control);
}

bool CGpsDataList::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (id == IDC_GPS_DATA_LIST_LIST1 && header->code == NM_DBLCLK) {
    // A double click on the empty part of the list gives -1. Otherwise the row is the index of the
    // fix, because FillList inserts them in order.
    const int row = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
    if (row >= 0 && size_t(row) < m_log.fixes.size()) {
      CGpsView view(kGpsViewFix, size_t(row), m_log, this);
      view.DoModal();
    }
    *result = 0;
    return true;
  }
  return CDialog::OnNotify(id, header, result);
}

// Keeps a reference to the log, which must outlive the view. The index matters only in kGpsViewFix
// mode.
CGpsView::CGpsView(int mode, size_t index, const GpsLogState& log, CWnd* parent)
    : CDialog(IDD_GPS_VIEW, parent), m_mode(mode), m_index(index), m_log(log) {}

BOOL CGpsView::OnInitDialog() {
  Bind(m_tree, IDC_GPS_VIEW_TREE1);
  GpsTreeNode root;
  // A bad index or an unknown mode leaves the tree empty and the dialog still opens.
  if (m_mode == kGpsViewFix && m_index < m_log.fixes.size())
    root = GpsFixTree(m_log.fixes[m_index], m_index);
  else if (m_mode == kGpsViewAnalysis)
    root = GpsAnalysisTree(m_log.stats);
  else
    return TRUE;
  HTREEITEM first = nullptr;
  Insert(m_tree, root, TVI_ROOT, &first);
  m_tree.SelectItem(first);
  return TRUE;
}

INT_PTR RunGpsDataList(CWnd* mainWindow) {
  CGpsDataList list(ProcessGpsLog(), mainWindow);
  const INT_PTR result = list.DoModal();
  if (result != IDOK) ProcessGpsLog().Reset();
  return result;
}

INT_PTR RunGpsEmulatorCommand(CWnd* mainWindow) {
  int32_t kind;
  {
    UnitStateGuard s;
    kind = s->currentLinkKind;
  }
  if (kind != kLinkUart && kind != kLinkUsb) return IDCANCEL;
  return RunGpsDataList(mainWindow);
}

}  // namespace konsol
