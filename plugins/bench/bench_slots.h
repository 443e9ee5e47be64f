#pragma once
// The bench plug-in's slots in table order, and the Bluetooth step as the host maps it.
#include <cstdint>

#include "plugins/bench/bench_items.h"
#include "plugins/plugin_api.h"

extern "C" {
typedef int(KN_CDECL* BenchListProjectsFn)(kn::BenchProjectRow* rows, int* used);
typedef int(KN_CDECL* BenchGetRowsFn)(int kind, int row, kn::BenchItemRow* out);
typedef int(KN_CDECL* BenchItemKindFn)(int item);
typedef int(KN_CDECL* BenchSaveProjectFn)(int project, const kn::BenchItemRow* rows, int count);
typedef void*(KN_CDECL* BenchRunFn)(BenchRequestCallback callback);  // the test thread's handle
typedef int(KN_CDECL* BenchFeedFn)(int type, const void* data);
typedef int(KN_CDECL* BenchSetResourceHandleFn)(void* module);

// Slot 6 of the Bluetooth plug-in, which the host calls for the Bluetooth step.
typedef int(KN_CDECL* BluelinkAuthenticateFn)(const uint8_t* address);
}

namespace kn {

constexpr uint32_t kBenchVersion = 104;
constexpr uint32_t kBenchSlotCount = 7;

// Results of the Bluetooth step (7) as the host reports them.
constexpr int BenchBlNoRadio = 14;
constexpr int BenchBlNotAuthenticated = 15;

// The host's answer to the Bluetooth step: the plug-in's authentication of the unit's
// address. Without the Bluetooth plug-in (its slot empty) the step fails as on a PC without
// a radio instead of calling through the empty slot.
inline int BenchBluetoothStep(BluelinkAuthenticateFn authenticate, const uint8_t address[6]) {
  if (!authenticate) return BenchBlNoRadio;
  const int r = authenticate(address);
  return r == 0 ? 0 : r == 5 ? BenchBlNoRadio : BenchBlNotAuthenticated;
}

}  // namespace kn
