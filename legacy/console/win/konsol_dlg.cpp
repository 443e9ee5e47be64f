/*
 * Runs the main window: it connects at start, passes menu commands to the unit or to dialogs, and
 * turns posted notifications into menu states, list rows and message boxes. A notification carries
 * a code and a plain value; further details are read from the shared unit state under
 * UnitStateGuard. Guards are released before the link is closed, a connect sequence runs or a
 * message box opens, since these can wait for a long time. One-shot timers drive the reconnect,
 * the identity request and the heartbeat watch.
 */
#include "legacy/console/win/konsol_dlg.h"

#include <cstring>
#include <map>

#include "framework/app.h"
#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/binding.h"
#include "legacy/console/config/page_write.h"
#include "legacy/console/routing.h"
#include "legacy/console/text_format.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/about_dlg.h"
#include "legacy/console/win/konsol_app.h"
#include "legacy/qlp_protocol/param_write.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {
// Built on first use, so registration can come before any window exists. Until a sequence is set
// the default answers false, which the window takes as a failed connect and closes.
ConnectSequence& Sequence() {
  static ConnectSequence sequence = [](HWND) { return false; };
  return sequence;
}

std::map<uint16_t, DialogCommand>& DialogCommands() {
  static std::map<uint16_t, DialogCommand> commands;
  return commands;
}

std::u16string Text16(int id) {
  std::wstring w = fw::LoadResString(UINT(id));
  return std::u16string(w.begin(), w.end());
}
std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

std::string ToAnsi(const std::u16string& text) {
  std::wstring w = Wide(text);
  if (w.empty()) return std::string();
  // The first call measures and the second fills. The length is passed explicitly, so no
  // terminating zero is counted, and characters outside the ANSI code page become the system's
  // default character.
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// While no sender is bound the answer is the not-open error; the callers here do not look at the
// result.
int32_t Send(int32_t command, void* argument) {
  const ProtocolExports& e = BoundExports();
  return e.sendCommand ? e.sendCommand(command, argument) : qlp::LERR_NOT_OPEN;
}

constexpr int kRows = 9;
// Rows run from 0 to 8, and the last one shows the link status.
constexpr int kStatusRow = 8;
}  // namespace

void SetConnectSequence(ConnectSequence sequence) {
  // An empty sequence is replaced by one that fails, so the stored one can be called without a
  // check.
  Sequence() = sequence ? std::move(sequence) : ConnectSequence([](HWND) { return false; });
}

// A later runner for the same command replaces the earlier one.
void SetDialogCommand(uint16_t menuCommand, DialogCommand runner) { DialogCommands()[menuCommand] = std::move(runner); }

bool WriteWholeFile(const std::wstring& path, const std::string& bytes, FileWriter write) {
  // CREATE_ALWAYS empties an existing file at once, so after a failed write neither the old
  // content nor the new remains.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool whole = write ? write(file, bytes.data(), DWORD(bytes.size()), &written)
                     : WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  // A write can succeed and still be short: 60 bytes out of 100 count as a failure.
  whole = whole && written == bytes.size();
  // CloseHandle stands first so that it runs after a failed write too; with the operands swapped,
  // the short circuit would skip it and leave the file open.
  whole = CloseHandle(file) && whole;
  // A part of a report would pass for the whole one.
  if (!whole) DeleteFileW(path.c_str());
  return whole;
}

INT_PTR RunMainWindow() {
  Cvek_KonsolDlg dlg;
  return dlg.DoModal();
}

}  // namespace konsol

using namespace konsol;

Cvek_KonsolDlg::Cvek_KonsolDlg(CWnd* parent) : CDialog(IDD_MAIN, parent) {
  // The routing posts plain values: nothing to free.
  SetNotifyDataOwned(false);
}

Cvek_KonsolDlg::~Cvek_KonsolDlg() {
  if (m_brush) DeleteObject(m_brush);
  if (m_menu && !::IsWindow(m_hWnd)) DestroyMenu(m_menu);
}

