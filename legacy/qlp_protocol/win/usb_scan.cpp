/*
 * Looks for a unit on the USB serial ports by trying the handshake on each candidate in the order
 * they are visited. The first port that answers is wrapped in a transport and ends the search;
 * when none does, the result is null and `port` is left untouched.
 */
#include <string>

#include "common/win/serial_comm_win.h"
#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/config_image.h"
#include "legacy/qlp_protocol/win/link_transports.h"
#include "legacy/qlp_protocol/win/system_code_page.h"

namespace qlp {

std::unique_ptr<LinkTransport> MakeSerialTransport(HANDLE port, int32_t kind, int32_t number, int32_t baud);

std::unique_ptr<LinkTransport> ScanUsbSerialPorts(int32_t baud, int32_t* port) {
  std::unique_ptr<LinkTransport> found;
  kn::VisitSerialComm([&](const kn::SerialCommValue& v) {
    const int32_t number = UsbScanPort(v);
    // Returning true moves on to the next entry and false stops the visit. Entries without a
    // positive number are not USB candidates.
    if (number <= 0) return true;
    const std::wstring device = L"\\\\.\\" + std::wstring(v.data.begin(), v.data.end());
    HANDLE h = OpenSerialWithHandshake(device, LKIND_USB, baud);
    if (h == INVALID_HANDLE_VALUE) return true;
    *port = number;
    // The transport takes over the open handle, and keeps the number because a later Reopen builds
    // the device name from it.
    found = MakeSerialTransport(h, LKIND_USB, number, baud);
    return false;
  });
  return found;
}

// The frames' texts and the configuration image's texts alike.
void UseSystemCodePage() {
  SetAnsiConverter(&SystemAnsiByte);
  SetUnitCodePage(&SystemCodePage());
}

}  // namespace qlp
