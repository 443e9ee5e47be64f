#pragma once
// Codes in wParam of the posted WM_USER+100 notifications, and the dialog ids that
// receive them.

namespace kn {

enum NotifyCode : int {
  NotifySessionOpened = 1,        // link id of the new session (never a pointer), to 102
  NotifyBluetoothLost = 2,        // none, to 102
  NotifyLinkLost = 3,             // link id, to 102
  NotifyLinkGone = 4,             // null, to every registered dialog
  NotifyPositionReceived = 5,     // link id, i32 record index in positions, to 132 and 165
  NotifyTimedOut = 6,             // link id
  NotifyAccepted = 7,             // link id
  NotifyRefused = 8,              // link id
  NotifyConfigReceived = 9,       // link id, to 133
  NotifyDeviceInfo = 10,          // link id, to 102
  NotifyDeviceInfoTimedOut = 11,  // link id, to 102
  NotifyNmeaData = 12,            // u32 length n, n bytes of NMEA text, to 153
  NotifyBenchProgress = 13,       // to 159
  NotifyBenchResult = 14,
  NotifyBenchQuestion = 15,
  NotifyBenchDone = 16,
  NotifyScanNoRadio = 17,  // none, to 160
  NotifyScanDevice = 18,   // BluetoothDeviceRecord (92 bytes), to 160
  NotifyScanDone = 19,
  NotifyPairFailed = 20,
  NotifyPaired = 21,
  NotifyRs232Data = 22,      // none, to 162
  NotifyNetLinkLost = 23,    // link id, to 102
  NotifyUploadDone = 24,     // link id, to 102
  NotifyPasswordReset = 25,  // link id, to 102
  NotifyBenchText = 26,      // to 159
};

}  // namespace kn
