/*
 * Reaches the Windows Bluetooth API without linking to it. The first call that needs the API loads
 * the system library and looks up its functions; if that fails, calls answer with an empty list,
 * false or ERROR_NOT_SUPPORTED. Requests are turned from the seam's plain types into the API's own
 * records, with their size field set, and answers are turned back. One object serves the whole
 * process.
 */
#include "plugins/bl/win/system_bluetooth.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <mutex>

#include "plugins/bl/bluelink.h"

namespace {

// The Bluetooth API's records as its documentation lays them out (8-byte packing).
struct FindRadioParams {
  DWORD dwSize;
};
struct RadioInfo {
  DWORD dwSize;
  ULONGLONG address;
  WCHAR szName[248];
  ULONG ulClassofDevice;
  USHORT lmpSubversion;
  USHORT manufacturer;
};
struct DeviceInfo {
  DWORD dwSize;
  ULONGLONG Address;
  ULONG ulClassofDevice;
  BOOL fConnected;
  BOOL fRemembered;
  BOOL fAuthenticated;
  SYSTEMTIME stLastSeen;
  SYSTEMTIME stLastUsed;
  WCHAR szName[248];
};
struct DeviceSearchParams {
  DWORD dwSize;
  BOOL fReturnAuthenticated;
  BOOL fReturnRemembered;
  BOOL fReturnUnknown;
  BOOL fReturnConnected;
  BOOL fIssueInquiry;
  UCHAR cTimeoutMultiplier;
  HANDLE hRadio;
};
// The system reads and writes these records by offset, so a changed packing option must stop the
// build. Here 4 bytes of size and 4 of padding put the 64-bit address at 8.
static_assert(offsetof(RadioInfo, address) == 8);
// 16 bytes up to the name, 248 x 2 for the name, then 4 + 2 + 2 make 520.
static_assert(sizeof(RadioInfo) == 520);
static_assert(offsetof(DeviceInfo, Address) == 8);
// The address ends at 16, four 4-byte fields reach 32, and two 16-byte times reach 64.
static_assert(offsetof(DeviceInfo, szName) == 64);
static_assert(sizeof(DeviceInfo) == 560);
#if UINTPTR_MAX == 0xFFFFFFFFu
// Six 4-byte fields end at 24; the single byte there is padded to 28 for the handle.
static_assert(offsetof(DeviceSearchParams, hRadio) == 28);
static_assert(sizeof(DeviceSearchParams) == 32);
#endif

// Serial Port Profile: 00001101-0000-1000-8000-00805F9B34FB.
const GUID kSerialPortService = {0x00001101, 0x0000, 0x1000, {0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};
constexpr DWORD kServiceDisable = 0, kServiceEnable = 1;

// WINAPI is part of each type: on 32-bit Windows, a call with another convention would upset the
// stack.
typedef HANDLE(WINAPI* FindFirstRadioFn)(const FindRadioParams*, HANDLE*);
typedef BOOL(WINAPI* FindNextRadioFn)(HANDLE, HANDLE*);
typedef BOOL(WINAPI* FindCloseFn)(HANDLE);
typedef DWORD(WINAPI* GetRadioInfoFn)(HANDLE, RadioInfo*);
typedef BOOL(WINAPI* EnableFn)(HANDLE, BOOL);
typedef HANDLE(WINAPI* FindFirstDeviceFn)(const DeviceSearchParams*, DeviceInfo*);
typedef BOOL(WINAPI* FindNextDeviceFn)(HANDLE, DeviceInfo*);
typedef DWORD(WINAPI* GetDeviceInfoFn)(HANDLE, DeviceInfo*);
typedef DWORD(WINAPI* AuthenticateFn)(HWND, HANDLE, DeviceInfo*, PWSTR, ULONG);
typedef DWORD(WINAPI* SetServiceStateFn)(HANDLE, const DeviceInfo*, const GUID*, DWORD);
typedef DWORD(WINAPI* RemoveDeviceFn)(const ULONGLONG*);

class WinBluetooth : public kn::BluetoothApi {
 public:
  std::vector<kn::BtRadio> FindRadios() override {
    std::vector<kn::BtRadio> out;
    if (!Load()) return out;
    FindRadioParams params{sizeof params};
    HANDLE radio = nullptr;
    // One call yields both the search handle and the first radio. Null means no radio or a
    // failure, and the caller sees an empty list either way.
    HANDLE find = findFirstRadio_(&params, &radio);
    if (!find) return out;
    do {
      if (radio) out.push_back(kn::BtRadio(radio));
      // Cleared so that the previous handle cannot be added twice if a call leaves the variable
      // alone.
      radio = nullptr;
    } while (findNextRadio_(find, &radio));
    // Ends the search only; the radio handles stay open and now belong to the caller.
    findRadioClose_(find);
    return out;
  }
  bool ReadRadioInfo(kn::BtRadio radio) override {
    if (!Load()) return false;
    RadioInfo info{};
    info.dwSize = sizeof info;
    return getRadioInfo_(HANDLE(radio), &info) == ERROR_SUCCESS;
  }
  // Load comes first in the condition, because the function pointers are null until it succeeds.
  bool EnableDiscovery(kn::BtRadio radio) override { return Load() && enableDiscovery_(HANDLE(radio), TRUE); }
  bool EnableIncomingConnections(kn::BtRadio radio) override { return Load() && enableIncoming_(HANDLE(radio), TRUE); }
  void CloseRadio(kn::BtRadio radio) override {
    // A radio is an ordinary Windows handle, so closing it does not need the loaded library.
    if (radio) CloseHandle(HANDLE(radio));
  }
  std::vector<kn::BtDevice> FindDevices(kn::BtRadio radio, const kn::BtSearch& s) override {
    std::vector<kn::BtDevice> out;
    if (!Load()) return out;
    DeviceSearchParams params{};
    params.dwSize = sizeof params;
    params.fReturnAuthenticated = s.returnAuthenticated;
    params.fReturnRemembered = s.returnRemembered;
    params.fReturnUnknown = s.returnUnknown;
    params.fReturnConnected = s.returnConnected;
    params.fIssueInquiry = s.issueInquiry;
    // The API counts in steps of 1.28 seconds, so a value of 5 lets an inquiry run for 6.4
    // seconds, during which this call blocks.
    params.cTimeoutMultiplier = s.timeoutMultiplier;
    params.hRadio = HANDLE(radio);
    DeviceInfo info{};
    info.dwSize = sizeof info;
    HANDLE find = findFirstDevice_(&params, &info);
    if (!find) return out;
    do {
      out.push_back(FromInfo(info));
      // Wiped so that nothing of the last device shows up in the next one; that also clears the
      // size, which is why it is set again.
      std::memset(&info, 0, sizeof info);
      info.dwSize = sizeof info;
    } while (findNextDevice_(find, &info));
    findDeviceClose_(find);
    return out;
  }
  bool ReadDeviceInfo(kn::BtRadio radio, kn::BtDevice& device) override {
    if (!Load()) return false;
    DeviceInfo info = ToInfo(device);
    if (getDeviceInfo_(HANDLE(radio), &info) != ERROR_SUCCESS) return false;
    // Written only on success, so a failed read leaves the caller's device as it was.
    device = FromInfo(info);
    return true;
  }
  uint32_t Authenticate(kn::BtRadio radio, const kn::BtDevice& device, const std::u16string& passkey) override {
    if (!Load()) return ERROR_NOT_SUPPORTED;
    DeviceInfo info = ToInfo(device);
    // The API takes a writable wchar_t buffer, which the const char16_t passkey cannot provide, so
    // it is copied unit by unit. The length passed below leaves out the terminator.
    std::wstring key(passkey.begin(), passkey.end());
    return authenticate_(nullptr, HANDLE(radio), &info, key.data(), ULONG(key.size()));
  }
  uint32_t SetSerialPortService(kn::BtRadio radio, const kn::BtDevice& device, bool enable) override {
    if (!Load()) return ERROR_NOT_SUPPORTED;
    DeviceInfo info = ToInfo(device);
    return setServiceState_(HANDLE(radio), &info, &kSerialPortService, enable ? kServiceEnable : kServiceDisable);
  }
  uint32_t RemoveDevice(uint64_t address) override {
    if (!Load()) return ERROR_NOT_SUPPORTED;
    const ULONGLONG a = address;
    return removeDevice_(&a);
  }

 private:
  static kn::BtDevice FromInfo(const DeviceInfo& info) {
    kn::BtDevice d;
    // The API's field is 64 bits wide; bits outside the mask never reach the caller.
    d.address = info.Address & kn::kBtAddressMask;
    // Bounded by the array as well as by the terminator, since a name that fills all 248 units
    // would have none.
    size_t n = 0;
    while (n < 248 && info.szName[n]) ++n;
    d.name.assign(reinterpret_cast<const char16_t*>(info.szName), n);
    d.connected = info.fConnected;
    d.remembered = info.fRemembered;
    d.authenticated = info.fAuthenticated;
    return d;
  }
  static DeviceInfo ToInfo(const kn::BtDevice& d) {
    DeviceInfo info{};
    info.dwSize = sizeof info;
    info.Address = d.address;
    info.fConnected = d.connected;
    info.fRemembered = d.remembered;
    info.fAuthenticated = d.authenticated;
    // Leaves the last unit of the zeroed record as terminator: a name of 300 units is cut to 247.
    const size_t n = d.name.size() < 247 ? d.name.size() : 247;
    std::memcpy(info.szName, d.name.data(), n * sizeof(WCHAR));
    return info;
  }

  // Loaded by full path from the system folder on first use.
  bool Load() {
    // Threads that arrive during the first attempt wait for its result. An attempt that returns
    // without a library is not repeated, so the API then stays unavailable to this object.
    std::call_once(once_, [this] {
      wchar_t dir[MAX_PATH];
      const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
      // A result of MAX_PATH or more is the size that would be needed, and dir then holds no
      // usable path.
      if (n == 0 || n >= MAX_PATH) return;
      // Tried in order; the second is opened only if the first is absent or lacks one of the
      // functions.
      for (const wchar_t* name : {L"\\bthprops.cpl", L"\\irprops.cpl"}) {
        std::wstring path = std::wstring(dir, n) + name;
        HMODULE m = LoadLibraryExW(path.c_str(), nullptr, 0);
        if (m && Bind(m)) return;
        // Some pointers may already refer to this library, but loaded_ is still false, so no
        // method calls them.
        if (m) FreeLibrary(m);
      }
    });
    return loaded_;
  }
  template <typename F>
  static bool Get(HMODULE m, const char* name, F& f) {
    // GetProcAddress returns one generic type; F, taken from the member passed in, supplies the
    // real signature.
    f = reinterpret_cast<F>(GetProcAddress(m, name));
    return f != nullptr;
  }
  bool Bind(HMODULE m) {
    // All or nothing: the chain stops at the first missing name, so loaded_ is true only when each
    // pointer is set.
    loaded_ =
        Get(m, "BluetoothFindFirstRadio", findFirstRadio_) && Get(m, "BluetoothFindNextRadio", findNextRadio_) &&
        Get(m, "BluetoothFindRadioClose", findRadioClose_) && Get(m, "BluetoothGetRadioInfo", getRadioInfo_) &&
        Get(m, "BluetoothEnableDiscovery", enableDiscovery_) &&
        Get(m, "BluetoothEnableIncomingConnections", enableIncoming_) &&
        Get(m, "BluetoothFindFirstDevice", findFirstDevice_) && Get(m, "BluetoothFindNextDevice", findNextDevice_) &&
        Get(m, "BluetoothFindDeviceClose", findDeviceClose_) && Get(m, "BluetoothGetDeviceInfo", getDeviceInfo_) &&
        Get(m, "BluetoothAuthenticateDevice", authenticate_) && Get(m, "BluetoothSetServiceState", setServiceState_) &&
        Get(m, "BluetoothRemoveDevice", removeDevice_);
    return loaded_;
  }

  std::once_flag once_;
  bool loaded_ = false;
  FindFirstRadioFn findFirstRadio_ = nullptr;
  FindNextRadioFn findNextRadio_ = nullptr;
  FindCloseFn findRadioClose_ = nullptr;
  GetRadioInfoFn getRadioInfo_ = nullptr;
  EnableFn enableDiscovery_ = nullptr;
  EnableFn enableIncoming_ = nullptr;
  FindFirstDeviceFn findFirstDevice_ = nullptr;
  FindNextDeviceFn findNextDevice_ = nullptr;
  FindCloseFn findDeviceClose_ = nullptr;
  GetDeviceInfoFn getDeviceInfo_ = nullptr;
  AuthenticateFn authenticate_ = nullptr;
  SetServiceStateFn setServiceState_ = nullptr;
  RemoveDeviceFn removeDevice_ = nullptr;
};

}  // namespace

namespace kn {
BluetoothApi& SystemBluetoothApi() {
  // Built on the first call, so a global initialiser in another source file can use it whatever
  // the order in which files are initialised.
  static WinBluetooth api;
  return api;
}
}  // namespace kn
