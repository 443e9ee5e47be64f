#pragma once
// func.ini and ksq.ini in the program folder, through the private-profile functions.
#include <windows.h>

#include <string>

#include "common/win/ini_profile.h"
#include "console/core/settings.h"

namespace kn {

// "%s%s.ini" with the program folder and the base name.
std::wstring SettingsPath(const wchar_t* baseName);

// On g_console with the program folder's files.
void ReadSettings();
void CheckOptionalFiles();
void WriteLinkSettings();
void WriteLanguageSetting();
void WritePosFullScreen();
void WritePosFocusLatest();
void WriteListItems();

}  // namespace kn
