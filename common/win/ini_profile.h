#pragma once
// A Profile over an INI file by full path, through the private-profile functions.
#include <windows.h>

#include <string>

#include "common/profile.h"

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

}  // namespace kn
