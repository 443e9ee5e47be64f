#pragma once
// The console's process-wide state: what start-up sets and the dialogs read, all on the
// user-interface thread except the two lists.
#include <cstdint>

#include "common/locked_list.h"

namespace kn {

struct DeviceSession;

// CurFunc values.
enum LinkType : int32_t {
  LinkOffline = 0,
  LinkUart = 1,
  LinkUsb = 2,
  LinkBluetooth = 3,
  LinkTcpServer = 4,
  LinkUdpServer = 5,
  LinkUartBench = 6,
  LinkUsbBench = 7,
  LinkNone = 12,
};

// FunctionFlags indexes after the eight link types.
enum FunctionIndex : int {
  FuncAutoLog = 8,
  FuncAutoUpgrade = 9,
  FuncHelp = 10,
  FuncGpsFieldTest = 11,
  kFunctionCount = 12,
};

// Which units the console works with (ksq.ini Group).
enum UnitGroup : int32_t { GroupLegacy = 0, GroupCurrent = 1 };

enum Language : int32_t { LanguageEnglish = 0, LanguagePortuguese = 1, LanguageChinese = 2 };

constexpr int32_t kPacketVersion = 420;
constexpr int kMaxLoadedPlugins = 20;

struct LoadedPlugin {
  wchar_t name[32];
  int32_t version;
};

struct ConsoleState {
  wchar_t ProgramFolder[260];  // ends with a backslash
  char RunLogPath[260];        // ANSI
  int64_t TimeBase2000;        // C calendar time of 2000-01-01 00:00:00 local time
  char SessionStamp[16];
  wchar_t WindowTitle[80];
  int32_t PacketVersion;
  int32_t FunctionFlags[kFunctionCount];
  int32_t StartDialogLinkTable[kFunctionCount];
  int32_t CurFunc;
  int32_t SvrPort;
  int32_t ComPort;
  int32_t UartSpeed;
  int32_t LanguagePresent[3];
  int32_t LegacyLanguagePresent[3];
  int32_t CurLanguage;
  int32_t PosFocusLatest;
  int32_t PosFullScreen;
  int32_t SyncDateTime;
  int32_t ListItemCnt;
  int32_t Group;  // UnitGroup
  int32_t ShowStartAgain;
  uint8_t ListItems[256];
  LockedList WindowRegistry;  // WindowEntry
  DeviceSession* CurrentSession;
  LockedList SessionList;  // DeviceSession*
  LoadedPlugin LoadedPluginTable[kMaxLoadedPlugins];
  int32_t LoadedPluginCount;
  // Self-test: the chosen project and the unit under test.
  int32_t BenchModelCode;
  int32_t BenchDeviceType;
  uint8_t BenchResultFlags[2];
  int32_t BenchUnitRow;
};

// The one console state. Both lists are initialised during static initialisation and
// freed at process exit.
extern ConsoleState g_console;

// Sets every field to zero but keeps the two lists' mutexes (their nodes are dropped).
void ClearConsoleState(ConsoleState& state);

}  // namespace kn
