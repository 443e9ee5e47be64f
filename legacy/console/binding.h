#pragma once
// The link library's five exports as the console binds them, and the wrappers through which
// the dialogs send commands and work position files. No export is called under the
// unit-state lock: the library's close waits for a receive thread that may wait on it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "legacy/console/unit_state.h"
#include "legacy/qlp_protocol/api.h"
#include "legacy/qlp_protocol/pos_file.h"

namespace konsol {

struct ProtocolExports {
  int32_t(QLP_STDCALL* scan)(int32_t baud, qlp::LinkEventCallback callback) = nullptr;
  int32_t(QLP_STDCALL* open)(const qlp::LinkOpenRecord* record) = nullptr;
  int32_t(QLP_STDCALL* close)() = nullptr;
  int32_t(QLP_STDCALL* sendCommand)(int32_t command, void* argument) = nullptr;
  int32_t(QLP_STDCALL* posFileOperate)(uint32_t operation, void* a, void* b) = nullptr;
};
// Export names, in the order of the table.
inline constexpr const char* kExportNames[5] = {"qlpDll_Scan", "qlpDll_Open", "qlpDll_Close", "qlpDll_SendCommand",
                                                "qlpDll_PosFileOperate"};

void SetBoundExports(const ProtocolExports& exports);
const ProtocolExports& BoundExports();

// Result of a wrapper that refuses its arguments (nothing sent).
constexpr int32_t kRefused = qlp::LERR_NULL_ARGUMENT;

// Session stamp and the log paths: the live log of this run, and the file last shown.
struct StampTime {
  int year, month, day, hour, minute, second;
};
std::string FormatSessionStamp(const StampTime& t);
// programFolder ends in a separator.
void SetSessionPaths(const std::u16string& programFolder, const std::string& stamp);
const std::string& SessionStamp();
const std::u16string& SessionLogPath();
const std::u16string& ShownLogPath();

constexpr size_t kPathChars = 259;  // a path and its terminator fill 260 characters

// Position files.
kn::PositionRowSet* PosFileOpen(const char16_t* path);
bool PosFileSaveAs(const char16_t* target, const char16_t* source);
int32_t PosFileExportKml(const char16_t* outputPath, int32_t colour, int32_t first, int32_t last);

// Links and commands.
int32_t OpenServerLink(int32_t kind, int32_t port, int32_t baud);
int32_t SendPauseGprs(uint8_t minutes, bool speaker, const char16_t* number);
int32_t SendFirmwarePart(uint32_t type, uint8_t flag, const char16_t* path);
int32_t SendWaypointsEx();
int32_t ConnectScannedUnit(uint32_t id, const char16_t* key, uint16_t sleep);
int32_t SendPinCode(const char16_t* pin, const char16_t* puk, uint8_t enable);
int32_t RequestPositionLog(uint16_t total, uint16_t start, uint8_t flag);
// old and new may point into the unit state: they are copied under its lock.
int32_t WriteConfiguration(const qlp::ConfigImage* oldImage, const qlp::ConfigImage* newImage);
int32_t ConnectAccessory(const uint8_t record[20]);
int32_t SendAccessoryConfig(uint8_t length, const uint8_t* block, const uint32_t* id, uint8_t apply);

// Command 41's record: type, group or index, value, text length, text.
struct AccessoryTextRequest {
  uint8_t type;
  uint8_t group;
  uint8_t value;
  uint8_t length;
  const char16_t* text;
};
static_assert(sizeof(void*) != 4 || offsetof(AccessoryTextRequest, text) == 4);
constexpr size_t kMaxAccessoryText = 255;
int32_t ReadAccessoryText(uint8_t group, uint8_t index);
int32_t WriteAccessoryGroupName(uint8_t group, const char16_t* text);
int32_t SendAccessoryText(AccessoryTextRequest& request, const char16_t* text, uint8_t mode);

// Record sizes of the 32-bit build.
constexpr size_t kPauseGprsChars = 32;
constexpr size_t kPauseGprsSize = 2 + 2 * kPauseGprsChars;
constexpr size_t kScannedKeyDigits = 32;
constexpr size_t kConnectScannedSize = 72;
constexpr size_t kPinRecordSize = 37;
constexpr size_t kPinChars = 8;
constexpr size_t kLogRequestSize = 5;
constexpr size_t kAccessoryConfigSize = 264;
constexpr size_t kWaypointsExHeadSize = 10;
constexpr size_t kReferenceTextOffset = 967, kReferenceTextChars = 33;

}  // namespace konsol
