#pragma once
// The legacy console's .cfg file (a configuration image with its checksum in byte 0), the
// report events a unit is told to send, and the image comparisons a page write relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "legacy/qlp_protocol/config_image.h"

namespace konsol {

constexpr size_t kConfigFileSize = qlp::kConfigImageSize;
constexpr size_t kConfigFileMinSize = 4;  // the identity bytes a load compares
constexpr size_t kConfigFilePathChars = 260;
constexpr size_t kConfigReferenceOffset = 967;
constexpr size_t kEventMaskOffset = 919;
constexpr size_t kEventMaskBytes = 16;

// Byte 0: the sum of image bytes 1 to 2335 modulo 256; bytes 1 to 2335: the image's.
void BuildConfigImageFile(const qlp::ConfigImage& image, uint8_t (&file)[kConfigFileSize]);
// Loads a file's first bytes over dest (bytes beyond a shorter file keep their values; byte 0
// becomes 0). Online, a file whose bytes 0 to 3 differ from dest's is refused; so is a file
// under four bytes. dest is untouched when false.
bool LoadConfigImageFile(const uint8_t* file, size_t size, bool online, qlp::ConfigImage* dest);

// A path the file functions take: not empty and at most 260 characters (never cut).
bool IsConfigFilePath(std::u16string_view path);
bool ReadConfigImage(const std::u16string& path, bool online, qlp::ConfigImage* dest);
// The file holds passwords and keys: it is created readable by its owner only, through a
// temporary file that replaces the old one only when complete. False on any failure.
bool WriteConfigImage(const std::u16string& path, const qlp::ConfigImage& image);

// The configuration reference changed by a write and not empty in the new image.
bool ReferenceTextChanges(const qlp::ConfigImage& old, const qlp::ConfigImage& now);
bool EventMasksDiffer(const qlp::ConfigImage& a, const qlp::ConfigImage& b);
void CopyEventMask(const qlp::ConfigImage& from, qlp::ConfigImage& to);

// Copies into target what a configuration write from opened to written sends (the whole
// write item of a changed field), so a confirmation applies that write only.
void ApplyWrittenFields(const qlp::ConfigImage& opened, const qlp::ConfigImage& written, qlp::ConfigImage& target);

struct EventRow {
  uint32_t id;
  uint32_t name;  // string id
};
constexpr size_t kEventRowCount = 53;
constexpr size_t kEventGroupRow = 52;  // stands for events 31 to 36
extern const EventRow kEventSelectionTable[kEventRowCount];

// Bit (id - 1) of the mask: set = the event is not reported.
bool IsEventDisabled(const qlp::ConfigImage& image, uint32_t id);
void SetEventDisabled(qlp::ConfigImage& image, uint32_t id, bool disabled);
bool IsEventRowEnabled(const qlp::ConfigImage& image, size_t row);
void SetEventRowEnabled(qlp::ConfigImage& image, size_t row, bool enabled);
// " <events>(<id>)  -  <name>", the group row " <events>(31-36)  -  <name>".
std::u16string EventRowLabel(size_t row, std::u16string_view eventsWord, std::u16string_view name);

}  // namespace konsol
