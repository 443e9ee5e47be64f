/*
 * Runs two modal dialogs that let the user choose a firmware package or a CAN file, check it and
 * send it to the unit. OnOK queues the first command through the upload's step machine and hands
 * the resulting step to Apply. From then on the unit's answers drive the transfer: OnUserNotify
 * takes an accepted command, asks the machine for its next step and passes that to Apply, which
 * shows progress, finishes or resets. The machine's phase is the shared guard: while it is not 0,
 * choosing, starting and cancelling are ignored.
 */
#include "console/firmware/win/firmware_dlgs.h"

#include <cwchar>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/text_win.h"
#include "console/core/window_registry.h"
#include "console/lang/ids_firmware.h"
#include "console/lang/ids_shared.h"
#include "console/sessions/protocol_events.h"
#include "console/sessions/sessions.h"
#include "framework/prompter.h"
#include "framework/strings.h"
#include "plugins/protocol/commands.h"
#include "plugins/protocol/records.h"

using kn::g_console;

namespace {
constexpr int kFixedFont = 120;

// The whole path in the ANSI code page; empty when it does not convert exactly, so that a
// lossy or over-long name never opens another file.
std::string AnsiPath(const std::wstring& path) {
  // Answered here because WideCharToMultiByte treats a length of 0 as an error.
  if (path.empty()) return {};
  BOOL lossy = FALSE;
  // The first call only measures and reports lossy characters. The explicit length keeps a
  // terminating zero out of the count, so the string gets exactly the converted bytes.
  const int need =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), int(path.size()), nullptr, 0, nullptr, &lossy);
  if (need <= 0 || lossy) return {};
  std::string out(size_t(need), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), int(path.size()), out.data(), need, nullptr, &lossy);
  return lossy ? std::string() : out;
}

// Reads one value of the section; a missing key gives an empty string. The capacity includes the
// terminating zero, so a capacity of 30 returns at most 29 characters and cuts a longer value.
std::wstring Profile(const std::wstring& ini, const wchar_t* key, DWORD capacity) {
  std::wstring buf(capacity, L'\0');
  const DWORD n = GetPrivateProfileStringW(L"FIRMWARE", key, L"", buf.data(), capacity, ini.c_str());
  buf.resize(n);
  return buf;
}

// Link id of a notification's data, or -1.
int32_t LinkOf(LPARAM data) { return data ? int32_t(kn::Get32(reinterpret_cast<const uint8_t*>(data))) : -1; }

// The three outcomes of a queued command. OnUserNotify drops other codes, apart from the loss of
// the link, which it handles first.
bool IsAnswer(WPARAM code) {
  return code == kn::NotifyAccepted || code == kn::NotifyRefused || code == kn::NotifyTimedOut;
}

// Queues on the session of a link, looked up again for every command.
kn::QueueFn QueueOn(const int32_t* link) {
  // Captures the pointer, not the id: the constructors build the upload while m_link is still -1
  // and set it afterwards. The pointer stays valid because m_link belongs to the base class, which
  // outlives the derived dialog's m_upload.
  return [link](int32_t command, const void* argument, bool* gone) {
    kn::SessionRef s = kn::AcquireSession(*link);
    // Setting gone separates a session that has left from a command that merely could not be
    // queued.
    if (!s) {
      *gone = true;
      return false;
    }
    // CAN data has its own call, which takes the bytes, length and offset separately instead of
    // the request record.
    if (command == CmdCanFileData) {
      const auto* r = static_cast<const CanFileDataRequest*>(argument);
      return kn::CanFileDataCommand(s.get(), r->data, r->length, r->offset);
    }
    return kn::QueueCommand(s.get(), command, argument);
  };
}

// Tells the main window which unit finished, as a 4-byte link id, the same form LinkOf reads.
void PostUploadDone(int32_t link) {
  uint8_t data[4];
  kn::Put32(data, uint32_t(link));
  kn::NotifyWindow(kn::DlgMain, kn::NotifyUploadDone, data, 4);
}
}  // namespace

// ---- CFirmwareUpgrade ----

CFirmwareUpgrade::CFirmwareUpgrade() : CUploadDialog(IDD_FIRMWARE, IDS_FW_DONE), m_upload(QueueOn(&m_link), 1000) {
  // Without a current session m_link stays -1 and OnInitDialog closes the dialog. The record is
  // copied so that versions and model can be read later without holding the session.
  if (kn::DeviceSession* s = g_console.CurrentSession) {
    m_link = s->linkId;
    std::memcpy(m_info, s->deviceInfo, sizeof m_info);
  }
}

