#pragma once
// Loading, checking and freeing of the plug-in libraries and the language library.
#include <cstdint>
#include <string>

#include "console/core/console_state.h"
#include "plugins/plugin_api.h"

namespace kn {

// Loading order.
enum PluginIndex : int {
  PluginCipher = 0,
  PluginUart,
  PluginBluetooth,
  PluginNet,
  PluginProtocol,
  PluginBench,
  PluginNmea,
  kPluginCount,
};

constexpr int kMaxPluginSlots = 8;

struct PluginSpec {
  const wchar_t* baseName;
  uint32_t kind;
  uint32_t count;
  uint32_t flagsCleared;  // bit i: FunctionFlags[i] is cleared when the plug-in is refused
};
extern const PluginSpec kPluginSpecs[kPluginCount];

// Slot positions in each plug-in's table.
enum CipherSlot : int { CipherSetKeySlot, CipherEncryptEcbSlot, CipherDecryptEcbSlot };
enum UartSlot : int { UartStartSlot, UartStopSlot, UartSendSlot };
enum BluelinkSlot : int {
  BluelinkScanSlot,
  BluelinkPairSlot,
  BluelinkWatchSlot,
  BluelinkStopSlot,
  BluelinkSendSlot,
  BluelinkRemoveDeviceSlot,
  BluelinkAuthenticateSlot,
  BluelinkSetAddressSlot,
};
enum NetSlot : int { NetStartSlot, NetStopSlot, NetSendSlot, NetCloseClientSlot, NetSetTimeoutSlot };
enum ProtocolSlot : int {
  ProtocolCreateSlot,
  ProtocolDestroySlot,
  ProtocolBuildCommandSlot,
  ProtocolFeedSlot,
  ProtocolSetKeySlot,
  ProtocolCrc16Slot,
};
enum BenchSlot : int {
  BenchListProjectsSlot,
  BenchGetRowsSlot,
  BenchItemKindSlot,
  BenchSaveProjectSlot,
  BenchRunSlot,
  BenchFeedSlot,
  BenchSetResourceHandleSlot,
};
enum NmeaSlot : int { NmeaParseSlot };

struct PluginModule {
  void* module;  // kept even when the plug-in is refused
  PluginSlot slots[kMaxPluginSlots];
  bool accepted;
};

// Plug-in handles and function tables, apart from the console state.
struct PluginHost {
  PluginModule plugins[kPluginCount];
  void* languageModule;
};
extern PluginHost g_plugins;

// A slot of a plug-in as its function type, or null when the plug-in was not accepted.
template <typename Fn>
Fn PluginFunction(PluginIndex plugin, int slot) {
  const PluginModule& p = g_plugins.plugins[plugin];
  return p.accepted ? reinterpret_cast<Fn>(p.slots[slot]) : nullptr;
}

// How libraries are reached: LoadLibraryW and friends in the program, fakes in tests.
class ModuleLoader {
 public:
  virtual ~ModuleLoader() = default;
  virtual void* Load(const std::wstring& path) = 0;  // null when it cannot be loaded
  virtual void Free(void* module) = 0;
  virtual DllMainEntryFn FindEntry(void* module) = 0;  // Dll_MainEntry, or null
  virtual void* ResourceModule() = 0;                  // the program's current one
  virtual void SetResourceModule(void* module) = 0;    // null: the program's own
};

constexpr int kNoLanguageLibrary = -999;

// Returns 0, or kNoLanguageLibrary when a group has no language library at all or the
// one the settled CurLanguage names cannot be loaded.
int LoadPlugins(ConsoleState& state, PluginHost& host, ModuleLoader& loader);
// Loads LangEng/LangPor/LangChn by CurLanguage as the resource module, freeing the one
// before. 0, or kNoLanguageLibrary when it cannot be loaded (the program's own resources
// then serve).
int LoadLanguageLibrary(ConsoleState& state, PluginHost& host, ModuleLoader& loader);
// Frees uartlink, net, bl, protocol, bench, nmea and the language library; the cipher
// stays loaded until the process ends.
void FreePlugins(PluginHost& host, ModuleLoader& loader);
// CurLanguage stays when that language of the group is present, else becomes the
// highest present one.
void SettleCurLanguage(ConsoleState& state);

}  // namespace kn
