#pragma once
// The link library's events: each is copied into the unit state and becomes one notification
// (WM_USER+100, an id in wParam) to the first open event dialog or to the main window.
#include <cstdint>
#include <string>

#include "legacy/console/unit_state.h"

namespace konsol {

enum DeviceNotifyId : uint32_t {
  kNotifyIdentityRead = 1125,
  kNotifyUnknownReply = 1126,
  kNotifyDownloadStarted = 1127,
  kNotifyDownloadProgress = 1128,
  kNotifyDownloadDone = 1129,
  kNotifySendFailed = 1130,
  kNotifyLinkPeer = 1131,
  kNotifyPositionReport = 1132,
  kNotifyLogTotal = 1133,
  kNotifyLogPart = 1134,
  kNotifyUnitPacket = 1135,
  kNotifyMessage = 1136,
  kNotifyConfigWritten = 1137,
  kNotifyWaypointsRead = 1138,
  kNotifyWaypointAdded = 1139,
  kNotifyWaypointChanged = 1140,
  kNotifyWaypointDeleted = 1141,
  kNotifyWaypointsCleared = 1142,
  kNotifyWaypointPrioritySet = 1143,
  kNotifyWaypointGroupSet = 1144,
  kNotifyAccessoryList = 1145,
  kNotifyAccessoryIdsRead = 1146,
  kNotifyDefaultsApplied = 1147,
  kNotifyTimeout = 1148,
  kNotifyAccessoryConfigRead = 1149,
  kNotifyAccessoryConfigResult = 1150,
  kNotifyDownloadCancelled = 1151,
  kNotifyUnused1152 = 1152,
  kNotifyScanIds = 1153,
  kNotifyCoordinatorConnected = 1154,
  kNotifyAccessoryIdsWritten = 1155,
  kNotifyUnused1156 = 1156,
  kNotifyIccidRead = 1157,
  kNotifyTextSent = 1158,
  kNotifyTextRead = 1159,
  kNotifyTextWritten = 1160,
  kNotifyTextRefused = 1161,
  kNotifyCoordinatorData = 1162,
  kNotifyGroupInfo = 1163,
  kNotifyGroupDeleted = 1164,
  kNotifyPasswordAnswer = 1165,
  kNotifyGroupInfoUnusable = 1166,
  kNotifyOutputSet = 1167,
  kNotifyExioOutputRefused = 1168,
  kNotifyExioMaskStored = 1169,
  kNotifyExioMaskRead = 1170,
  kNotifyExioMaskRefused = 1171,
  kNotifyDvrOk = 1172,
  kNotifyDvrFailed = 1173,
  kNotifyDvrData = 1174,
  kNotifyHeartbeat = 1175,
  kNotifyPositionText = 1176,
  kNotifyRawSent = 1177,
  kNotifyRawRefused = 1178,
};
constexpr uint32_t kFirstNotifyId = kNotifyIdentityRead, kLastNotifyId = kNotifyRawRefused;
constexpr uint32_t kNotifyWindowMessage = 0x400 + 100;

// Strings the notifications carry or the routing formats.
enum RoutingString : uint32_t {
  kStrGprsPaused = 243,
  kStrGprsReady = 252,
  kStrPoweredOff = 247,
  kStrResetDone = 246,
  kStrPositionsCleared = 248,
  kStrPanicOff = 249,
  kStrPasswordSet = 122,
  kStrPinSet = 125,
  kStrSmsPasswordSet = 250,
  kStrInfoTargetSet = 358,
  kStrDisarmedSet = 399,
  kStrParkingOn = 400,
  kStrParkingOff = 402,
  kStrBuzzerSet = 410,
  kStrEventsSet = 416,
  kStrUsbOk = 445,
  kStrAlertSet = 833,
  kStrIgnitionCalibration = 1128,
  kStrPanicOn = 1129,
  kStrSealOn = 1235,
  kStrSealOff = 1236,
  kStrGroupName = 877,  // "Grupo %d"
};

// One post: window, id, lParam.
struct NotifyPost {
  WindowHandle window;
  uint32_t id;
  intptr_t lParam;
};
struct RoutedEvent {
  int count = 0;
  NotifyPost posts[2] = {};
};

// Copies the event into the state and says what to post (caller holds the lock). Posts to
// no window are left out.
RoutedEvent RouteLinkEvent(UnitState& state, int32_t event, const void* data);

// The library's callback: route under the lock, post after it.
void QLP_CDECL OnLinkEvent(int32_t event, const void* data);

// Services of the platform: posting, the console's strings, the ANSI code page.
struct RoutingServices {
  bool (*post)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = nullptr;
  std::u16string (*loadString)(uint32_t id) = nullptr;
  // Bytes of the system code page to wide text; the portable default takes them as Latin-1.
  std::u16string (*ansiToWide)(const char* text, size_t length) = nullptr;
};
void SetRoutingServices(const RoutingServices& services);

// "Grupo %d" (or the loaded string 877) with the group number.
std::u16string FormatGroupName(int32_t group);

}  // namespace konsol