CFirmwareUpgrade::~CFirmwareUpgrade() {
  // Registration can fail, so only a successful one is undone.
  if (m_registered) kn::UnregisterWindow(this, IDD_FIRMWARE);
}

BOOL CFirmwareUpgrade::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, IDD_FIRMWARE) >= 0;
  BindSubclassed(m_appLine, IDC_FW_APP_LINE);
  BindSubclassed(m_modemLine, IDC_FW_MODEM_LINE);
  BindSubclassed(m_status, IDC_FW_STATUS);
  Bind(m_progress, IDC_FW_PROGRESS);
  m_appLine.SetFixedFont(kFixedFont);
  m_modemLine.SetFixedFont(kFixedFont);
  m_status.SetFixedFont(kFixedFont);
  if (m_link < 0) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  // Parsing starts at the second character, so a text "V1.57" gives 1.57; a text without a number
  // gives 0.
  m_currentApp = kn::ParseVersionText(reinterpret_cast<const char*>(m_info + offsetof(kn::DeviceInfo, text1)), 32);
  m_currentModem = kn::ParseVersionText(reinterpret_cast<const char*>(m_info + offsetof(kn::DeviceInfo, text0)), 32);
  EnableItem(IDOK, false);
  ShowFirmwareVersions();
  return TRUE;
}

void CFirmwareUpgrade::ShowFirmwareVersions() {
  wchar_t line[128];
  // A new version of 0 means that part has nothing to show. The limit is half a hundredth, the
  // display's last digit: 0 leaves the line with the current version alone, 1.57 adds "New V1.57".
  if (m_newApp > 0.005)
    std::swprintf(line, 128, L"Application: Current V%.2f    New V%.2f", m_currentApp, m_newApp);
  else
    std::swprintf(line, 128, L"Application: Current V%.2f", m_currentApp);
  m_appLine.SetWindowText(line);
  if (m_newModem > 0.005)
    std::swprintf(line, 128, L"      Modem: Current V%.2f    New V%.2f", m_currentModem, m_newModem);
  else
    std::swprintf(line, 128, L"      Modem: Current V%.2f", m_currentModem);
  m_modemLine.SetWindowText(line);
}

bool CFirmwareUpgrade::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_FW_CHOOSE && code == BN_CLICKED) {
    // During an upload the click is swallowed but still counts as handled, so the paths in use
    // cannot change under it.
    if (m_upload.phase() == 0) ChoosePackage();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CFirmwareUpgrade::ChoosePackage() {
  fw::FileRequest request;
  request.owner = m_hWnd;
  request.kind = fw::FileKind::Open;
  request.filter = L"INI Files (*.ini)|*.ini||";
  request.defaultExtension = L"ini";
  std::wstring path;
  if (!fw::PromptFile(request, &path)) return;
  SetDlgItemText(IDC_FW_PATH, path);
  m_packagePath = path;
  // The separator stays with the folder: "D:\fw\a.ini" gives "D:\fw\", ready for JoinPackagePath.
  // A path without a separator gives an empty folder.
  const size_t slash = path.find_last_of(L"\\/");
  m_folder = AnsiPath(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1));
  // A folder that does not convert leaves nothing that would open.
  if (m_folder.empty() && slash != std::wstring::npos) m_folder.assign(kn::kMaxAnsiPath, '?');
  const bool ok = VerifyFirmwarePackage();
  m_verified = ok;
  // Drops the versions of a package accepted earlier, so the lines show only the current ones
  // again. The paths may still be the old ones, but m_verified keeps OnOK from using them.
  if (!ok) m_newApp = m_newModem = 0;
  EnableItem(IDOK, ok);
  ShowFirmwareVersions();
}

