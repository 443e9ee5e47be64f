/*
 * Holds the wizard's decisions as functions over plain values; the callers read the system and act
 * on the results. NormalizeFolderPath is the base of the path rules: IsDriveRoot expects its
 * output, while FolderAfterLocation, IsSameOrInside and CheckDeleteFolder call it themselves.
 * SelfDeleteScript turns lists of leftover paths into batch text. LicenseDecoder keeps a byte
 * between calls, so its blocks must be fed in file order.
 */
#include "installer/setup/setup_rules.h"

#include <cstdio>

#include "installer/setup/setup_ids.h"

namespace kn::setup {
namespace {
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }
std::u16string Ascii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }
}  // namespace

// "C:\My App \\Data" becomes "C:\My App\Data\". The end of the text counts as a separator, so a
// trailing backslash in the input makes no difference.
std::u16string NormalizeFolderPath(const std::u16string& path) {
  if (path.empty()) return u"C:\\";
  // A share keeps its two leading backslashes; they are not an empty component.
  bool share = path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
  std::u16string out = share ? u"\\\\" : u"";
  size_t start = share ? 2 : 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    std::u16string part = path.substr(start, end - start);
    while (!part.empty() && part.back() == u' ') part.pop_back();
    if (!part.empty()) out += part + u"\\";
    start = end + 1;
  }
  return out;
}

// In "E:\" the first backslash is at 2 and the size is 3, so it is a root. A share has its first
// backslash at 0 and is turned down here; CheckDeleteFolder tests share roots itself.
bool IsDriveRoot(const std::u16string& normalised) {
  size_t first = normalised.find(u'\\');
  return first != std::u16string::npos && first + 1 == normalised.size() && first > 0;
}

// With the title Tool, both "E:" and "E:\" give "E:\Tool". A deeper folder comes back as typed,
// not normalised.
std::u16string FolderAfterLocation(const std::u16string& folder, const std::u16string& title) {
  std::u16string n = NormalizeFolderPath(folder);
  return IsDriveRoot(n) ? n + title : folder;
}

std::u16string Trim(const std::u16string& text) {
  size_t b = text.find_first_not_of(u" \t");
  if (b == std::u16string::npos) return {};
  size_t e = text.find_last_not_of(u" \t");
  return text.substr(b, e - b + 1);
}

std::u16string LanguageSection(uint32_t languageId) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Lang%04x", unsigned(languageId));
  return Ascii(buf);
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The closing backslash on both sides keeps C:\App2 from counting as inside C:\App: the prefix
// "C:\App2" is compared with "C:\App\" and differs in its last character.
bool IsSameOrInside(const std::u16string& inner, const std::u16string& outer) {
  std::u16string i = NormalizeFolderPath(inner), o = NormalizeFolderPath(outer);
  return i.size() >= o.size() && SameName(i.substr(0, o.size()), o);
}

// Rows are indexed by page number, so their order must match kPageInstall and kPageFinish. The
// first and last pages name themselves as previous. A number out of range gives the first page.
const WizardPage& PageInfo(int page) {
  static const WizardPage kPages[kPageCount] = {
      {0, 1, IDD_WELCOME, 0, 0, 0, IDS_NEXT, IDS_CANCEL},
      {0, 2, IDD_LICENSE, IDS_LICENSE_BANNER, IDS_LICENSE_BANNER_TEXT, IDS_BACK, IDS_YES, IDS_NO},
      {1, 3, IDD_LOCATION, IDS_LOCATION_BANNER, IDS_LOCATION_BANNER_TEXT, IDS_BACK, IDS_NEXT, IDS_CANCEL},
      {2, 4, IDD_WINSTART, IDS_WINSTART_BANNER, IDS_WINSTART_BANNER_TEXT, IDS_BACK, IDS_NEXT, IDS_CANCEL},
      {3, 5, IDD_BRIEF, IDS_BRIEF_BANNER, IDS_BRIEF_BANNER_TEXT, IDS_BACK, IDS_INSTALL, IDS_CANCEL},
      {4, 6, IDD_INSTALL, IDS_INSTALL_BANNER, IDS_INSTALL_BANNER_TEXT, 0, 0, IDS_CANCEL},
      {6, 7, IDD_WELCOME, 0, 0, 0, IDS_FINISH, 0},
  };
  return kPages[page < 0 || page >= kPageCount ? 0 : page];
}

std::u16string UninstallKey(const std::u16string& title) {
  return u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + title;
}

std::vector<RegistryValue> UninstallValues(const std::u16string& title, const std::u16string& version,
                                           const std::u16string& installFolder) {
  // The uninstaller's path is quoted: the folder may hold blanks.
  return {
      {u"DisplayName", false, title, 0},
      {u"DisplayIcon", false, installFolder + title + u".exe", 0},
      {u"UninstallString", false, u"\"" + installFolder + u"Uninstall.exe\"", 0},
      {u"DisplayVersion", false, version, 0},
      {u"NoModify", true, {}, 1},
      {u"NoRepair", true, {}, 1},
  };
}

