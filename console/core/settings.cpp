/*
 * Moves settings between two Profile objects and the console state. ReadSettings supplies a
 * default for each missing key and replaces out-of-range choices, so it can run on empty files.
 * SettleCurFunc then reconciles the chosen link with FunctionFlags and has to run again after
 * flags are cleared. The writers each save their own group of keys, so one changed setting can be
 * stored without rewriting the rest.
 */
#include "console/core/settings.h"

#include <cstdio>

namespace kn {

const char* const kFunctionKeys[kFunctionCount] = {"Offline", "UartCfg",     "UsbCfg",    "BlCfg",
                                                   "Tcp",     "Udp",         "UartBench", "UsbBench",
                                                   "AutoLog", "AutoUpgrade", "Help",      "GpsFieldTest"};

namespace {
const char kFunction[] = "FUNCTION";
const char kConfig[] = "CONFIG";
const char kPosition[] = "POSITION";

void ListItemKey(char (&key)[24], int i) { std::snprintf(key, sizeof key, "%s%d", "ListItem", i); }
}  // namespace

void ReadSettings(ConsoleState& s, Profile& func, Profile& ksq) {
  for (int i = 0; i < kFunctionCount; ++i) s.StartDialogLinkTable[i] = 0;
  for (int i : {0, 1, 2, 4, 5}) s.StartDialogLinkTable[i] = 1;

  for (int i = 0; i < kFunctionCount; ++i) s.FunctionFlags[i] = func.ReadInt(kFunction, kFunctionKeys[i], 0);
  s.SyncDateTime = func.ReadInt(kFunction, "SyncDateTime", 0);

  s.Group = ksq.ReadInt(kConfig, "Group", GroupCurrent);
  if (s.Group != GroupLegacy && s.Group != GroupCurrent) s.Group = GroupCurrent;
  s.CurFunc = ksq.ReadInt(kConfig, "CurFunc", 0);
  // Link types share the first eight indexes of FunctionFlags, 0 to 7; a stored 9 therefore
  // becomes LinkNone.
  if (s.CurFunc < 0 || s.CurFunc > 7) s.CurFunc = LinkNone;
  s.SvrPort = ksq.ReadInt(kConfig, "SvrPort", 0);
  s.ComPort = ksq.ReadInt(kConfig, "ComPort", 1);
  s.UartSpeed = ksq.ReadInt(kConfig, "UartSpeed", 115200);
  s.CurLanguage = ksq.ReadInt(kConfig, "CurLanguage", 0);
  // 3 is kept: language settling picks a present one.
  if (s.CurLanguage < 0 || s.CurLanguage > 3) s.CurLanguage = 0;

  s.PosFullScreen = ksq.ReadInt(kPosition, "PosFullScreen", 0);
  s.PosFocusLatest = ksq.ReadInt(kPosition, "PosFocusLatest", 1);
  s.ListItemCnt = ksq.ReadInt(kPosition, "ListItemCnt", 0);
  // A missing count reads as 0 and so also brings in the four default items.
  if (s.ListItemCnt < 1 || s.ListItemCnt > 255) {
    s.ListItemCnt = 4;
    const uint8_t defaults[] = {4, 1, 2, 50};
    for (int i = 0; i < 4; ++i) s.ListItems[i] = defaults[i];
  } else {
    for (int i = 0; i < s.ListItemCnt; ++i) {
      char key[24];
      // Keys count from 1 while the array counts from 0: ListItem1 fills ListItems[0].
      ListItemKey(key, i + 1);
      s.ListItems[i] = uint8_t(ksq.ReadInt(kPosition, key, 0));
    }
  }
}

void SettleCurFunc(ConsoleState& s) {
  // The range is tested before the flag is looked up, so a CurFunc outside 0 to 7 never indexes
  // FunctionFlags.
  if (s.CurFunc >= 0 && s.CurFunc <= 7 && s.FunctionFlags[s.CurFunc]) return;
  // The lowest enabled index wins: with only flags 2 and 4 set, CurFunc becomes 2. Flags from 8 up
  // are not links and are not considered.
  for (int i = 0; i <= 7; ++i) {
    if (s.FunctionFlags[i]) {
      s.CurFunc = i;
      return;
    }
  }
  s.CurFunc = LinkNone;
}

void WriteLinkSettings(const ConsoleState& s, Profile& ksq) {
  ksq.WriteInt(kConfig, "CurFunc", s.CurFunc);
  ksq.WriteInt(kConfig, "SvrPort", s.SvrPort);
  ksq.WriteInt(kConfig, "ComPort", s.ComPort);
  ksq.WriteInt(kConfig, "UartSpeed", s.UartSpeed);
  ksq.WriteInt(kConfig, "Group", s.Group);
  // Written from the constant, not from the state, and ReadSettings does not read it back.
  ksq.WriteInt(kConfig, "PacketVersion", kPacketVersion);
  WriteLanguageSetting(s, ksq);
}

void WriteLanguageSetting(const ConsoleState& s, Profile& ksq) { ksq.WriteInt(kConfig, "CurLanguage", s.CurLanguage); }

void WritePosFullScreen(const ConsoleState& s, Profile& ksq) {
  ksq.WriteInt(kPosition, "PosFullScreen", s.PosFullScreen);
}

void WritePosFocusLatest(const ConsoleState& s, Profile& ksq) {
  ksq.WriteInt(kPosition, "PosFocusLatest", s.PosFocusLatest);
}

void WriteListItems(const ConsoleState& s, Profile& ksq) {
  ksq.WriteInt(kPosition, "ListItemCnt", s.ListItemCnt);
  // Bounds the loop whatever the count holds: -1 writes no items. Keys left from a longer earlier
  // list are not removed here.
  int n = s.ListItemCnt < 0 ? 0 : (s.ListItemCnt > 256 ? 256 : s.ListItemCnt);
  for (int i = 0; i < n; ++i) {
    char key[24];
    ListItemKey(key, i + 1);
    ksq.WriteInt(kPosition, key, s.ListItems[i]);
  }
}

}  // namespace kn
