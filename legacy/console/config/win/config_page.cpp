/*
 * Opens the configuration editor and the event selection on a working image kept in the unit
 * state. Online, the editor's entry first refreshes that image from the unit's own; offline, both
 * entries go through a one-time file prompt that fills the image and records the path for later
 * saves. The defaults reset bypasses the image and just sends a command. Unit state is read and
 * written in short guarded blocks, released before a dialog opens.
 */
#include "legacy/console/config/win/config_page.h"

#include "framework/prompter.h"
#include "legacy/console/config/config_file.h"
#include "legacy/console/config/modem_version.h"
#include "legacy/console/config/page_write.h"
#include "legacy/console/config/win/config_editor_dlg.h"
#include "legacy/console/config/win/select_events_dlg.h"
#include "legacy/console/main_rules.h"
#include "legacy/console/unit_state.h"

namespace konsol {

std::u16string& ConfigFilePath() {
  static std::u16string path;
  return path;
}

bool IsOnline() {
  UnitStateGuard s;
  return s->currentLinkKind != kLinkOffline;
}

// Link kind, model and modem version are read under a single guard, so they describe the same
// moment.
ConfigContext CurrentConfigContext() {
  UnitStateGuard s;
  ConfigContext ctx;
  ctx.online = s->currentLinkKind != kLinkOffline;
  ctx.modelIndex = s->modelIndex;
  ctx.modemVersion = ModemVersionNumber(WideField(s->unitInfoCopy + kModemField.offset, kModemField.chars));
  return ctx;
}

bool AskOfflineConfigFile(HWND owner, uint8_t& askForConfigFile) {
  if (askForConfigFile != 1) return true;
  fw::FileRequest request;
  request.owner = owner;
  request.kind = fw::FileKind::Open;
  request.filter = kConfigFileFilter;
  std::wstring chosen;
  if (!fw::PromptFile(request, &chosen)) return false;
  const std::u16string path(chosen.begin(), chosen.end());
  // The file is read into a copy, so a refused file leaves the shared image, the saved path and
  // the flag as they were, and the next call asks again.
  qlp::ConfigImage image;
  {
    UnitStateGuard s;
    image = s->workingConfigImage;
  }
  // A path too long to keep is refused like a file that cannot be read.
  if (!ReadConfigImage(path, false, &image)) {
    fw::MessageBoxById(IDS_BAD_CONFIG_FILE, MB_OK | MB_ICONWARNING, owner);
    return false;
  }
  ConfigFilePath() = path;
  {
    UnitStateGuard s;
    s->workingConfigImage = image;
  }
  askForConfigFile = 0;
  return true;
}

INT_PTR OpenConfigurationPage(int tab, CWnd* owner, uint8_t& askForConfigFile) {
  const HWND window = owner ? owner->GetSafeHwnd() : nullptr;
  if (IsOnline()) {
    UnitStateGuard s;
    s->workingConfigImage = s->unitConfigImage;
  } else if (!AskOfflineConfigFile(window, askForConfigFile)) {
    return IDCANCEL;
  }
  CConfigurationEditor editor(tab, owner);
  return editor.DoModal();
}

INT_PTR SelectEventsPage(CWnd* owner, uint8_t& askForConfigFile) {
  // Unlike the editor, no refresh happens here when online; CSelectEvents copies the unit's image
  // itself.
  if (!IsOnline() && !AskOfflineConfigFile(owner ? owner->GetSafeHwnd() : nullptr, askForConfigFile)) return IDCANCEL;
  CSelectEvents dialog(owner);
  return dialog.DoModal();
}

void RunDefaultsReset(HWND owner) {
  if (IsCommandRefused(ResetToDefaults())) fw::MessageBoxById(IDS_CONFIG_FAILED, MB_OK | MB_ICONERROR, owner);
}

bool SaveConfigFile(HWND owner, const std::u16string& path, const qlp::ConfigImage& image) {
  if (WriteConfigImage(path, image)) return true;
  fw::MessageBoxById(IDS_UNEXPECTED_ERROR, MB_OK | MB_ICONERROR, owner);
  return false;
}

}  // namespace konsol
