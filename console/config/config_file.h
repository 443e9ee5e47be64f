#pragma once
// Configuration files (".cfg"): a 64-byte header ("VEKC", model code, variant, image length,
// 48 zero bytes) and one ParameterImage. The two 8-byte password fields (image bytes 160-167
// and 184-191) are written as zeros and never taken from a file.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kn {

struct DeviceSession;

constexpr int kConfigFileHeaderSize = 64;
constexpr int kConfigFileSize = 1500;
constexpr int kConfigFileImageSize = 1436;
constexpr int kConfigFileCannotOpen = -996, kConfigFileNotConfig = -992, kConfigFileOtherModel = -993;
static_assert(kConfigFileHeaderSize + kConfigFileImageSize == kConfigFileSize);

// The file's bytes for an image.
void BuildConfigFile(const uint8_t* image, int32_t modelCode, int32_t variant, uint8_t* out /*1500*/);

// Takes a file's bytes (n of them) into image: 0, -992 (shorter than the header, or not
// "VEKC"), -993 (check set and model code or variant differ from the unit's). The image takes
// the header's length of bytes (bounded to 0..1436 and to what the file holds); the rest and
// bytes 160-167, 184-191 keep their values. On an error the image is unchanged. On 0 the
// header's model code and variant go to the outputs given.
int ParseConfigFile(const uint8_t* bytes, size_t n, uint8_t* image, bool checkModel, int32_t unitFamily,
                    int32_t unitDeviceType, int32_t* modelCode, int32_t* variant);

// Reads a file into the session's edit image; -996 when it cannot be opened.
int ReadConfigFile(const std::string& ansiPath, DeviceSession& session, bool checkModel, int32_t* modelCode,
                   int32_t* variant);

// Writes a file: a temporary file beside the target, every write and the close checked, then
// it replaces the target. False leaves an existing target as it was.
bool WriteConfigFile(const std::string& ansiPath, const uint8_t* image, int32_t modelCode, int32_t variant);

}  // namespace kn
