/*
 * Runs the two modal dialogs that write a session's positions to a CSV or a KML file. Both suggest
 * a file name derived from the session's log path, let the user change it through a shared save
 * prompt, and write when OK is pressed; a failed write shows an error and leaves the dialog open
 * for another try. The CSV dialog reads the session at that moment, while the KML dialog works on
 * points built once when it opens, so records arriving later are not in its file.
 */
#include "console/positions/win/export_dlg.h"

#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/lang/lang_ids.h"
#include "console/positions/position_export.h"
#include "console/positions/win/positions_win.h"
#include "console/sessions/position_log.h"
#include "console/sessions/sessions.h"
#include "framework/prompter.h"
#include "framework/strings.h"

using namespace kn;

namespace {
// The log path is held as single-byte text, so it goes through FromAnsi before the export name is
// made from it.
std::wstring DefaultName(DeviceSession* s, const char16_t* extension) {
  std::string log = CopyLogPath(s);
  return W(ExportNameFromLog(FromAnsi(reinterpret_cast<const uint8_t*>(log.data()), log.size()), extension));
}

void Browse(CWnd& dlg, int pathId, const wchar_t* extension, const wchar_t* filter) {
  fw::FileRequest r;
  r.owner = dlg.m_hWnd;
  r.kind = fw::FileKind::Save;
  r.defaultExtension = extension;
  r.filter = filter;
  // What the box holds seeds the prompt, so a path typed by hand is the starting point.
  r.initialName = dlg.GetDlgItemText(pathId);
  std::wstring path;
  // Cancelling the prompt leaves the box as it was.
  if (fw::PromptFile(r, &path)) dlg.SetDlgItemText(pathId, path);
}
}  // namespace

CCsvExport::CCsvExport(DeviceSession* session) : CDialog(IDD_CSV_EXPORT), m_session(session) {}

CCsvExport::~CCsvExport() {
  // The window goes here, while the control members still exist; the base destructor runs only
  // after they are gone.
  DestroyWindow();
  UnregisterWindow(this, IDD_CSV_EXPORT);
}

