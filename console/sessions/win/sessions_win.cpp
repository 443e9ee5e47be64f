/*
 * Fills one SessionServices record with plug-in entry points and small lambdas over g_console,
 * then hands it to InstallSessionServices. Plug-in pointers are looked up once, during
 * installation, so the plug-ins have to be loaded by then. The lambdas read g_console when they
 * are called and so see later changes of state. The position-field wrapper works apart from that
 * record: it gathers the current device id and a string loader for each call and passes them to
 * the portable formatter.
 */
#include "console/sessions/win/sessions_win.h"

#include <windows.h>

#include <ctime>
#include <string>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/run_log.h"
#include "console/core/win/text_win.h"
#include "console/core/window_registry.h"
#include "console/sessions/position_fields.h"
#include "console/sessions/sessions.h"

namespace kn {

void InstallConsoleSessions() {
  SessionServices s;
  s.protocol.create = PluginFunction<decltype(s.protocol.create)>(PluginProtocol, ProtocolCreateSlot);
  s.protocol.destroy = PluginFunction<decltype(s.protocol.destroy)>(PluginProtocol, ProtocolDestroySlot);
  s.protocol.build = PluginFunction<decltype(s.protocol.build)>(PluginProtocol, ProtocolBuildCommandSlot);
  s.protocol.feed = PluginFunction<decltype(s.protocol.feed)>(PluginProtocol, ProtocolFeedSlot);
  s.protocol.setKey = PluginFunction<decltype(s.protocol.setKey)>(PluginProtocol, ProtocolSetKeySlot);
  s.protocol.cipherSetKey = PluginFunction<CipherSetKeyFn>(PluginCipher, CipherSetKeySlot);
  s.protocol.cipherEncrypt = PluginFunction<CipherTransformFn>(PluginCipher, CipherEncryptEcbSlot);
  s.protocol.cipherDecrypt = PluginFunction<CipherTransformFn>(PluginCipher, CipherDecryptEcbSlot);
  // A reference, so what is written through t lands in s and goes out with it.
  TransportTable& t = s.transport;
  t.uartStart = PluginFunction<decltype(t.uartStart)>(PluginUart, UartStartSlot);
  t.uartStop = PluginFunction<decltype(t.uartStop)>(PluginUart, UartStopSlot);
  t.uartSend = PluginFunction<decltype(t.uartSend)>(PluginUart, UartSendSlot);
  t.bluelinkWatch = PluginFunction<decltype(t.bluelinkWatch)>(PluginBluetooth, BluelinkWatchSlot);
  t.bluelinkStop = PluginFunction<decltype(t.bluelinkStop)>(PluginBluetooth, BluelinkStopSlot);
  t.bluelinkSend = PluginFunction<decltype(t.bluelinkSend)>(PluginBluetooth, BluelinkSendSlot);
  t.netStart = PluginFunction<decltype(t.netStart)>(PluginNet, NetStartSlot);
  t.netStop = PluginFunction<decltype(t.netStop)>(PluginNet, NetStopSlot);
  t.netSend = PluginFunction<decltype(t.netSend)>(PluginNet, NetSendSlot);
  t.netCloseClient = PluginFunction<decltype(t.netCloseClient)>(PluginNet, NetCloseClientSlot);

  // Addresses, not copies: sessions and console share one list and one current pointer.
  s.sessionList = &g_console.SessionList;
  s.currentSession = &g_console.CurrentSession;
  s.curFunc = [] { return g_console.CurFunc; };
  s.uartSpeed = [] { return g_console.UartSpeed; };
  s.svrPort = [] { return g_console.SvrPort; };
  // Any nonzero flag turns the log on, while LinkOffers accepts only a flag of exactly 1.
  s.autoLog = [] { return g_console.FunctionFlags[FuncAutoLog] != 0; };
  s.listItemCount = [] { return g_console.ListItemCnt; };
  s.listItems = []() -> const uint8_t* { return g_console.ListItems; };
  s.programFolderAnsi = [] {
    char folder[260];
    WideToAnsi(260, folder, g_console.ProgramFolder);
    return std::string(folder);
  };
  s.sessionStamp = [] { return std::string(g_console.SessionStamp); };
  s.toAnsi = [](const char16_t* wide) {
    char out[260];
    WideToAnsi(260, out, reinterpret_cast<const wchar_t*>(wide));
    return std::string(out);
  };
  s.notify = [](int32_t id, int32_t code, const void* data, int32_t n) { NotifyWindow(id, code, data, n); };
  s.broadcast = [] { BroadcastNotify(); };
  // The line is an argument of "%s", so a percent sign in it is printed and not read as a format.
  s.log = [](const char* line) { LogLine("%s", line); };
  typedef int(KN_CDECL * BenchFeedFn)(int type, const void* data);
  // Without the bench function benchFeed stays unset. The lambda copies the pointer because feed
  // ends with this statement.
  if (BenchFeedFn feed = PluginFunction<BenchFeedFn>(PluginBench, BenchFeedSlot))
    s.benchFeed = [feed](int type, const void* data) { feed(type, data); };
  // Subtracted in 64 bits and narrowed last: 600 seconds after the base gives 600.
  s.deviceTimeNow = [] { return uint32_t(int64_t(std::time(nullptr)) - g_console.TimeBase2000); };
  InstallSessionServices(s);
}

int32_t FormatPositionField(wchar_t* out, int fieldId, const uint8_t* record) {
  // The casts between the two character types here and in toAnsi rely on equal size.
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  FieldTextSource source;
  // Without a current session the device id is 0.
  DeviceSession* current = g_console.CurrentSession;
  source.currentDeviceId = current ? Get32(current->deviceInfo + offsetof(DeviceInfo, deviceId)) : 0;
  source.loadString = [](uint32_t id) {
    // Zeroed first, so the loop below finds an end even if nothing is loaded.
    wchar_t text[kFieldTextMax] = {};
    LoadStringText(id, text, kFieldTextMax);
    std::u16string r;
    for (const wchar_t* p = text; *p; ++p) r.push_back(char16_t(*p));
    return r;
  };
  // Four arguments choose the char16_t overload, so this is no recursion.
  return FormatPositionField(reinterpret_cast<char16_t*>(out), fieldId, record, source);
}

}  // namespace kn
