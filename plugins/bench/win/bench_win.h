#pragma once
// The bench plug-in's process-wide state and slots (Windows shell).
#include <windows.h>

#include <string>

#include "plugins/bench/bench_sequencer.h"
#include "plugins/bench/bench_slots.h"

extern "C" {
int KN_CDECL BenchListProjects(kn::BenchProjectRow* rows, int* used);
int KN_CDECL BenchGetRows(int kind, int row, kn::BenchItemRow* out);
int KN_CDECL BenchItemKind(int item);
int KN_CDECL BenchSaveProject(int project, const kn::BenchItemRow* rows, int count);
void* KN_CDECL BenchRun(BenchRequestCallback callback);
int KN_CDECL BenchFeed(int type, const void* data);
int KN_CDECL BenchSetResourceHandle(void* module);
}

namespace kn {
// Dll_MainEntry: resource module from the record, bench.ini of the module's folder, the slots.
void BenchEnter(PluginRecord* record);
// Reads "<folder>bench.ini" (folder ends with a backslash).
void BenchLoadSettings(const std::wstring& folder);
// Waits of the test thread (tests shorten them).
BenchTimings& BenchRunTimings();
}  // namespace kn
