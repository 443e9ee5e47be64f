/*
 * Loads the plug-in libraries from the program folder, checks each against a table of expected
 * kind and slot count, and switches off the functions that depend on one that fails. LoadPlugins
 * then probes both sets of language libraries, settles on a language and loads its library.
 * Function flags are only ever cleared here, so the caller sets them, along with ProgramFolder and
 * Group, beforehand. Module handling goes through the ModuleLoader passed in.
 */
#include "console/core/plugin_host.h"

#include <initializer_list>

namespace kn {

namespace {
// Bit f stands for FunctionFlags[f]: LinkTcpServer and LinkUdpServer, 4 and 5, give 16 + 32 = 48.
constexpr uint32_t Bits(std::initializer_list<int> flags) {
  uint32_t m = 0;
  for (int f : flags) m |= 1u << f;
  return m;
}

const wchar_t* const kLanguageNames[3] = {L"LangEng", L"LangPor", L"LangChn"};
const wchar_t* const kLegacyLanguageNames[3] = {L"Res_Ang", L"Res_Lus", L"Res_Sin"};

std::wstring LibraryPath(const ConsoleState& s, const wchar_t* base) {
  return std::wstring(s.ProgramFolder) + base + L".dll";
}

// Loads the library only to learn whether it is there and frees it at once.
bool Probe(const ConsoleState& s, ModuleLoader& loader, const wchar_t* base) {
  void* m = loader.Load(LibraryPath(s, base));
  if (!m) return false;
  loader.Free(m);
  return true;
}

bool AnyPresent(const int32_t (&present)[3]) { return present[0] || present[1] || present[2]; }
}  // namespace

// The row order has to match the plug-in indexes such as PluginBench, because LoadPlugins uses one
// index for this table and for host.plugins. A function can depend on several rows: LinkBluetooth
// needs cipher, bl and protocol, and losing one of them clears it.
const PluginSpec kPluginSpecs[kPluginCount] = {
    {L"cipher", PluginKindCipher, 3,
     Bits({LinkUart, LinkUsb, LinkBluetooth, LinkTcpServer, LinkUdpServer, LinkUartBench, LinkUsbBench})},
    {L"uartlink", PluginKindUart, 3, Bits({LinkUart, LinkUsb, LinkUartBench, LinkUsbBench, FuncGpsFieldTest})},
    {L"bl", PluginKindBluetooth, 8, Bits({LinkBluetooth})},
    {L"net", PluginKindNet, 5, Bits({LinkTcpServer, LinkUdpServer})},
    {L"protocol", PluginKindProtocol, 6,
     Bits({LinkOffline, LinkUart, LinkUsb, LinkBluetooth, LinkTcpServer, LinkUdpServer, LinkUartBench, LinkUsbBench})},
    {L"bench", PluginKindBench, 7, Bits({LinkUartBench, LinkUsbBench})},
    {L"nmea", PluginKindNmea, 1, Bits({FuncGpsFieldTest})},
};

PluginHost g_plugins{};

void SettleCurLanguage(ConsoleState& s) {
  const int32_t(&present)[3] = s.Group == GroupCurrent ? s.LanguagePresent : s.LegacyLanguagePresent;
  if (s.CurLanguage >= 0 && s.CurLanguage <= 2 && present[s.CurLanguage]) return;
  // Counts down, so with 0 and 2 present and the current language missing, 2 is chosen. With none
  // present CurLanguage stays as it was.
  for (int i = 2; i >= 0; --i) {
    if (present[i]) {
      s.CurLanguage = i;
      return;
    }
  }
}

int LoadPlugins(ConsoleState& s, PluginHost& host, ModuleLoader& loader) {
  // Earlier handles are overwritten, not freed, so this expects a host whose modules have already
  // been released.
  host = PluginHost{};
  s.LoadedPluginCount = 0;
  // One record for every plug-in, not cleared between them; zeroed once so that a
  // library that writes nothing is judged by defined values.
  PluginRecord record{};
  for (int i = 0; i < kPluginCount; ++i) {
    const PluginSpec& spec = kPluginSpecs[i];
    PluginModule& p = host.plugins[i];
    p.module = loader.Load(LibraryPath(s, spec.baseName));
    bool accepted = false;
    if (DllMainEntryFn entry = p.module ? loader.FindEntry(p.module) : nullptr) {
      // The bench plug-in needs the resource module in the record before its entry runs.
      if (i == PluginBench) record.resourceModule = loader.ResourceModule();
      entry(&record);
      if (record.kind == spec.kind && record.count == spec.count) {
        for (uint32_t k = 0; k < spec.count; ++k) p.slots[k] = record.slots[k];
        accepted = true;
        // A single null slot rejects the whole plug-in. Its module and copied slots stay in the
        // host, so accepted has to be checked before a slot is called.
        for (uint32_t k = 0; k < spec.count; ++k)
          if (!p.slots[k]) accepted = false;
      }
    }
    p.accepted = accepted;
    if (accepted) {
      if (s.LoadedPluginCount < kMaxLoadedPlugins) {
        LoadedPlugin& e = s.LoadedPluginTable[s.LoadedPluginCount++];
        size_t k = 0;
        // At most 31 characters are copied, leaving room for the terminator in the 32-character
        // field.
        for (; spec.baseName[k] && k < 31; ++k) e.name[k] = spec.baseName[k];
        e.name[k] = 0;
        e.version = int32_t(record.version);
      }
    } else {
      for (int f = 0; f < kFunctionCount; ++f)
        if (spec.flagsCleared & (1u << f)) s.FunctionFlags[f] = 0;
    }
  }

  for (int i = 0; i < 3; ++i) s.LanguagePresent[i] = Probe(s, loader, kLanguageNames[i]) ? 1 : 0;
  for (int i = 0; i < 3; ++i) s.LegacyLanguagePresent[i] = Probe(s, loader, kLegacyLanguageNames[i]) ? 1 : 0;
  // Both sets need at least one library, whichever group is in use. On this return the plug-ins
  // stay loaded but no language library is.
  if (!AnyPresent(s.LanguagePresent) || !AnyPresent(s.LegacyLanguagePresent)) return kNoLanguageLibrary;

  SettleCurLanguage(s);
  // The legacy group settles on a legacy language but loads the console's library of the
  // same index, which may be missing: that is reported like no library at all.
  return LoadLanguageLibrary(s, host, loader);
}

int LoadLanguageLibrary(ConsoleState& s, PluginHost& host, ModuleLoader& loader) {
  int index = s.CurLanguage >= 0 && s.CurLanguage <= 2 ? s.CurLanguage : 0;
  std::wstring path = LibraryPath(s, kLanguageNames[index]);
  if (host.languageModule) {
    // Resource lookups are detached before the library is freed, so they never refer to an
    // unloaded module.
    loader.SetResourceModule(nullptr);
    loader.Free(host.languageModule);
  }
  host.languageModule = loader.Load(path);
  loader.SetResourceModule(host.languageModule);
  return host.languageModule ? 0 : kNoLanguageLibrary;
}

void FreePlugins(PluginHost& host, ModuleLoader& loader) {
  for (int i : {PluginUart, PluginNet, PluginBluetooth, PluginProtocol, PluginBench, PluginNmea}) {
    PluginModule& p = host.plugins[i];
    if (p.module) loader.Free(p.module);
    // The cleared entry makes a second call harmless, since its module is then null.
    p = PluginModule{};
  }
  if (host.languageModule) {
    loader.SetResourceModule(nullptr);
    loader.Free(host.languageModule);
    host.languageModule = nullptr;
  }
}

}  // namespace kn
