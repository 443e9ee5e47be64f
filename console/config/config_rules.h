#pragma once
// Showing, checking and storing the configuration parameters of a session's images, and which
// rows are listed. Portable: the ANSI conversions and the string texts are handed in.
#include <cstdint>
#include <string>

#include "console/config/config_table.h"

namespace kn {

struct DeviceSession;

// What the rules need from the platform.
struct ConfigTextServices {
  // The ANSI form of n UTF-16 units.
  std::string (*toAnsi)(const char16_t* text, int n) = nullptr;
  // The UTF-16 form of n ANSI bytes.
  std::u16string (*toWide)(const char* bytes, int n) = nullptr;
  // Text of a string id of the language library (empty when it has none).
  std::u16string (*loadString)(uint32_t id) = nullptr;
};

// The two images of a session and what the rules read of its identity.
struct ConfigImages {
  uint8_t* edit = nullptr;        // imageEdit
  const uint8_t* read = nullptr;  // imageRead
  uint32_t family = 0;            // DeviceInfo family
  const ConfigTextServices* text = nullptr;
};
ConfigImages ConfigImagesOf(DeviceSession& session, const ConfigTextServices& text);

// DeviceInfo fields the editor reads.
uint32_t SessionFamily(const DeviceSession& session);
uint8_t SessionDeviceType(const DeviceSession& session);
uint32_t SessionDeviceId(const DeviceSession& session);

constexpr int kConfigTextChars = 101;  // display buffer, terminator included
constexpr int kStoreLength = 582, kStoreCharacter = 583, kStoreRange = 584;
constexpr char16_t kSecretMask[] = u"******";

// Writes the display text of a parameter (from the edit image) into text (101 characters; it
// may be null on option rows) and, on option rows, the stored value into *option when given
// (bit rows 0 or 1; parameter 39 the entry found, or -1 when its value is in no entry). True
// when the parameter's field differs between the two images. Ids outside 0..332: false,
// nothing written.
bool FormatConfigParameter(const ConfigImages& images, int id, char16_t* text, int* option);
// Only the difference.
bool ConfigParameterDiffers(const ConfigImages& images, int id);

// Stores a value (kinds 0 and 1: value, no text) or a text (kinds 2-5: its length in
// characters, and the text). 0, or the string id of the error (582, 583, 584) with the edit
// image unchanged. Ids outside 0..332: 0, nothing stored.
int StoreConfigParameter(const ConfigImages& images, int id, int32_t value, const char16_t* text);

// An unsigned decimal number as the number editor gives it: empty 0, digits up to the first
// other character, 4294967295 when it does not fit in 32 bits.
uint32_t ParseConfigNumber(const char16_t* text, int n);

// Whether a row is listed: in basic mode only the basic parameters, and only those the unit
// reported (presence bit k of the read image).
bool IsParameterShown(int id, bool basicMode, const uint8_t* imageRead);
// Whether a tab has a listed row.
bool IsTabShown(int tab, bool basicMode, const uint8_t* imageRead);
// Help string of a row: 874 for parameter 68 on units of family 1.
uint32_t ParameterHelpId(const ConfigParameterRow& row, uint32_t family);

// Rows whose value is hidden (the secrets and the frame key): their editor masks what is typed.
bool IsSecretParameter(int id);
// Number of entries of an option list.
int OptionCount(const uint32_t* options);

// Marks the parameters to write: clears bytes 0-127 of the edit image and sets presence bit k
// of every parameter that differs. True when the frame key is among them.
bool MarkChangedParameters(const ConfigImages& images);
// After a write: bytes 0-127 of the edit image back from the read image; on success the read
// image then takes the whole edit image.
void FinishConfigWrite(DeviceSession& session, bool written);

// A language-library pattern with one number: the first %d, %u, %i (flags and width allowed)
// takes the value, "%%" gives '%', and every other '%' stands as written.
std::u16string FormatOneNumber(const std::u16string& pattern, uint32_t value);

}  // namespace kn
