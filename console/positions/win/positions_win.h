#pragma once
// Windows side of the position viewers: what they need from the main window, text
// conversions, and the part both viewers share (session reference, record shown, menu,
// exports, log saving, live records).
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "console/positions/viewer_rules.h"
#include "console/sessions/sessions.h"
#include "framework/dialog.h"

namespace kn {

// Filled by the main window: device operations run in the progress dialog, and the
// accessory-port data dialog.
struct PositionViewerServices {
  std::function<bool(int op)> runDeviceOperation;
  std::function<void()> runRs232Data;
};
void SetPositionViewerServices(const PositionViewerServices& services);
// At program start: the viewers and the stored-range dialog in the main window's feature
// table, the progress dialog and the accessory-port data dialog as their services.
void InstallPositionViewers();

// Entry points of the main window's feature table, on CurrentSession.
void RunPositionList();
void RunPositionView();
// The stored-position range dialog; true when a download was set up.
bool RunLoadOldPos();

std::u16string LangString(uint32_t id);
std::string ToAnsi(const std::u16string& text);
std::u16string FromAnsi(const uint8_t* bytes, size_t n);
inline std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
int MessageById(UINT stringId, UINT type, HWND owner);

// Entry `index` of a session's positions, or null.
PositionEntry* PositionEntryAt(DeviceSession* session, int32_t index);
int32_t PositionCount(DeviceSession* session);

// Log file prompts of both viewers.
bool PromptLogFile(HWND owner, bool save, std::wstring* path);

class CPositionViewer : public CDialog {
 public:
  explicit CPositionViewer(UINT templateId);
  ~CPositionViewer() override;

  DeviceSession* Session() const { return m_session.get(); }
  const PositionEntry* Shown() const { return m_shown; }

 protected:
  // Takes a counted reference to CurrentSession; false without one.
  bool TakeSession();
  void KeepTitle();
  void UpdateTitle();
  void ApplyMenu(const std::vector<MenuItemState>& states);
  void EnableCommand(UINT command, bool enable);
  bool CommandEnabled(UINT command) const;
  ViewerState StateNow() const;
  FieldTextSource Fields() const;

  // The commands both viewers handle alike; true when it was one of them.
  bool OnSharedCommand(UINT id);
  // Codes 4 and 5.
  void OnUserNotify(WPARAM code, LPARAM data) override;
  bool PreTranslateMessage(MSG* msg) override;

  virtual std::vector<MenuItemState> Menu() const = 0;
  virtual void Refill() = 0;
  virtual void ClearViews() = 0;
  virtual void AddLive(PositionEntry* entry) = 0;  // inserted at the top
  virtual void FocusLatest(PositionEntry* entry) = 0;
  virtual void OnOpenLog() = 0;
  void UpdateMenu() { ApplyMenu(Menu()); }
  // The record shown is forgotten and 32831 disabled.
  void ForgetShown();

  SessionRef m_session;
  std::u16string m_keptTitle;
  PositionEntry* m_shown = nullptr;
  int32_t m_listed = 0;  // records 0 .. m_listed-1 are in the list
};

}  // namespace kn