bool CFirmwareUpgrade::VerifyFirmwarePackage() {
  wchar_t model[64];
  // The low byte of the record's first 32-bit value selects the model name.
  kn::FormatModelName(kn::Get32(m_info) & 0xFF, model, 64);
  const std::string modelName = kn::WideToAnsiString(model);
  kn::FirmwarePackage p;
  p.project = kn::WideToAnsiString(Profile(m_packagePath, L"Project", kn::kMaxProjectChars + 1).c_str());
  // A file name that does not convert exactly arrives at the checks as an empty string.
  p.app = AnsiPath(Profile(m_packagePath, L"App", 1024));
  p.modem = AnsiPath(Profile(m_packagePath, L"Modem", 1024));
  p.appVer = int32_t(GetPrivateProfileIntW(L"FIRMWARE", L"AppVer", 0, m_packagePath.c_str()));
  p.modemVer = int32_t(GetPrivateProfileIntW(L"FIRMWARE", L"ModemVer", 0, m_packagePath.c_str()));
  HWND owner = m_hWnd;
  kn::PackageResult r = kn::VerifyFirmwarePackage(m_info, modelName, p, m_folder, m_currentApp, [owner](uint32_t id) {
    return fw::MessageBoxById(id, MB_YESNO | MB_ICONQUESTION, owner) == IDYES;
  });
  if (!r.ok) {
    if (r.message == IDS_FW_OTHER_MODEL) {
      std::wstring text = fw::LoadResString(IDS_FW_OTHER_MODEL);
      // The name is put in by replacing the first "%s" rather than by formatting, so a translated
      // text without the marker is shown unchanged.
      const size_t at = text.find(L"%s");
      if (at != std::wstring::npos) text.replace(at, 2, model);
      fw::MessageBoxText(text, MB_ICONERROR, m_hWnd);
    } else if (r.message) {
      fw::MessageBoxById(r.message, MB_ICONERROR, m_hWnd);
    }
    return false;
  }
  // Paths and new versions are stored only after every check has passed; OnOK works from these
  // members and does not read the INI file again.
  m_appPath = kn::JoinPackagePath(m_folder, p.app);
  m_modemPath = kn::JoinPackagePath(m_folder, p.modem);
  m_newApp = r.newApp;
  m_newModem = r.newModem;
  return true;
}

void CFirmwareUpgrade::OnOK() {
  if (m_upload.phase() != 0 || !m_verified) return;
  HWND owner = m_hWnd;
  const kn::StartPlan plan = kn::PlanFirmwareStart(
      m_currentApp, m_currentModem, m_newApp, m_newModem,
      [owner](uint32_t id) { return fw::MessageBoxById(id, MB_YESNO | MB_ICONQUESTION, owner) == IDYES; });
  if (!plan.start) return;
  // The session is held just long enough to see whether the link encrypts, then released before
  // the upload looks it up itself. If it has already left, the limit for a plain link is taken and
  // the first command finds the loss.
  kn::SessionRef s = kn::AcquireSession(m_link);
  const bool encrypted = s && s->protocolContext && s->protocolContext->key[0] != 0;
  s = kn::SessionRef();
  m_upload.SetChunkLimit(kn::FirmwareChunkLimit(encrypted));
  m_upload.modemPath = m_modemPath;
  // Must come before Apply: a start that fails at once goes through ResetUpload, which enables
  // both buttons again.
  EnableItem(IDOK, false);
  EnableItem(IDC_FW_CHOOSE, false);
  m_progress.SetPos(0);
  // Kind 0 is the application, 1 the modem. With both parts and the application first, the modem
  // image follows from modemPath set above.
  Apply(m_upload.Start(plan.appFirst ? 0 : 1, plan.appFirst ? m_appPath : m_modemPath, plan.bothParts));
}

void CFirmwareUpgrade::ShowRunning() {
  m_status.SetWindowText(m_upload.status() ? fw::LoadResString(m_upload.status()) : std::wstring());
  // The range goes first because a progress bar limits a position to its current range, and the
  // size changes when the modem image replaces the application's.
  m_progress.SetRange(0, m_upload.size());
  m_progress.SetPos(m_upload.offset());
}

// ---- CFileUpload ----

CFileUpload::CFileUpload() : CUploadDialog(IDD_CAN_FILE, IDS_CAN_DONE), m_upload(QueueOn(&m_link)) {
  if (kn::DeviceSession* s = g_console.CurrentSession) m_link = s->linkId;
}

CFileUpload::~CFileUpload() {
  if (m_registered) kn::UnregisterWindow(this, IDD_CAN_FILE);
}

BOOL CFileUpload::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, IDD_CAN_FILE) >= 0;
  BindSubclassed(m_note, IDC_FW_APP_LINE);
  BindSubclassed(m_status, IDC_FW_STATUS);
  Bind(m_progress, IDC_FW_PROGRESS);
  m_note.SetFixedFont(kFixedFont);
  m_status.SetFixedFont(kFixedFont);
  if (m_link < 0) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  EnableItem(IDOK, false);
  return TRUE;
}

