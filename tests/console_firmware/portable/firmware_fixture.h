#pragma once
// Package folders for the firmware tests: image files with the headers the checks read,
// and a unit identity matching them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/protocol/records.h"
#include "support/paths.h"

namespace kn_fw_test {

inline std::string Folder(const std::string& name) {
  std::string dir = kn_test::ScratchDir("console_firmware/" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
#ifdef _WIN32
  return dir + "\\";
#else
  return dir + "/";
#endif
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Bytes 0, 1, 2, ... (mod 251) so that any misplaced chunk shows.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i + seed) % 251);
  return v;
}

// The identity the header checks compare against.
struct Unit {
  uint8_t info[276] = {};
  Unit() {
    std::memcpy(info + offsetof(kn::DeviceInfo, text3), "HW-REV-B.0001", 13);
    std::memcpy(info + offsetof(kn::DeviceInfo, text2), "MDM-77", 6);
    info[offsetof(kn::DeviceInfo, value4)] = 0x83;
    info[offsetof(kn::DeviceInfo, value5)] = 0x91;
  }
};

// An application image of the header project: identity, value4 and version.
inline std::vector<uint8_t> HeaderApp(const Unit& u, uint8_t major, uint8_t minor, size_t size = 4000) {
  std::vector<uint8_t> v = Pattern(size, 3);
  std::memcpy(v.data() + 16, u.info + offsetof(kn::DeviceInfo, text3), 32);
  v[112] = u.info[offsetof(kn::DeviceInfo, value4)];
  v[48] = major;
  v[49] = minor;
  return v;
}
// A modem image with its record at 512.
inline std::vector<uint8_t> HeaderModem(const Unit& u, uint8_t major, uint8_t minor, size_t size = 3000) {
  std::vector<uint8_t> v = Pattern(size, 7);
  uint8_t* r = v.data() + 512;
  r[0] = major;
  r[1] = minor;
  std::memset(r + 2, 0, 10);
  r[9] = u.info[offsetof(kn::DeviceInfo, value5)];
  std::memcpy(r + 32, u.info + offsetof(kn::DeviceInfo, text2), 16);
  std::memset(r + 48, 0, 4);
  return v;
}
// An application image of other projects, with or without its version marker.
inline std::vector<uint8_t> PlainApp(bool marker, uint8_t major, uint8_t minor, size_t size = 2500) {
  std::vector<uint8_t> v = Pattern(size, 1);
  if (size >= 18) {
    std::memcpy(v.data() + 8, marker ? "APP_REG" : "app_reg", 7);
    v[16] = major;
    v[17] = minor;
  }
  return v;
}

}  // namespace kn_fw_test
