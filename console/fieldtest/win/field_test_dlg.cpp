/*
 * Runs two modal dialogs on top of the field test rules. Bytes reach the first either as a
 * notification from the unit or from a log read by a timer; both ways end in Parse, which lets the
 * plug-in update m_fix and then redraws a memory bitmap that WM_PAINT copies to the window.
 * m_state decides whether arriving bytes are parsed and which commands are accepted. The second
 * dialog parses a whole log when it opens and writes the track on OK. Both enter themselves in the
 * window registry, through which notifications find them.
 */
#include "console/fieldtest/win/field_test_dlg.h"

#include <cstring>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/waypoints/win/feature_files.h"
#include "framework/menu.h"
#include "framework/prompter.h"
#include "plugins/protocol/commands.h"

namespace {
const wchar_t kNmeaFilter[] = L"GPS NMEA FILES (*.txt)|*.txt||";
constexpr UINT_PTR kReplayTimer = 4;
typedef int(KN_CDECL* NmeaParseSlotFn)(const uint8_t* bytes, int n, uint8_t* fix);
}  // namespace

namespace kn {
NmeaParseFn PluginNmeaParser() {
  NmeaParseSlotFn f = PluginFunction<NmeaParseSlotFn>(PluginNmea, NmeaParseSlot);
  // Null converts to an empty function, which callers test before calling. Otherwise the result
  // holds a bare pointer into the plug-in, usable only while the plug-in stays loaded.
  if (!f) return nullptr;
  return [f](const uint8_t* bytes, int n, NmeaFix* fix) { f(bytes, n, fix->bytes); };
}
void RunGpsFieldTest() {
  CGpsFieldTest dlg;
  dlg.DoModal();
}
void InstallGpsFieldTest() { Features().gpsFieldTest = &RunGpsFieldTest; }
}  // namespace kn

// The session current at construction is kept for the dialog's life; StartLive and Stop ask
// AcquireListed about it again before they queue a command.
CGpsFieldTest::CGpsFieldTest() : CDialog(IDD_FIELD_TEST), m_session(kn::AcquireListed(kn::g_console.CurrentSession)) {
  std::memset(&m_fix, 0, sizeof m_fix);
}

// The entry goes first, so the registry no longer hands out a dialog whose window is being
// destroyed. The window is destroyed here because a virtual call from the base destructor would no
// longer reach this class's OnDestroy.
CGpsFieldTest::~CGpsFieldTest() {
  if (m_registered) kn::UnregisterWindow(this, IDD_FIELD_TEST);
  DestroyWindow();
}

bool CGpsFieldTest::Connected() const { return kn::g_console.CurFunc != kn::LinkOffline; }

BOOL CGpsFieldTest::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, IDD_FIELD_TEST) >= 0;
  m_parse = kn::PluginNmeaParser();
  CMenu menu;
  // A window destroys its menu along with itself, so the local CMenu has to give up the handle.
  if (menu.LoadMenu(IDM_FIELD_TEST_MENU)) ::SetMenu(m_hWnd, menu.Detach());
  // 1156 x 732, centred on the screen.
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  SetWindowPos(m_hWnd, nullptr, (sw - 1156) / 2, (sh - 732) / 2, 1156, 732, SWP_NOZORDER);
  // Measured after the menu and the final size are set, as both change the client area. The bitmap
  // is made once, at this size.
  RECT c;
  GetClientRect(&c);
  m_width = std::max<int>(c.right, 1);
  m_height = std::max<int>(c.bottom, 1);
  HDC screen = ::GetDC(m_hWnd);
  m_memory = CreateCompatibleDC(screen);
  // Made from the screen DC: a new memory DC holds a monochrome bitmap, and one compatible with it
  // would be monochrome too.
  m_bitmap = CreateCompatibleBitmap(screen, m_width, m_height);
  ::ReleaseDC(m_hWnd, screen);
  m_oldBitmap = HBITMAP(SelectObject(m_memory, m_bitmap));
  m_font = CreateFontW(28, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, L"Consolas");
  UpdateTitle();
  UpdateMenu();
  Redraw();
  return TRUE;
}

void CGpsFieldTest::UpdateTitle() { SetWindowText(kn::WideOf(kn::FieldTestTitle(kn::Utf16Of(m_logPath)))); }

