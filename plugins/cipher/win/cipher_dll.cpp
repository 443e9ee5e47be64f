/*
 * Entry point of the cipher library; filling the caller's record is its whole job.
 */
#include <windows.h>

#include "framework/app.h"
#include "plugins/cipher/cipher_slots.h"

class CCipherApp : public CWinApp {};
static CCipherApp theApp;
FW_DLL_MAIN()

extern "C" int WINAPI Dll_MainEntry(PluginRecord* record) {
  kn::FillCipherRecord(record);
  return 0;
}