std::u16string InstallSummary(const std::u16string& folderHeading, const std::u16string& folder,
                              const std::u16string& menuHeading, const std::u16string& menuName) {
  return folderHeading + u"      " + folder + u"\r\n\r\n" + menuHeading + u"      " + menuName + u"\r\n\r\n";
}

// A block may end inside a character, so an odd last byte waits for the next call. Bytes 41 00 42
// give "A" and keep 42; a next block starting with 00 completes "B".
std::u16string LicenseDecoder::Feed(const uint8_t* data, size_t n) {
  std::u16string out;
  out.reserve(n / 2 + 1);
  size_t i = 0;
  if (hasPending_ && n > 0) {
    out += char16_t(pending_ | (data[0] << 8));
    hasPending_ = false;
    i = 1;
  }
  for (; i + 1 < n; i += 2) out += char16_t(data[i] | (data[i + 1] << 8));
  if (i < n) {
    pending_ = data[i];
    hasPending_ = true;
  }
  return out;
}

// The first reason found wins. The last two checks refuse a source that is or contains the install
// or Windows folder, not one that merely lies inside them.
DeleteRefusal CheckDeleteFolder(const std::u16string& source, const std::u16string& installFolder,
                                const std::u16string& windowsFolder, VolumeKind volume, bool readOnly) {
  std::u16string s = NormalizeFolderPath(source);
  if (source.empty()) return DeleteRefusal::Unknown;
  bool share = s.size() > 2 && s[0] == u'\\' && s[1] == u'\\';
  // A share's root is \\server\share\: two components.
  size_t parts = 0;
  for (size_t i = share ? 2 : 0; i < s.size(); ++i)
    if (s[i] == u'\\') ++parts;
  if (IsDriveRoot(s) || (share && parts <= 2) || (!share && s[0] == u'\\')) return DeleteRefusal::Root;
  if (volume == VolumeKind::CdRom) return DeleteRefusal::CdRom;
  if (volume == VolumeKind::Remote || share) return DeleteRefusal::Remote;
  if (volume == VolumeKind::Other) return DeleteRefusal::Unknown;
  if (readOnly) return DeleteRefusal::ReadOnly;
  if (!installFolder.empty() && IsSameOrInside(installFolder, s)) return DeleteRefusal::HoldsInstall;
  if (!windowsFolder.empty() && IsSameOrInside(windowsFolder, s)) return DeleteRefusal::HoldsWindows;
  return DeleteRefusal::None;
}

const char* DeleteRefusalText(DeleteRefusal refusal) {
  switch (refusal) {
    case DeleteRefusal::None:
      return "";
    case DeleteRefusal::Root:
      return "a drive or share root";
    case DeleteRefusal::CdRom:
      return "on a CD-ROM";
    case DeleteRefusal::Remote:
      return "on a network drive";
    case DeleteRefusal::ReadOnly:
      return "on a read-only volume";
    case DeleteRefusal::HoldsInstall:
      return "holds the install folder";
    case DeleteRefusal::HoldsWindows:
      return "holds the Windows folder";
    default:
      return "on an unknown volume";
  }
}

// A batch file takes a single % as the start of a variable, so C:\50%off becomes "C:\50%%off". The
// quotes keep a path with blanks in one piece.
std::string BatchLiteral(const std::string& path) {
  std::string out;
  for (char c : path) {
    out += c;
    if (c == '%') out += '%';
  }
  return "\"" + out + "\"";
}

// Each pass tries all files, and one that still exists leads to Wait. With tries = 30 the counter
// reaches 30 after the thirtieth pass: 30 passes with 29 pauses of about a second, then the
// folders whatever is left.
std::string SelfDeleteScript(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                             const std::string& script, int tries) {
  std::string s = "@echo off\r\nset n=0\r\n:Repeat\r\n";
  for (const std::string& f : files) s += "del /f /q " + BatchLiteral(f) + " >nul 2>nul\r\n";
  for (const std::string& f : files) s += "if exist " + BatchLiteral(f) + " goto Wait\r\n";
  s += "goto Folders\r\n:Wait\r\nset /a n=n+1\r\nif %n% geq " + std::to_string(tries) +
       " goto Folders\r\nping -n 2 127.0.0.1 >nul\r\ngoto Repeat\r\n:Folders\r\n";
  // rmdir without /s: a folder goes only when nothing is left in it.
  for (const std::string& d : folders) s += "rmdir " + BatchLiteral(d) + " >nul 2>nul\r\n";
  // Last, because cmd reads a batch file from disk while it runs and would lose the lines that
  // follow.
  s += "del " + BatchLiteral(script) + "\r\n";
  return s;
}

}  // namespace kn::setup

namespace kn::setup {
// Inserted arguments are not scanned again, so a % in them stays. A %s with no argument left
// vanishes, spare arguments are ignored, and a % before another character or at the end is copied.
std::u16string FormatText(const std::u16string& pattern, const std::vector<std::u16string>& args) {
  std::u16string out;
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == u's') {
        if (next < args.size()) out += args[next++];
        ++i;
        continue;
      }
      if (pattern[i + 1] == u'%') {
        out += u'%';
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}
}  // namespace kn::setup
