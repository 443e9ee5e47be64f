// The NMEA parser plug-in: kind 5, one slot.
#include <windows.h>

#include "framework/app.h"
#include "plugins/plugin_api.h"
#include "standins/nmea/nmea_parser.h"

static constexpr uint32_t kNmeaVersion = 100;

// Slot 0: the chunk's bytes into the caller's record; returns the sentences taken.
extern "C" int KN_CDECL NmeaParse(const uint8_t* bytes, int n, uint8_t* fix) {
  if (!bytes || n <= 0 || !fix) return 0;
  return kn::ParseIntoRecord(bytes, size_t(n), fix);
}

class CNmeaApp : public CWinApp {};
static CNmeaApp theApp;
FW_DLL_MAIN()

extern "C" int WINAPI Dll_MainEntry(PluginRecord* record) {
  const PluginSlot slots[] = {kn::Slot(&NmeaParse)};
  kn::FillPluginRecord(record, PluginKindNmea, kNmeaVersion, slots);
  return 0;
}
