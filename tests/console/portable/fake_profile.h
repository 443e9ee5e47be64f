/*
 * Serves settings from a map that Set fills and that the kn::Profile calls read and change. Only
 * WriteInt adds to the write log, so seeding a value leaves no trace there.
 */
#pragma once
// An INI file in memory, recording the order of writes.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/core/settings.h"

namespace kn_test {

class FakeProfile : public kn::Profile {
 public:
  std::map<std::pair<std::string, std::string>, std::string> values;
  std::vector<std::string> writes;  // "SECTION/Key=value"

  void Set(const std::string& section, const std::string& key, const std::string& v) { values[{section, key}] = v; }
  int32_t ReadInt(const char* section, const char* key, int32_t def) override {
    auto it = values.find({section, key});
    // std::stol throws on text that does not begin with a number.
    return it == values.end() ? def : int32_t(std::stol(it->second));
  }
  void WriteInt(const char* section, const char* key, int32_t value) override {
    values[{section, key}] = std::to_string(value);
    writes.push_back(std::string(section) + "/" + key + "=" + std::to_string(value));
  }
};

}  // namespace kn_test
