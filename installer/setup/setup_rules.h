#pragma once
// Rules of the installer wizard that need no system: folder texts, the page table, the
// uninstall values, the delete option's refusals and its clean-up script.
#include <cstdint>
#include <string>
#include <vector>

namespace kn::setup {

// Trailing blanks of every component removed, empty components dropped, a backslash after
// each; an empty path becomes C:\. A leading "\\" (a network share) is kept.
std::u16string NormalizeFolderPath(const std::u16string& path);
// A normalised path with nothing after its first backslash (E:\).
bool IsDriveRoot(const std::u16string& normalised);
// The install folder when Next leaves the Location page: a drive root gets the title.
std::u16string FolderAfterLocation(const std::u16string& folder, const std::u16string& title);
// Blanks removed at both ends.
std::u16string Trim(const std::u16string& text);
// "Lang%04x" of the language id.
std::u16string LanguageSection(uint32_t languageId);
// Case-insensitive (ASCII) comparison of names.
bool SameName(const std::u16string& a, const std::u16string& b);
// Whether `inner` is `outer` or lies inside it (both normalised here).
bool IsSameOrInside(const std::u16string& inner, const std::u16string& outer);

struct WizardPage {
  int previous, next;
  unsigned dialog;
  unsigned bannerTitle, bannerText;    // 0: no banner, the page fills the area
  unsigned back, nextCaption, cancel;  // 0: the button is hidden
};
inline constexpr int kPageCount = 7;
inline constexpr int kPageInstall = 5;
inline constexpr int kPageFinish = 6;
inline constexpr int kWizardEnd = 7;
const WizardPage& PageInfo(int page);
inline constexpr int kBannerHeight = 60;

// The progress range's upper end: the files of the source tree and seven further steps.
inline int ProgressUpper(int files) { return files + 7; }

struct RegistryValue {
  std::u16string name;
  bool dword = false;
  std::u16string text;
  uint32_t number = 0;
};
std::u16string UninstallKey(const std::u16string& title);
// The six values of the uninstall entry, in the order they are written. The install folder
// ends with a backslash.
std::vector<RegistryValue> UninstallValues(const std::u16string& title, const std::u16string& version,
                                           const std::u16string& installFolder);

std::u16string InstallSummary(const std::u16string& folderHeading, const std::u16string& folder,
                              const std::u16string& menuHeading, const std::u16string& menuName);

// Bytes of the license file as UTF-16LE text; an odd last byte is dropped.
class LicenseDecoder {
 public:
  std::u16string Feed(const uint8_t* data, size_t n);

 private:
  bool hasPending_ = false;
  uint8_t pending_ = 0;
};

enum class VolumeKind { Fixed, Removable, CdRom, Remote, Other };
enum class DeleteRefusal { None, Root, CdRom, Remote, ReadOnly, HoldsInstall, HoldsWindows, Unknown };
// Whether the setup folder may be removed at the end of the wizard.
DeleteRefusal CheckDeleteFolder(const std::u16string& source, const std::u16string& installFolder,
                                const std::u16string& windowsFolder, VolumeKind volume, bool readOnly);
const char* DeleteRefusalText(DeleteRefusal refusal);

// The clean-up script for what could not be removed while setup ran: bounded, paused tries
// for the files, then the folders (deepest first) only when empty, then the script itself.
// Paths are literal ('%' doubled).
std::string SelfDeleteScript(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                             const std::string& script, int tries);
std::string BatchLiteral(const std::string& path);

}  // namespace kn::setup

namespace kn::setup {
// Each "%s" of the pattern replaced by the next argument ("%%" is one '%').
std::u16string FormatText(const std::u16string& pattern, const std::vector<std::u16string>& args);
}  // namespace kn::setup