BOOL CCsvExport::OnInitDialog() {
  RegisterWindow(this, IDD_CSV_EXPORT);
  m_rows.Attach(GetDlgItem(IDC_CSV_COLUMNS));
  m_path.Attach(GetDlgItem(IDC_CSV_PATH));
  // The state images that hold a tick exist once the checkbox style is set, so this comes before
  // the rows are ticked.
  m_rows.SetExtendedStyle(m_rows.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  m_rows.InsertColumn(0, fw::LoadResString(IDS_CSV_COLUMNS), LVCFMT_LEFT, 200);
  // Row i stands for PositionColumnTable[i], and OnOK relies on that when it passes row numbers on
  // as field choices.
  for (int i = 0; i < kPositionFieldCount; ++i) {
    m_rows.InsertItem(i, fw::LoadResString(PositionColumnTable[i].headerStringId));
    ListView_SetCheckState(m_rows.m_hWnd, i, TRUE);
  }
  m_path.SetWindowText(DefaultName(m_session, u"csv"));
  return TRUE;
}

bool CCsvExport::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_CSV_BROWSE) {
    Browse(*this, IDC_CSV_PATH, L"csv", L"CSV FILES (*.csv)|*.csv||");
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CCsvExport::OnOK() {
  std::wstring typed = m_path.GetWindowText();
  // Holds table indexes in ascending order: with only the first and third rows ticked it is {0,
  // 2}.
  std::vector<int> rows;
  for (int i = 0; i < kPositionFieldCount; ++i)
    if (ListView_GetCheckState(m_rows.m_hWnd, i)) rows.push_back(i);
  // The emptiness test below looks at the typed text, since this one has already been through
  // WithExtension.
  const std::u16string path = WithExtension(U(typed), u".csv");
  // An empty path names no file the user chose.
  if (typed.empty() || !ExportCsv(path.c_str(), m_session, rows, FieldSourceOf(m_session, &LangString), &ToAnsi)) {
    MessageById(IDS_EXPORT_FAILED, MB_ICONERROR, m_hWnd);
    return;
  }
  EndDialog(IDOK);
}

CKmlExport::CKmlExport(DeviceSession* session) : CDialog(IDD_KML_EXPORT), m_session(session) {}

CKmlExport::~CKmlExport() {
  DestroyWindow();
  UnregisterWindow(this, IDD_KML_EXPORT);
}

// Swapping with a temporary also gives back the memory, which clear() would keep reserved.
void CKmlExport::FreePoints() { std::vector<KmlPoint>().swap(m_points); }

BOOL CKmlExport::OnInitDialog() {
  RegisterWindow(this, IDD_KML_EXPORT);
  m_points = BuildKmlPoints(m_session);
  // With no points there is no first or last one to offer, and front() on an empty vector is
  // undefined, so the dialog ends before the range is read.
  if (m_points.empty()) {
    MessageById(IDS_NO_FIX, MB_ICONERROR, m_hWnd);
    FreePoints();
    EndDialog(IDCANCEL);
    return TRUE;
  }
  SetDlgItemText(IDC_KML_PATH, DefaultName(m_session, u"kml"));
  // COLORREF keeps red in its low byte, so 255 is full red.
  m_colour = 255;
  m_swatch.SubclassDlgItem(IDC_KML_COLOUR, this);
  m_swatch.SetBackground(m_colour);
  // The range comes from the two ends of the vector, not from a search for the smallest and
  // largest number, so it follows the order in which the points were built.
  const int64_t first = m_points.front().sequence, last = m_points.back().sequence;
  SetDlgItemText(IDC_KML_RANGE, W(FormatInts(LangString(IDS_KML_RANGE), u"%d - %d", {first, last})));
  SetDlgItemText(IDC_KML_FIRST, std::to_wstring(first));
  SetDlgItemText(IDC_KML_LAST, std::to_wstring(last));
  m_style.Attach(GetDlgItem(IDC_KML_STYLE));
  // OnOK hands the selected index to WriteKml as the style, so the order of these strings matters.
  for (UINT id : {IDS_KML_STYLE_DATE_TIME, IDS_KML_STYLE_TIME, IDS_KML_STYLE_DISTANCE}) m_style.AddString(fw::LoadResString(id));
  m_style.SetCurSel(0);
  return TRUE;
}

bool CKmlExport::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_KML_BROWSE) {
    Browse(*this, IDC_KML_PATH, L"kml", L"KML FILES (*.kml)|*.kml||");
    return true;
  }
  if (id == IDC_KML_COLOUR && code == STN_CLICKED) {
    fw::ColourRequest r;
    r.owner = m_hWnd;
    r.initial = 0;
    COLORREF c;
    // The chosen colour is read only on success; a cancelled prompt keeps the old one.
    if (fw::PromptColour(r, &c)) {
      m_colour = c;
      m_swatch.SetBackground(c);
      m_swatch.Invalidate();
    }
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CKmlExport::OnOK() {
  uint32_t first = 0, last = 0;
  // Unsigned decimal as typed; what does not read as a number is 0.
  if (!ParseUnsignedText(U(GetDlgItemText(IDC_KML_FIRST).substr(0, 99)), &first)) first = 0;
  if (!ParseUnsignedText(U(GetDlgItemText(IDC_KML_LAST).substr(0, 99)), &last)) last = 0;
  const std::wstring typed = GetDlgItemText(IDC_KML_PATH);
  const std::u16string path = WithExtension(U(typed), u".kml");
  // Nothing selected reads as a negative index, which the call below turns into style 0.
  int style = m_style.GetCurSel();
  if (typed.empty() || !WriteKml(m_points.data(), int(m_points.size()), uint16_t(first), uint16_t(last), path.c_str(),
                                 m_colour, style < 0 ? 0 : style)) {
    MessageById(IDS_EXPORT_FAILED, MB_ICONERROR, m_hWnd);
    return;
  }
  // Released only after a successful write: a failed one has returned above with the points
  // intact, so OK can be pressed again.
  FreePoints();
  EndDialog(IDOK);
}

void CKmlExport::OnCancel() {
  FreePoints();
  EndDialog(IDCANCEL);
}

// Losing the link closes the dialog as Cancel does, with the points released and nothing written.
void CKmlExport::OnUserNotify(WPARAM code, LPARAM) {
  if (code == NotifyLinkGone) OnCancel();
}
