/*
 * Holds the installer's decisions as plain functions of their arguments: how log and box texts are
 * built, which system versions count, and which file names may be deleted. The name checks build
 * on each other, with IsPackageDriver relying on IsPlainFileName and SameName.
 */
#include "installer/install/install_rules.h"

#include <cctype>
#include <cstdio>

namespace kn::install {

std::string LogLine(const std::string& stamp, const std::string& message) {
  return "[" + stamp + "] : " + message + "\n";
}

std::string SystemTextLine(const std::string& systemText, uint32_t code) {
  if (!systemText.empty()) return "        [SYS MESSAGE] : " + systemText + "\n";
  // The code is printed as a signed number, so 0x80070002 appears as -2147024894, while
  // SystemBoxText shows the same code in hex.
  return "        [SYS MESSAGE] : ErrCode[" + std::to_string(int32_t(code)) + "]\n";
}

std::string SystemBoxText(const std::string& systemText, uint32_t code) {
  if (!systemText.empty()) return systemText + "\n";
  char buf[32];
  std::snprintf(buf, sizeof buf, "ERROR: (0x%08x)\n", unsigned(code));
  return buf;
}

std::string BoxText(const std::string& message, const std::string& boxText) { return message + " \n " + boxText; }

std::string TrimSystemText(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

bool IsX64Rule(uint32_t platform, uint32_t major, uint32_t minor, uint16_t architecture) {
  // Only 5.2 and 6.0 count, as the driver sections were written for those systems.
  if (platform != 2) return false;
  bool version = (major == 5 && minor == 2) || (major == 6 && minor == 0);
  return version && architecture == 9;
}

bool IsWindows2000Rule(uint32_t platform, uint32_t major, uint32_t minor) {
  return platform == 2 && major == 5 && minor == 0;
}

std::string FileNamePart(const std::string& path) {
  // Either separator counts, whichever comes last: "\\a/b.sys" gives "b.sys". A path ending in a
  // separator gives an empty name.
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string PnfTwin(const std::string& infName) {
  // "oem3.inf" becomes "oem3.PNF"; a name without a dot just gets the extension added.
  size_t dot = infName.rfind('.');
  return (dot == std::string::npos ? infName : infName.substr(0, dot)) + ".PNF";
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > kMaxMessage) return false;
  if (name.find_first_of("\\/:") != std::string::npos) return false;
  // Refused anywhere in the name, so "a..b.inf" fails as well.
  if (name.find("..") != std::string::npos) return false;
  // Read as unsigned, since bytes from 0x80 up could otherwise be negative and be taken for
  // control characters.
  for (unsigned char ch : name)
    if (ch < 0x20) return false;
  return true;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool IsPackageDriver(const std::string& name, const std::string& iniSysName) {
  // Checked first, so a name with a folder in it fails even if Setup.ini holds the identical text.
  if (!IsPlainFileName(name)) return false;
  if (SameName(name, kPackageDriver)) return true;
  return !iniSysName.empty() && SameName(name, iniSysName);
}

}  // namespace kn::install