BOOL Cvek_KonsolDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!fw::LoadResString(IDS_ABOUT_ENTRY).empty()) {
    HMENU system = GetSystemMenu(m_hWnd, FALSE);
    if (system) {
      AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(system, MF_STRING, ID_SYS_ABOUT, fw::LoadResString(IDS_ABOUT_ENTRY).c_str());
    }
  }
  m_icon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_KONSOL));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, LPARAM(m_icon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, LPARAM(m_icon));
  m_brush = CreateSolidBrush(RGB(255, 255, 255));
  ::SetWindowTextW(m_hWnd, WindowTitle().c_str());

  m_askForConfigFile = 1;
  m_identityAsked = false;
  int32_t kind;
  {
    UnitStateGuard state;
    state->mainWindow = m_hWnd;
    ClearForMainWindow(*state);
    kind = state->currentLinkKind;
  }

  Bind(m_units, IDC_MAIN_UNIT_LIST);
  m_units.SetExtendedStyle(m_units.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_units.InsertColumn(0, L"", LVCFMT_LEFT, 140);
  m_units.InsertColumn(1, L"", LVCFMT_LEFT, 240);
  // The labels are found by counting up from the first id, so row 8 uses IDS_LABEL_PRODUCT + 8 and
  // the nine ids must stay consecutive.
  for (int row = 0; row < kRows; ++row) m_units.InsertItem(row, fw::LoadResString(UINT(IDS_LABEL_PRODUCT + row)));

  // Position reports of this run go to a fresh session log.
  std::u16string log = SessionLogPath();
  if (BoundExports().posFileOperate)
    BoundExports().posFileOperate(kn::POSOP_SET_RECORD_FILE, const_cast<char16_t*>(log.c_str()), nullptr);

  m_menu = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAIN_MENU));
  if (m_menu) {
    SetMenu(m_hWnd, m_menu);
    // Takes the emulator entry out of the fourth submenu, as positions count from 0. Its runner
    // stays registered.
    DeleteMenu(GetSubMenu(m_menu, 3), ID_MAIN_EMULADOR_DE_GPS, MF_BYCOMMAND);
  }

  if (!Sequence()(m_hWnd)) {
    // Ending the dialog during its initialisation keeps it from being shown, and DoModal returns
    // IDCANCEL.
    EndWindow(IDCANCEL);
    return TRUE;
  }
  {
    // Read again because the connect sequence may have changed the link kind since the first read.
    UnitStateGuard state;
    kind = state->currentLinkKind;
  }
  // For these kinds the menu starts in its disabled state, until an identity or peer notice
  // enables it.
  if (kind == kLinkTcpServer || kind == kLinkUdpServer || kind == kLinkPhoneBridge) UpdateMenuState(false);
  return TRUE;
}

void Cvek_KonsolDlg::ApplyStates(const std::vector<MenuItemState>& states) {
  if (!m_menu) return;
  for (const MenuItemState& s : states)
    EnableMenuItem(m_menu, s.command, MF_BYCOMMAND | (s.enabled ? MF_ENABLED : MF_GRAYED));
  // Changes to entries of the bar itself show only after it is redrawn.
  DrawMenuBar(m_hWnd);
}

// Gathers the inputs under the lock and leaves the decision to MenuStates. The enable flag is one
// input beside link kind, SIM flag, model and modem version, so true need not enable every
// command.
void Cvek_KonsolDlg::UpdateMenuState(bool enable) {
  MenuInputs in;
  in.enable = enable;
  {
    UnitStateGuard state;
    in.linkKind = state->currentLinkKind;
    in.simFlag = state->unitInfoCopy[kInfoSimFlag];
    in.modelIndex = state->modelIndex;
    in.modemVersion = ModemVersionNumber(WideField(state->unitInfoCopy + kModemField.offset, kModemField.chars));
  }
  ApplyStates(MenuStates(in));
}

void Cvek_KonsolDlg::ApplyPreset(MenuPreset preset) { ApplyStates(PresetStates(preset)); }

// The record is parsed under the lock, while strings are loaded and rows set after its release.
void Cvek_KonsolDlg::ShowUnitIdentity() {
  UnitIdentity id;
  {
    UnitStateGuard state;
    id = ReadUnitIdentity(state->unitInfoCopy, sizeof state->unitInfoCopy);
  }
  std::vector<std::u16string> column = IdentityColumn(id, Text16);
  for (size_t row = 0; row < column.size(); ++row) m_units.SetItemText(int(row), 1, Wide(column[row]));
}