bool CFileUpload::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_FW_CHOOSE && code == BN_CLICKED) {
    if (m_upload.phase() == 0) ChooseFile();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CFileUpload::ChooseFile() {
  fw::FileRequest request;
  request.owner = m_hWnd;
  request.kind = fw::FileKind::Open;
  request.filter = L"CAN Library Files (*.can)|*.can|All Files (*.*)|*.*|";
  request.defaultExtension = L"can";
  std::wstring path;
  if (!fw::PromptFile(request, &path)) return;
  SetDlgItemText(IDC_FW_PATH, path);
  m_path = path;
  m_ansiPath = AnsiPath(path);
  // The limit includes the terminating zero, so 259 bytes is the longest path kept. A cleared path
  // also makes OnOK return early.
  if (m_ansiPath.size() >= kn::kMaxAnsiPath) m_ansiPath.clear();
  m_extension = kn::UpperExtension(m_ansiPath);
  const uint32_t message = kn::CheckCanFile(m_ansiPath);
  if (message) fw::MessageBoxById(message, MB_ICONERROR, m_hWnd);
  EnableItem(IDOK, message == 0);
}

void CFileUpload::OnOK() {
  if (m_upload.phase() != 0 || m_ansiPath.empty()) return;
  const kn::UploadStep step = m_upload.Start(m_ansiPath, m_extension);
  EnableItem(IDOK, false);
  EnableItem(IDC_FW_CHOOSE, false);
  m_progress.SetPos(0);
  if (m_upload.phase() == 1) {
    m_status.SetWindowText(L"CAN");
    // One file means one size, so the range is set once here and ShowRunning only moves the
    // position.
    m_progress.SetRange(0, m_upload.size());
  }
  Apply(step);
}

void CFileUpload::ShowRunning() {
  // Phase 2 means the data is through and the end command is awaiting its answer, so the caption
  // is cleared.
  if (m_upload.phase() == 2) m_status.SetWindowText(L"");
  m_progress.SetPos(m_upload.offset());
}

// ---- what both share ----

void CUploadDialog::Apply(const kn::UploadStep& step) {
  switch (step.kind) {
    case kn::UploadStep::Running:
      ShowRunning();
      return;
    case kn::UploadStep::Finished:
      FinishUpload();
      return;
    case kn::UploadStep::LinkLost:
      fw::MessageBoxById(IDS_LINK_GONE, MB_ICONERROR, m_hWnd);
      // The reset has to precede OnCancel, which refuses to close while the phase is not 0.
      ResetUpload();
      OnCancel();
      return;
    case kn::UploadStep::Failed:
      if (step.message) fw::MessageBoxById(step.message, MB_ICONERROR, m_hWnd);
      // The dialog stays open after a failure, back at idle, so the user can try again or choose
      // another file.
      ResetUpload();
      return;
  }
}

void CUploadDialog::FinishUpload() {
  // Set before the message box, whose own message loop can still deliver notifications: a link
  // that goes away now is then ignored instead of being reported as an error.
  m_done = true;
  PostUploadDone(m_link);
  Sleep(500);
  fw::MessageBoxById(m_doneMessage, MB_ICONINFORMATION, m_hWnd);
  ResetUpload();
  EndDialog(IDOK);
}

void CUploadDialog::ResetUpload() {
  ResetUploadState();
  EnableItem(IDOK, true);
  EnableItem(IDC_FW_CHOOSE, true);
  m_progress.SetPos(0);
  m_status.SetWindowText(L"");
}

void CUploadDialog::OnCancel() {
  // A running upload cannot be cancelled; the dialog closes only from phase 0.
  if (UploadPhase() != 0) return;
  ResetUpload();
  EndDialog(m_done ? IDOK : IDCANCEL);
}

void CUploadDialog::OnUserNotify(WPARAM code, LPARAM data) {
  // A notification can still arrive between EndDialog and the window's destruction.
  if (HasEnded()) return;
  if (code == kn::NotifyLinkGone) {
    if (m_done) return;
    fw::MessageBoxById(IDS_LINK_GONE, MB_ICONERROR, m_hWnd);
    // Only the upload state is cleared here, to get past the phase check in OnCancel, which resets
    // the controls itself.
    ResetUploadState();
    OnCancel();
    return;
  }
  // Answers for another unit, or while nothing is being sent, belong to other commands. Data
  // without a link id reads as -1, which cannot match because the dialog does not stay open with a
  // negative m_link.
  if (!IsAnswer(code) || LinkOf(data) != m_link || UploadPhase() == 0) return;
  if (code == kn::NotifyAccepted) {
    Apply(UploadAccepted());
    return;
  }
  // A refusal or timeout ends the whole upload; nothing is resent, and the next attempt starts
  // from the beginning.
  fw::MessageBoxById(code == kn::NotifyRefused ? IDS_REFUSED : IDS_TIMED_OUT, MB_ICONERROR, m_hWnd);
  ResetUpload();
}

namespace kn {
bool RunFirmwareUpgrade() {
  CFirmwareUpgrade dlg;
  // IDOK comes from FinishUpload, or from OnCancel once m_done is set; OnOK itself never closes
  // the dialog directly.
  return dlg.DoModal() == IDOK;
}
bool RunCanFileUpload() {
  CFileUpload dlg;
  return dlg.DoModal() == IDOK;
}
}  // namespace kn