// The menu is derived afresh from the state, the link and the log path, so this must follow any
// change of m_state or m_logPath.
void CGpsFieldTest::UpdateMenu() {
  HMENU menu = ::GetMenu(m_hWnd);
  if (!menu) return;
  const kn::FieldTestMenu m = kn::FieldTestMenuStates(m_state, Connected(), !m_logPath.empty());
  for (const kn::MenuCommandState& c : m.commands)
    EnableMenuItem(menu, c.command, MF_BYCOMMAND | (c.enabled ? MF_ENABLED : MF_GRAYED));
  // ModifyMenu replaces the item's flags with its text, so the enabled state set in the loop must
  // be given again; entry 4 is Pause.
  ModifyMenuW(menu, ID_GFT_PAUSE, MF_BYCOMMAND | MF_STRING | (m.commands[4].enabled ? MF_ENABLED : MF_GRAYED),
              ID_GFT_PAUSE, m.resume ? L"Resume" : L"Pause");
  DrawMenuBar(m_hWnd);
}

void CGpsFieldTest::ResetFix() {
  // Each run starts from a cleared record, so no fix or time of the run before shows.
  std::memset(&m_fix, 0, sizeof m_fix);
  // A start tick of 0 means the time has not begun: live runs begin it at the first data, replay
  // at once.
  m_clock = kn::FixClock();
}

// Only the path is settled here; the file itself appears when the first data is appended. The
// option is 0 or 1 by the menu command, and Stop sends 2 with the same command.
void CGpsFieldTest::StartLive(uint8_t option) {
  if (!m_session || !kn::AcquireListed(m_session.get())) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  const std::wstring folder = std::wstring(kn::g_console.ProgramFolder) + L"Gft\\";
  // The result is ignored, since the call also fails when the folder already exists.
  CreateDirectoryW(folder.c_str(), nullptr);
  m_logPath = kn::WideOf(kn::LiveLogPath(kn::Utf16Of(kn::g_console.ProgramFolder), t.wYear, t.wMonth, t.wDay, t.wHour,
                                         t.wMinute, t.wSecond));
  m_liveLog = true;
  m_state = kn::GftLive;
  UpdateTitle();
  ResetFix();
  UpdateMenu();
  kn::QueueCommand(m_session.get(), CmdGpsFieldTest, &option);
}

void CGpsFieldTest::StartReplay() {
  m_state = kn::GftReplay;
  ResetFix();
  m_clock.startTick = GetTickCount();
  UpdateMenu();
  m_replay = _wfopen(m_logPath.c_str(), L"rb");
  if (!m_replay) return;  // stays in replay until Stop, with nothing to show
  std::vector<uint8_t> record;
  // The first record shows at once and the timer brings one more each second, so the fifth shows
  // after about four seconds. A log without a readable first record goes back to idle.
  if (kn::ReadNmeaRecord(m_replay, &record)) {
    Parse(record.data(), uint32_t(record.size()));
    SetTimer(kReplayTimer, 1000);
  } else {
    Stop();
  }
}

// Can be called in any state; when idle it only refreshes the menu. The log path is kept, so a
// live log just stopped can be replayed or exported straight away.
void CGpsFieldTest::Stop() {
  if (m_state == kn::GftReplay || m_state == kn::GftReplayPaused) {
    KillTimer(kReplayTimer);
    if (m_replay) std::fclose(m_replay);
    m_replay = nullptr;
  } else if (m_state == kn::GftLive || m_state == kn::GftLivePaused) {
    uint8_t stop = 2;
    if (m_session && kn::AcquireListed(m_session.get())) kn::QueueCommand(m_session.get(), CmdGpsFieldTest, &stop);
  }
  m_state = kn::GftIdle;
  if (m_hWnd) UpdateMenu();
}

// The redraw happens even without a parser or bytes, so the running time to fix still moves on.
void CGpsFieldTest::Parse(const uint8_t* bytes, uint32_t n) {
  if (m_parse && n > 0) m_parse(bytes, int(n), &m_fix);
  Redraw();
}

