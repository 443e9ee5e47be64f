#pragma once
// The seam between VekKonsol and its plug-in libraries: the record Dll_MainEntry fills,
// the plug-in kinds and the callback types. Layouts assume the 32-bit build.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define KN_CDECL __cdecl
#define KN_STDCALL __stdcall
#else
#define KN_CDECL
#define KN_STDCALL
#endif

extern "C" {

typedef void (*PluginSlot)(void);

struct PluginRecord {
  uint32_t kind;
  uint32_t version;  // major*100 + minor*10 + build
  uint32_t count;    // slots written
  PluginSlot slots[256];
  void* resourceModule;  // set by the console; read only by the self-test plug-in
};

enum PluginKind : uint32_t {
  PluginKindUart = 1,
  PluginKindNet = 2,
  PluginKindBluetooth = 3,
  PluginKindProtocol = 4,
  PluginKindNmea = 5,
  PluginKindBench = 6,
  PluginKindCipher = 7,
};

struct ProtocolContext;

typedef void(KN_CDECL* TransportEventCallback)(int event, int link, const uint8_t* data, int length);
typedef int(KN_CDECL* ProtocolEventCallback)(ProtocolContext* context, int code, const void* data, int length);
typedef int(KN_CDECL* BenchRequestCallback)(int step, int type, const void* data);

typedef void(KN_CDECL* CipherSetKeyFn)(const uint8_t* key);
typedef void(KN_CDECL* CipherTransformFn)(const uint8_t* in, uint8_t* out, uint16_t length);

typedef int(KN_STDCALL* DllMainEntryFn)(PluginRecord* record);

}  // extern "C"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(PluginRecord, slots) == 12);
static_assert(offsetof(PluginRecord, resourceModule) == 1036, "resource module at byte 1036");
static_assert(sizeof(PluginRecord) == 1040);
#endif

namespace kn {
// Writes a plug-in's kind, version and slots into the caller's record, nothing else.
template <size_t N>
inline void FillPluginRecord(PluginRecord* record, uint32_t kind, uint32_t version, PluginSlot const (&slots)[N]) {
  static_assert(N <= 256);
  record->kind = kind;
  record->version = version;
  record->count = N;
  for (size_t i = 0; i < N; ++i) record->slots[i] = slots[i];
}
template <typename F>
inline PluginSlot Slot(F* f) {
  return reinterpret_cast<PluginSlot>(f);
}
}  // namespace kn