// Builds the text from the current link kind and the stored peer, so a new peer must be in m_peer
// before this is called.
void Cvek_KonsolDlg::RefreshStatusRow() {
  int32_t kind;
  {
    UnitStateGuard state;
    kind = state->currentLinkKind;
  }
  m_units.SetItemText(kStatusRow, 1, Wide(StatusRowText(kind, m_peer, Text16)));
  if (kind == kLinkOffline) ShowItem(IDC_MAIN_SAVE_REPORT, false);
}

// Empties the value column, status row included, but keeps the labels. The peer is forgotten too,
// so the next peer notice is compared with a blank record.
void Cvek_KonsolDlg::ClearUnitRows() {
  for (int row = 0; row < kRows; ++row) m_units.SetItemText(row, 1, L"");
  m_peer = qlp::LinkPeerRecord{};
}

void Cvek_KonsolDlg::CloseLink() {
  // Never under the unit-state lock: the close waits for a thread that may wait on it.
  if (BoundExports().close) BoundExports().close();
}

// The common way out for Cancel, a failed connect sequence and a successful firmware update.
// WM_CLOSE takes the same two steps itself, with half a second between them.
void Cvek_KonsolDlg::EndWindow(INT_PTR result) {
  CloseLink();
  EndDialog(result);
}

void Cvek_KonsolDlg::OnOK() {}  // Enter does not close the console

void Cvek_KonsolDlg::OnCancel() { EndWindow(IDCANCEL); }

// Decides under the lock and acts after it. The value 0xFF marks a refusal: the command needs
// anti-theft and the configuration image has it off. A parking value must therefore never be 0xFF,
// and a refused command leaves the parking request unchanged.
void Cvek_KonsolDlg::SendOneShot(const OneShotCommand& c) {
  uint8_t argument = 0;
  {
    UnitStateGuard state;
    if (c.needsAntiTheft && state->unitConfigImage.bytes[kAntiTheftEnableOffset] == 0) {
      argument = 0xFF;
    } else if (c.argument == OneShotCommand::ParkingByte) {
      state->parkingRequested = uint8_t(c.parking);
      argument = uint8_t(c.parking);
    }
  }
  if (argument == 0xFF) {
    fw::MessageBoxById(IDS_ANTI_THEFT_OFF, MB_OK | MB_ICONWARNING, m_hWnd);
    return;
  }
  switch (c.argument) {
    case OneShotCommand::None:
      Send(c.unitCommand, nullptr);
      break;
    case OneShotCommand::ByteFive: {
      uint8_t five = 5;
      Send(c.unitCommand, &five);
      break;
    }
    case OneShotCommand::ParkingByte:
      Send(c.unitCommand, &argument);
      break;
  }
}

