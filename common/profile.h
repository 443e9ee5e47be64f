#pragma once
// One INI file of settings, read and written by key (private-profile functions on Windows).
#include <cstdint>

namespace kn {

class Profile {
 public:
  virtual ~Profile() = default;
  virtual int32_t ReadInt(const char* section, const char* key, int32_t defaultValue) = 0;
  // Written as "%d" text.
  virtual void WriteInt(const char* section, const char* key, int32_t value) = 0;
};

}  // namespace kn
