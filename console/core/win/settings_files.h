#pragma once
// func.ini and ksq.ini in the program folder, through the private-profile functions.
#include <windows.h>

#include <string>

#include "console/core/settings.h"

namespace kn {

class IniProfile : public Profile {
 public:
  explicit IniProfile(std::wstring path) : path_(std::move(path)) {}
  int32_t ReadInt(const char* section, const char* key, int32_t defaultValue) override;
  void WriteInt(const char* section, const char* key, int32_t value) override;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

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