// Tries the report button, the About entry, the one-shot table and the installed runners in this
// order, so a command found in both tables is sent to the unit and opens no dialog.
bool Cvek_KonsolDlg::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_MAIN_SAVE_REPORT && code == BN_CLICKED) {
    SaveReport();
    return true;
  }
  if (id == ID_MAIN_SOBRE) {
    CAboutDlg about(this);
    about.DoModal();
    return true;
  }
  if (const OneShotCommand* c = FindOneShotCommand(uint16_t(id))) {
    SendOneShot(*c);
    return true;
  }
  auto it = DialogCommands().find(uint16_t(id));
  if (it != DialogCommands().end()) {
    INT_PTR result = it->second(this);
    // The firmware update ends the program when it succeeded.
    if (id == ID_MAIN_TROCAR_FIRMWARE && result == IDOK) EndWindow(IDOK);
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

// Windows timers repeat until killed. Stopping this one first keeps it from firing again while a
// connect sequence or message box is open; a case that needs another round sets it anew.
void Cvek_KonsolDlg::OnTimer(UINT_PTR id) {
  ::KillTimer(m_hWnd, id);
  if (id == kReconnectTimer) {
    if (!Sequence()(m_hWnd)) EndWindow(IDCANCEL);
  } else if (id == kIdentityTimer) {
    Send(LCMD_READ_IDENTITY, nullptr);
  } else if (id == kHeartbeatTimer) {
    // A count above zero means a heartbeat notice came since the last check. Two notices make it
    // 2; it is cleared, a new request goes out, and if it is still 0 after 3000 ms the link is
    // closed.
    if (m_heartbeats != 0) {
      m_heartbeats = 0;
      Send(LCMD_HEARTBEAT, nullptr);
      ::SetTimer(m_hWnd, kHeartbeatTimer, 3000, nullptr);
    } else {
      CloseLink();
      fw::MessageBoxById(IDS_ADB_DISCONNECTED, MB_OK | MB_ICONERROR, m_hWnd);
      UpdateMenuState(false);
      ClearUnitRows();
      ShowItem(IDC_MAIN_SAVE_REPORT, false);
    }
  }
}

void Cvek_KonsolDlg::OnUserNotify(WPARAM code, LPARAM data) {
  int32_t kind;
  {
    UnitStateGuard state;
    kind = state->currentLinkKind;
  }
  switch (code) {
    case kNotifyIdentityRead: {
      ShowUnitIdentity();
      UpdateMenuState(true);
      if (kind == kLinkPhoneBridge) {
        // Starting at 1 lets the first check pass, and that check sends the first heartbeat
        // request. A silent phone is thus noticed at the second check, about six seconds after
        // this point.
        m_heartbeats = 1;
        ::SetTimer(m_hWnd, kHeartbeatTimer, 3000, nullptr);
        RefreshStatusRow();
      }
      uint8_t sim;
      {
        UnitStateGuard state;
        sim = state->unitInfoCopy[kInfoSimFlag];
      }
      // Must follow UpdateMenuState, which could otherwise enable the PIN entry again.
      if (sim == 0 && m_menu) EnableMenuItem(m_menu, ID_MAIN_SIM_PIN, MF_BYCOMMAND | MF_GRAYED);
      break;
    }
    case kNotifySendFailed:
      fw::MessageBoxById(IDS_UNEXPECTED_ERROR, MB_OK | MB_ICONERROR, m_hWnd);
      break;
    case kNotifyLinkPeer: {
      // Kept because the decision below compares the old peer with the new one.
      qlp::LinkPeerRecord previous = m_peer;
      {
        UnitStateGuard state;
        m_peer = state->linkPeerCopy;
      }
      PeerNoticeResult r = OnPeerNotice(kind, previous, m_peer, m_identityAsked);
      m_identityAsked = r.identityAsked;
      switch (r.action) {
        case PeerAction::UpdateMenuEnabled:
          UpdateMenuState(true);
          break;
        case PeerAction::UpdateMenuGreyed:
          UpdateMenuState(false);
          break;
        case PeerAction::SendIdentityRequest:
          Send(LCMD_READ_IDENTITY, nullptr);
          break;
        case PeerAction::StartIdentityTimer:
          ::SetTimer(m_hWnd, kIdentityTimer, 3000, nullptr);
          break;
        case PeerAction::PacedPreset:
          ApplyPreset(MenuPreset::PacedSerial);
          break;
        case PeerAction::OfflinePreset:
          ApplyPreset(MenuPreset::Offline);
          break;
        case PeerAction::None:
          break;
      }
      RefreshStatusRow();
      break;
    }
    case kNotifyUnitPacket:
      RefreshStatusRow();
      break;
    case kNotifyMessage: {
      UINT id = UINT(data);
      fw::MessageBoxById(id, MB_OK | MB_ICONINFORMATION, m_hWnd);
      if (id == IDS_UNIT_RESET || id == IDS_UNIT_POWERED_OFF) {
        // Only UART and USB links are closed here. After a reset the connect sequence runs again
        // five seconds later; after a power-off no reconnect is scheduled.
        if (kind == kLinkUart || kind == kLinkUsb) {
          CloseLink();
          if (id == IDS_UNIT_RESET) ::SetTimer(m_hWnd, kReconnectTimer, 5000, nullptr);
        }
        UpdateMenuState(false);
        ClearUnitRows();
        m_identityAsked = false;
        RefreshStatusRow();
      }
      break;
    }
    case kNotifyConfigWritten: {
      {
        UnitStateGuard state;
        ConfirmConfigWrite(*state);
        // Only the value 1 keeps the reference text in the image; otherwise it is zeroed. The flag
        // is cleared after the test, so it counts for one write.
        if (state->referenceTextChanged != 1)
          std::memset(state->unitConfigImage.bytes + kReferenceTextOffset, 0, kReferenceTextSize);
        state->referenceTextChanged = 0;
      }
      fw::MessageBoxById(IDS_CONFIG_SAVED, MB_OK | MB_ICONINFORMATION, m_hWnd);
      break;
    }
    case kNotifyDefaultsApplied:
      fw::MessageBoxById(IDS_DEFAULTS_SET, MB_OK | MB_ICONINFORMATION, m_hWnd);
      break;
    case kNotifyTimeout:
      fw::MessageBoxById(IDS_CONFIG_FAILED, MB_OK | MB_ICONERROR, m_hWnd);
      break;
    case kNotifyUnused1152:  // a remote unit connected
      ApplyPreset(MenuPreset::RemoteUnit);
      ShowUnitIdentity();
      RefreshStatusRow();
      break;
    case kNotifyIccidRead: {
      std::u16string iccid;
      {
        UnitStateGuard state;
        iccid = WideField(reinterpret_cast<const uint8_t*>(state->iccidText), kIccidChars);
      }
      fw::MessageBoxText(Wide(FormatText(Text16(IDS_ICCID), {Arg(iccid)})), MB_OK | MB_ICONINFORMATION, m_hWnd);
      break;
    }
    case kNotifyHeartbeat:
      ++m_heartbeats;
      break;
    default:
      break;
  }
}

// True means the message is handled and result holds the answer; false leaves it to further
// handling.
bool Cvek_KonsolDlg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (msg) {
    case WM_PAINT:
      Paint();
      *result = 0;
      return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
      *result = LRESULT(m_brush);
      // Without a brush the message counts as unhandled, so controls keep their default colours.
      return m_brush != nullptr;
    case WM_QUERYDRAGICON:
      *result = LRESULT(m_icon);
      return true;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of this parameter itself, so they are masked off before the
      // comparison.
      if ((wp & 0xFFF0) == ID_SYS_ABOUT) {
        CAboutDlg about(this);
        about.DoModal();
        *result = 0;
        return true;
      }
      return false;
    case WM_CLOSE:
      CloseLink();
      Sleep(500);
      EndDialog(IDCANCEL);
      *result = 0;
      return true;
    default:
      (void)lp;
      return false;
  }
}