bool CGpsFieldTest::OnCommand(UINT id, UINT code, HWND control) {
  if (id < ID_GFT_OPEN || id > ID_GFT_REPLAY) return CDialog::OnCommand(id, code, control);
  // A command the menu shows grey is refused, whoever sent it.
  const kn::FieldTestMenu m = kn::FieldTestMenuStates(m_state, Connected(), !m_logPath.empty());
  for (const kn::MenuCommandState& c : m.commands)
    if (c.command == id && !c.enabled) return true;
  switch (id) {
    case ID_GFT_OPEN: {
      std::wstring path;
      if (!kn::PromptPath(m_hWnd, false, kNmeaFilter, L"txt", &path)) return true;
      // At most 259 characters are kept.
      m_logPath = path.substr(0, MAX_PATH - 1);
      m_liveLog = false;
      UpdateTitle();
      UpdateMenu();
      return true;
    }
    case ID_GFT_KML: {
      CKmlGft kml(m_logPath);
      kml.DoModal();
      return true;
    }
    case ID_GFT_LIVE:
    case ID_GFT_LIVE_ALT:
      StartLive(id == ID_GFT_LIVE ? 0 : 1);
      return true;
    case ID_GFT_PAUSE:
      // Only the state changes: a paused live run goes on logging and a paused replay goes on
      // reading, both without parsing. Resume therefore continues with the data of that moment.
      m_state = kn::PauseToggled(m_state);
      UpdateMenu();
      return true;
    case ID_GFT_STOP:
      Stop();
      return true;
    case ID_GFT_REPLAY:
      StartReplay();
      return true;
    default:
      return true;
  }
}

void CGpsFieldTest::OnTimer(UINT_PTR id) {
  if (id != kReplayTimer) return CDialog::OnTimer(id);
  // KillTimer does not remove a WM_TIMER already in the queue, so one can still arrive after Stop
  // has closed the file.
  if (!m_replay) return;
  std::vector<uint8_t> record;
  if (!kn::ReadNmeaRecord(m_replay, &record)) {
    Stop();
    return;
  }
  if (m_state == kn::GftReplay) Parse(record.data(), uint32_t(record.size()));
}

void CGpsFieldTest::OnUserNotify(WPARAM code, LPARAM data) {
  if (code == kn::NotifyLinkGone) {
    if (HasEnded()) return;
    fw::MessageBoxById(IDS_LINK_GONE, MB_ICONERROR, m_hWnd);
    EndDialog(IDCANCEL);
    return;
  }
  if (code != kn::NotifyNmeaData || !data) return;
  // The block is a u32 count followed by that many NMEA bytes, the same form a log record has.
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  const uint32_t n = kn::Get32(p);
  if (m_clock.startTick == 0) m_clock.startTick = GetTickCount();
  // Only a live log of this dialog grows: a log chosen for replay is never written.
  if (m_liveLog && !m_logPath.empty()) {
    // Opened and closed for each block, so the data is handed to the system before the next block
    // comes. If the file cannot be opened, the block is still shown.
    if (std::FILE* f = _wfopen(m_logPath.c_str(), L"ab")) {
      kn::AppendNmeaRecord(f, p + 4, n);
      std::fclose(f);
    }
  }
  if (m_state == kn::GftLive) Parse(p + 4, n);
}

void CGpsFieldTest::Redraw() {
  // There is no memory DC before OnInitDialog or after OnDestroy.
  if (!m_memory) return;
  const kn::FieldTestScreen screen = kn::BuildFieldTestScreen(m_fix, m_clock, GetTickCount());
  RECT all{0, 0, m_width, m_height};
  FillRect(m_memory, &all, GetSysColorBrush(COLOR_BTNFACE));
  for (const kn::ScreenFill& f : screen.fills) {
    RECT r{f.rect.x, f.rect.y, f.rect.x + f.rect.w, f.rect.y + f.rect.h};
    HBRUSH b = CreateSolidBrush(f.colour);
    FillRect(m_memory, &r, b);
    DeleteObject(b);
  }
  HGDIOBJ oldFont = SelectObject(m_memory, m_font);
  SetBkMode(m_memory, TRANSPARENT);
  for (const kn::ScreenText& t : screen.texts) {
    RECT r{t.rect.x, t.rect.y, t.rect.x + t.rect.w, t.rect.y + t.rect.h};
    SetTextColor(m_memory, t.colour);
    const UINT align = t.align == kn::AlignRight ? DT_RIGHT : t.align == kn::AlignCentre ? DT_CENTER : DT_LEFT;
    const std::wstring text = kn::WideOf(t.text);
    // DT_VCENTER works only together with DT_SINGLELINE.
    DrawTextW(m_memory, text.c_str(), int(text.size()), &r, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectObject(m_memory, oldFont);
  // No erase is asked for, as the bitmap covers the whole client area.
  Invalidate(false);
}

bool CGpsFieldTest::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg == WM_PAINT && m_memory) {
    PAINTSTRUCT ps;
    // BeginPaint also validates the window; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(m_hWnd, &ps);
    BitBlt(dc, 0, 0, m_width, m_height, m_memory, 0, 0, SRCCOPY);
    EndPaint(m_hWnd, &ps);
    *result = 0;
    return true;
  }
  if (msg == WM_ERASEBKGND && m_memory) {
    *result = 1;
    return true;
  }
  return CDialog::OnMessage(msg, wp, lp, result);
}

