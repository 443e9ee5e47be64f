/*
 * Exports the entry point, which passes the record to BenchEnter and returns 0.
 */
#include <windows.h>

#include "framework/app.h"
#include "plugins/bench/win/bench_win.h"

class CbenchApp : public CWinApp {};
static CbenchApp theApp;
FW_DLL_MAIN()

extern "C" int WINAPI Dll_MainEntry(PluginRecord* record) {
  kn::BenchEnter(record);
  return 0;
}
