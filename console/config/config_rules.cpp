/*
 * Turns the bytes of a configuration image into display text and edited values back into bytes,
 * with the layout and limits of each parameter taken from the field table. Showing and storing
 * both look up the field by id and branch on its rules; storing changes just the edit image, while
 * the read image keeps what the edits are compared against. Two calls bracket a write:
 * MarkChangedParameters replaces the presence bits with marks for the differing fields, and
 * FinishConfigWrite must follow to restore them and, on success, make the edits the new reference.
 */
#include "console/config/config_rules.h"

#include <cstring>
#include <string_view>

#include "common/bytes.h"
#include "console/core/text_utils.h"
#include "console/sessions/sessions.h"

namespace kn {

namespace {

constexpr size_t kMaxShown = kConfigTextChars - 1;

// A null destination is allowed, since option rows may be formatted for their value alone. Longer
// text is cut to 100 units so that the terminator still fits in the 101-unit buffer.
void Put(char16_t* dest, const std::u16string& s) {
  if (!dest) return;
  size_t n = s.size() < kMaxShown ? s.size() : kMaxShown;
  std::memcpy(dest, s.data(), n * sizeof(char16_t));
  dest[n] = 0;
}

// Digits come out lowest first and are then reversed: 305 is collected as 5, 0, 3. The do loop
// runs once even for zero, which gives "0" and not an empty text.
std::u16string Decimal(uint32_t v) {
  char buf[16];
  int n = 0;
  do {
    buf[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  std::u16string out;
  while (n) out.push_back(char16_t(buf[--n]));
  return out;
}

uint32_t NumberAt(const uint8_t* image, const ConfigField& f) {
  return f.width == 2 ? Get16(image + f.offset) : image[f.offset];
}

bool BitAt(const uint8_t* image, const ConfigField& f) {
  if (f.type == FieldType::Bit64) return (Get64(image + f.offset) >> f.bit) & 1;
  return (image[f.offset] >> f.bit) & 1;
}

// Rewrites the whole word or byte with one bit changed, so the neighbouring parameters that share
// it keep their values.
void SetBit(uint8_t* image, const ConfigField& f, bool on) {
  if (f.type == FieldType::Bit64) {
    uint64_t v = Get64(image + f.offset);
    v = on ? v | (uint64_t(1) << f.bit) : v & ~(uint64_t(1) << f.bit);
    Put64(image + f.offset, v);
    return;
  }
  image[f.offset] = uint8_t(on ? image[f.offset] | (1u << f.bit) : image[f.offset] & ~(1u << f.bit));
}

// Entry of TimeZoneMinutes equal to the value, or -1.
int TimeZoneEntry(int16_t minutes) {
  for (int i = 0; i < kTimeZoneCount; ++i)
    if (TimeZoneMinutes[i] == minutes) return i;
  return -1;
}

// The stored option value of a list row, as an index into its options.
int OptionValue(const uint8_t* image, int id, const ConfigField& f) {
  if (f.store == StoreRule::Bit) return BitAt(image, f) ? 1 : 0;
  if (f.store == StoreRule::TimeZone) return TimeZoneEntry(GetI16(image + f.offset));
  (void)id;
  return image[f.offset];
}

bool CharAllowed(char16_t c, TextChars chars) {
  const bool digit = c >= u'0' && c <= u'9';
  switch (chars) {
    case TextChars::Digits:
      return digit;
    case TextChars::Alnum:
      return digit || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    default:
      return true;
  }
}

// Range fields are checked before anything is written; LowBits fields skip the check and keep what
// fits the width, so 300 in a one-byte field becomes 44.
int StoreNumber(const ConfigImages& images, int id, const ConfigField& f, int32_t value) {
  if (f.store == StoreRule::Range) {
    int32_t hi = f.hi;
    if (id == 68 && images.family == 1) hi = kParameter68FamilyOneMax;
    const bool inRange = value >= f.lo && value <= hi;
    if (value < 0 || !(inRange || (f.zeroToo && value == 0))) return kStoreRange;
    if (id == 85 && value % 10 == 0) return kStoreRange;
  }
  if (f.width == 2)
    Put16(images.edit + f.offset, uint16_t(value));
  else
    images.edit[f.offset] = uint8_t(value);
  return 0;
}

// The text ends at length or at its first null, whichever comes first. An empty text skips the
// minimum and clears the field, while three characters for a field of 4 to 8 are refused.
int StoreText(const ConfigImages& images, const ConfigField& f, int32_t length, const char16_t* text) {
  if (length < 0) return kStoreLength;
  size_t n = 0;
  while (text && n < size_t(length) && text[n]) ++n;
  if (n > 0 && (n < f.minChars || n > f.maxChars)) return kStoreLength;
  for (size_t i = 0; i < n; ++i)
    if (!CharAllowed(text[i], f.chars)) return kStoreCharacter;
  std::string ansi;
  if (n > 0) {
    if (!images.text || !images.text->toAnsi) return kStoreCharacter;
    ansi = images.text->toAnsi(text, int(n));
    // A double-byte code page can make a short text too long for its field: refused, never cut.
    if (ansi.size() > f.maxChars) return kStoreLength;
  }
  // The checks are done by now, so an error leaves the field as it was. Clearing the full width
  // first removes the tail of a longer old text; a text that fills the field has no terminator.
  std::memset(images.edit + f.offset, 0, f.width);
  std::memcpy(images.edit + f.offset, ansi.data(), ansi.size());
  return 0;
}

// Length 0 clears the key; otherwise exactly 32 hex digits are needed for the 16 bytes. A null
// inside them counts as a wrong length, another non-hex character as a wrong character.
int StoreKey(const ConfigImages& images, const ConfigField& f, int32_t length, const char16_t* text) {
  if (length == 0) {
    std::memset(images.edit + f.offset, 0, 16);
    return 0;
  }
  if (length != 32 || !text) return kStoreLength;
  for (int i = 0; i < 32; ++i)
    if (!text[i]) return kStoreLength;
  for (int i = 0; i < 32; ++i)
    if (HexDigit(text[i]) < 0) return kStoreCharacter;
  uint8_t key[16];
  std::memcpy(key, images.edit + f.offset, 16);
  ParseHexBytes16(text, key);
  std::memcpy(images.edit + f.offset, key, 16);
  return 0;
}

}  // namespace

// The result borrows the session's images and the text services, so both must outlive it; nothing
// is copied apart from the family number.
ConfigImages ConfigImagesOf(DeviceSession& session, const ConfigTextServices& text) {
  ConfigImages images;
  images.edit = session.imageEdit;
  images.read = session.imageRead;
  images.family = SessionFamily(session);
  images.text = &text;
  return images;
}

uint32_t SessionFamily(const DeviceSession& session) { return Get32(session.deviceInfo); }
uint8_t SessionDeviceType(const DeviceSession& session) { return session.deviceInfo[217]; }
uint32_t SessionDeviceId(const DeviceSession& session) { return Get32(session.deviceInfo + 4); }

bool ConfigParameterDiffers(const ConfigImages& images, int id) {
  if (id < 0 || id >= kConfigParameterCount || !images.edit || !images.read) return false;
  const ConfigField& f = ConfigFieldOf(id);
  switch (f.type) {
    case FieldType::None:
      return false;
    case FieldType::Bit208:
    case FieldType::Bit64:
      // Compares just this parameter's bit. Comparing bytes would report all of parameters 43 to
      // 50 as changed when one of them is, because they share byte 208.
      return BitAt(images.edit, f) != BitAt(images.read, f);
    default:
      return std::memcmp(images.edit + f.offset, images.read + f.offset, f.width) != 0;
  }
}

bool FormatConfigParameter(const ConfigImages& images, int id, char16_t* text, int* option) {
  if (id < 0 || id >= kConfigParameterCount || !images.edit) return false;
  const ConfigField& f = ConfigFieldOf(id);
  const uint8_t* image = images.edit;
  switch (f.shown) {
    case Shown::Empty:
      Put(text, u"");
      break;
    case Shown::Decimal:
      Put(text, Decimal(NumberAt(image, f)));
      break;
    case Shown::Masked:
    case Shown::Key:
      // The mask has a fixed length, so it tells nothing about the length of what is stored.
      Put(text, image[f.offset] != 0 ? kSecretMask : u"");
      break;
    case Shown::Text: {
      size_t n = 0;
      const char* field = reinterpret_cast<const char*>(image + f.offset);
      while (n < f.width && field[n]) ++n;
      Put(text, n && images.text && images.text->toWide ? images.text->toWide(field, int(n)) : std::u16string());
      break;
    }
    case Shown::List: {
      const ConfigParameterRow* row = ConfigRowOf(id);
      const int count = OptionCount(row->options);
      const int value = OptionValue(image, id, f);
      if (option) *option = value;
      // Parameter 39 shows its 0-minute entry for a value in no entry.
      const int shownEntry = f.store == StoreRule::TimeZone && value < 0 ? kTimeZoneUtcEntry : value;
      if (shownEntry >= 0 && shownEntry < count)
        Put(text, images.text && images.text->loadString ? images.text->loadString(row->options[shownEntry]) : u"");
      else
        Put(text, Decimal(uint32_t(value)));  // a value without an entry: the bare number
      break;
    }
  }
  return ConfigParameterDiffers(images, id);
}

int StoreConfigParameter(const ConfigImages& images, int id, int32_t value, const char16_t* text) {
  if (id < 0 || id >= kConfigParameterCount || !images.edit) return 0;
  const ConfigField& f = ConfigFieldOf(id);
  switch (f.store) {
    case StoreRule::Nothing:
      return 0;
    case StoreRule::Range:
    case StoreRule::LowBits:
      return StoreNumber(images, id, f, value);
    case StoreRule::Index:
      // The low byte is stored as given, so a value beyond the option list is later shown as a
      // bare number.
      images.edit[f.offset] = uint8_t(value);
      return 0;
    case StoreRule::OneOrZero:
      images.edit[f.offset] = value == 1 ? 1 : 0;
      return 0;
    case StoreRule::Bit:
      SetBit(images.edit, f, value == 1);
      return 0;
    case StoreRule::TimeZone:
      Put16(images.edit + f.offset, uint16_t(value >= 0 && value < kTimeZoneCount ? TimeZoneMinutes[value] : 0));
      return 0;
    case StoreRule::Text:
      return StoreText(images, f, value, text);
    case StoreRule::Key:
      return StoreKey(images, f, value, text);
  }
  return 0;
}

uint32_t ParseConfigNumber(const char16_t* text, int n) {
  uint64_t v = 0;
  for (int i = 0; text && i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + uint64_t(text[i] - u'0');
    // Stopping as soon as 32 bits are exceeded also keeps the 64-bit total from overflowing on
    // long digit runs.
    if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return uint32_t(v);
}

bool IsParameterShown(int id, bool basicMode, const uint8_t* imageRead) {
  if (id < 0 || id >= kConfigParameterCount || !imageRead) return false;
  if (basicMode) {
    bool basic = false;
    for (uint32_t b : BasicParameterList) basic = basic || b == uint32_t(id);
    if (!basic) return false;
  }
  // Presence bits are packed eight to a byte, lowest first: parameter 68 is bit 4 of byte 8.
  return (imageRead[id / 8] >> (id % 8)) & 1;
}

bool IsTabShown(int tab, bool basicMode, const uint8_t* imageRead) {
  for (int i = 0; i < kConfigParameterCount; ++i)
    if (ConfigParameterTable[i].tab == uint32_t(tab) &&
        IsParameterShown(int(ConfigParameterTable[i].id), basicMode, imageRead))
      return true;
  return false;
}

uint32_t ParameterHelpId(const ConfigParameterRow& row, uint32_t family) {
  return row.id == 68 && family == 1 ? kFamilyOneHelp68 : row.helpId;
}

bool IsSecretParameter(int id) {
  const Shown s = ConfigFieldOf(id).shown;
  return id >= 0 && id < kConfigParameterCount && (s == Shown::Masked || s == Shown::Key);
}

int OptionCount(const uint32_t* options) {
  int n = 0;
  while (options && options[n]) ++n;
  return n;
}

bool MarkChangedParameters(const ConfigImages& images) {
  // Clearing these bytes does not disturb the comparisons below, since the field table keeps
  // parameter fields out of the presence area.
  std::memset(images.edit, 0, kConfigPresenceBytes);
  bool key = false;
  for (int id = 0; id < kConfigParameterCount; ++id) {
    if (!ConfigParameterDiffers(images, id)) continue;
    images.edit[id / 8] = uint8_t(images.edit[id / 8] | (1u << (id % 8)));
    key = key || id == kKeyParameter;
  }
  return key;
}

void FinishConfigWrite(DeviceSession& session, bool written) {
  // Marks left in the edit image would be saved as a file's presence bits.
  std::memcpy(session.imageEdit, session.imageRead, kConfigPresenceBytes);
  // Must come after the restore above: copying the whole edit image first would overwrite the read
  // image's reported presence bits with the write marks.
  if (written) std::memcpy(session.imageRead, session.imageEdit, kConfigImageSize);
}

// Scans once from left to right. With 42, "%05d" gives 00042, "%-5u" gives 42 and three spaces,
// and a second conversion is left as text because used is already set.
std::u16string FormatOneNumber(const std::u16string& pattern, uint32_t value) {
  std::u16string out;
  bool used = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != u'%') {
      out.push_back(pattern[i]);
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool left = false, zero = false;
    while (j < pattern.size() && std::u16string_view(u"-+ #0").find(pattern[j]) != std::u16string_view::npos) {
      left = left || pattern[j] == u'-';
      zero = zero || pattern[j] == u'0';
      ++j;
    }
    size_t width = 0;
    while (j < pattern.size() && pattern[j] >= u'0' && pattern[j] <= u'9' && width < 100)
      width = width * 10 + size_t(pattern[j++] - u'0');
    while (j < pattern.size() && (pattern[j] == u'l' || pattern[j] == u'h')) ++j;
    if (!used && j < pattern.size() && (pattern[j] == u'd' || pattern[j] == u'u' || pattern[j] == u'i')) {
      std::u16string number = Decimal(value);
      if (number.size() < width) {
        std::u16string pad(width - number.size(), zero && !left ? u'0' : u' ');
        number = left ? number + pad : pad + number;
      }
      out += number;
      used = true;
      i = j;
      continue;
    }
    // Just the percent sign is copied and i stays put, so the flags, width and letter after it
    // follow as ordinary characters.
    out.push_back(u'%');  // not the one conversion: shown as written
  }
  return out;
}

}  // namespace kn
