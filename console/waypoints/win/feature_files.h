#pragma once
// What the waypoint, accessory and field-test dialogs share on Windows: the device
// operation runner they call (replaceable in tests), paths in the ANSI code page, and
// their entries in the main window's feature table.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace kn {

struct UnitListServices {
  std::function<bool(int op)> runDeviceOperation;
};
void SetUnitListServices(const UnitListServices& services);
bool RunUnitListOperation(int op);

// The path in the ANSI code page, or none when it has no exact form there that fits 260
// bytes: such a name cannot be opened, and is never cut to another one.
std::optional<std::string> AnsiPath(const std::wstring& path);

// File dialogs through the prompter; false when cancelled.
bool PromptPath(HWND owner, bool save, const wchar_t* filter, const wchar_t* extension, std::wstring* path);

inline std::wstring WideOf(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string Utf16Of(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// The editors' runners in the feature table (the field test's only with its plug-in).
void InstallWaypointEditor();
void InstallAccessoryEditor();
void InstallGpsFieldTest();
void RunWaypointEditor();
void RunAccessoryEditor();
void RunGpsFieldTest();

}  // namespace kn