void Cvek_KonsolDlg::Paint() {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint run on every path, even when the picture cannot be loaded: they
  // validate the window, and without them WM_PAINT would keep coming.
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  if (IsIconic(m_hWnd)) {
    int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    // Centres the icon: a client 100 wide and an icon 32 wide give (100 - 32 + 1) / 2 = 34.
    DrawIcon(dc, (client.right - cx + 1) / 2, (client.bottom - cy + 1) / 2, m_icon);
  } else {
    // The picture is the program's own, not the resource library's.
    HBITMAP picture = HBITMAP(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_KONSOL_BACKGROUND),
                                         IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    if (picture) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, picture);
      BITMAP bm{};
      GetObjectW(picture, sizeof bm, &bm);
      StretchBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
      // The picture must leave the context before it is deleted, since a selected bitmap cannot
      // be.
      SelectObject(mem, old);
      DeleteDC(mem);
      DeleteObject(picture);
    }
  }
  EndPaint(m_hWnd, &ps);
}

// Identity and reference text are read under one lock, so both belong to the same state; the file
// is written after its release.
bool Cvek_KonsolDlg::WriteReport(const std::wstring& path) {
  UnitIdentity id;
  std::u16string reference;
  {
    UnitStateGuard state;
    id = ReadUnitIdentity(state->unitInfoCopy, sizeof state->unitInfoCopy);
    reference = ReferenceText(state->unitConfigImage.bytes, sizeof state->unitConfigImage.bytes);
  }
  return WriteWholeFile(path, ReportText(id, reference, Text16, ToAnsi));
}

void Cvek_KonsolDlg::SaveReport() {
  std::u16string moduleId;
  {
    UnitStateGuard state;
    // Copied out so that the lock is free while the file prompt waits for the user.
    moduleId = WideField(state->unitInfoCopy + kModuleIdField.offset, kModuleIdField.chars);
  }
  SYSTEMTIME t;
  GetLocalTime(&t);
  fw::FileRequest request;
  request.owner = m_hWnd;
  request.kind = fw::FileKind::Save;
  request.filter = L"TXT FILES (*.txt)|*.txt||";
  request.defaultExtension = L"txt";
  request.initialName = Wide(ReportFileName(moduleId, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond));
  std::wstring path;
  if (!fw::PromptFile(request, &path)) return;
  WriteReport(path);
}
