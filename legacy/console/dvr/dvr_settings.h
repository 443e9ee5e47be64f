#pragma once
// The recorder settings the console holds, and reading them from the unit's settings data.
#include <cstddef>
#include <cstdint>

#include "common/code_page.h"

namespace konsol {

constexpr size_t kDvrIpChars = 64;
constexpr size_t kDvrFolderChars = 128;

struct DvrSettings {
  char16_t ip[kDvrIpChars];
  uint16_t port, width, height;
  uint8_t cameraType, frameRate;
  int32_t bitrate;
  char16_t folders[4][kDvrFolderChars];  // automatic videos, videos on command, automatic photos, photos on command
  int32_t duration;
  uint8_t recording, streaming, debug, dvrMode;
};
static_assert(sizeof(DvrSettings) == 1172);
static_assert(offsetof(DvrSettings, port) == 128);
static_assert(offsetof(DvrSettings, cameraType) == 134);
static_assert(offsetof(DvrSettings, bitrate) == 136);
static_assert(offsetof(DvrSettings, folders) == 140);
static_assert(offsetof(DvrSettings, duration) == 1164);
static_assert(offsetof(DvrSettings, recording) == 1168);
static_assert(offsetof(DvrSettings, streaming) == 1169);
static_assert(offsetof(DvrSettings, dvrMode) == 1171);

// Grid rows of the settings.
enum DvrRow {
  kDvrRowWidth,
  kDvrRowHeight,
  kDvrRowCameraType,
  kDvrRowFrameRate,
  kDvrRowIp,
  kDvrRowPort,
  kDvrRowBitrate,
  kDvrRowFolder0,  // rows 7-10: the four folders
  kDvrRowDuration = kDvrRowFolder0 + 4,
  kDvrRowStreaming,
  kDvrRowRecording,
  kDvrRowDebug,
  kDvrRowDvrMode,
  kDvrRowCount
};

// Reads the settings data (u32 length counting itself, then the fields) into `out`, field by
// field; a field is read only when it lies whole within both the length and the `kept` bytes,
// else the walk stops. Texts longer than their field are cut. Returns the grid rows read, as
// bits (1 << row).
uint32_t ParseDvrSettings(const uint8_t* data, size_t kept, const kn::CodePage& codePage, DvrSettings* out);

}  // namespace konsol