void CGpsFieldTest::OnDestroy() {
  // Comes first, while the window still exists for KillTimer and the session can still be told to
  // stop.
  Stop();
  if (m_memory) {
    // GDI does not delete a bitmap that is selected into a DC, so the first one goes back in
    // before the DC and then the bitmap are deleted.
    SelectObject(m_memory, m_oldBitmap);
    DeleteDC(m_memory);
    m_memory = nullptr;
  }
  if (m_bitmap) DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  if (m_font) DeleteObject(m_font);
  m_font = nullptr;
  CDialog::OnDestroy();
}

// ---- KML of a log ----

CKmlGft::CKmlGft(const std::wstring& logPath) : CDialog(IDD_KML_GFT), m_logPath(logPath) {}

CKmlGft::~CKmlGft() {
  if (m_registered) kn::UnregisterWindow(this, IDD_KML_GFT);
  DestroyWindow();
  // Deleted after the window, which paints the swatch with this brush.
  if (m_swatch) DeleteObject(m_swatch);
}

BOOL CKmlGft::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, IDD_KML_GFT) >= 0;
  const kn::NmeaParseFn parse = kn::PluginNmeaParser();
  // Without a parser the file is not opened, and the empty list ends the dialog below just as a
  // log without a fix does.
  if (std::FILE* f = parse ? _wfopen(m_logPath.c_str(), L"rb") : nullptr) {
    m_points = kn::KmlPointsOfLog(f, parse);
    std::fclose(f);
  }
  if (m_points.empty()) {
    fw::MessageBoxById(IDS_NO_FIX, MB_ICONERROR, m_hWnd);
    EndDialog(IDCANCEL);
    return TRUE;
  }
  SetDlgItemText(IDC_GFT_PATH, kn::WideOf(kn::KmlPathOfLog(kn::Utf16Of(m_logPath))));
  // A COLORREF keeps red in its low byte, so the starting value 255 is pure red.
  m_swatch = CreateSolidBrush(m_colour);
  return TRUE;
}

bool CKmlGft::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_GFT_BROWSE) {
    std::wstring path;
    if (kn::PromptPath(m_hWnd, true, L"KML FILES (*.kml)|*.kml||", L"kml", &path)) SetDlgItemText(IDC_GFT_PATH, path);
    return true;
  }
  if (id == IDC_GFT_COLOUR && code == STN_CLICKED) {
    fw::ColourRequest r;
    r.owner = m_hWnd;
    r.initial = m_colour;
    COLORREF c;
    if (fw::PromptColour(r, &c)) {
      m_colour = c;
      if (m_swatch) DeleteObject(m_swatch);
      m_swatch = CreateSolidBrush(m_colour);
      ::InvalidateRect(GetDlgItem(IDC_GFT_COLOUR), nullptr, TRUE);
    }
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

bool CKmlGft::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  // Windows fills the control's background with the returned brush but does not take ownership of
  // it; it has to outlive the message.
  if (msg == WM_CTLCOLORSTATIC && HWND(lp) == GetDlgItem(IDC_GFT_COLOUR) && m_swatch) {
    *result = LRESULT(m_swatch);
    return true;
  }
  return CDialog::OnMessage(msg, wp, lp, result);
}

// If writing fails the dialog stays open with its points, so another path can be tried.
void CKmlGft::OnOK() {
  const std::wstring path = kn::WideOf(kn::WithKmlExtension(kn::Utf16Of(GetDlgItemText(IDC_GFT_PATH))));
  uint16_t first, last;
  kn::KmlRangeOf(m_points, &first, &last);
  if (kn::WriteKml(m_points.data(), int(m_points.size()), first, last, kn::Utf16Of(path).c_str(), m_colour,
                   kn::KmlNameTime)) {
    EndDialog(IDOK);
    return;
  }
  fw::MessageBoxById(IDS_EXPORT_FAILED, MB_ICONERROR, m_hWnd);
}

void CKmlGft::OnCancel() {
  m_points.clear();
  EndDialog(IDCANCEL);
}

// Closes without a message; the field test dialog beneath is registered too and shows its own.
void CKmlGft::OnUserNotify(WPARAM code, LPARAM) {
  if (code == kn::NotifyLinkGone && !HasEnded()) OnCancel();
}
