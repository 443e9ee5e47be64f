#pragma once
// The legacy link's transports on Windows: serial and USB serial ports (overlapped I/O,
// the open handshake, the paced writes of kind 6), the UDP and TCP servers and the TCP
// client, the scan of USB serial ports, and the system code page for texts.
#include <windows.h>

#include <memory>
#include <string>

#include "legacy/qlp_protocol/link_types.h"
#include "legacy/qlp_protocol/transport.h"

namespace qlp {

// Opens the transport of a link kind as the open export does: serial kinds by "\\.\COM%d"
// with the handshake, kinds 4 and 5 as servers on the port, kind 7 as a client of
// 127.0.0.1. Null with the export's result code in `error` when it cannot.
std::unique_ptr<LinkTransport> OpenLinkTransport(int32_t kind, int32_t port, int32_t baud, int32_t* error);

// Tries the USB serial ports of the serial-port map in its order with the handshake; the
// first that answers becomes a kind-3 transport and its COM number goes to `port`.
std::unique_ptr<LinkTransport> ScanUsbSerialPorts(int32_t baud, int32_t* port);

// Texts of the frames go through the system code page from here on.
void UseSystemCodePage();

// Serial pieces, exposed for the scan and the tests.
bool ConfigureSerialPort(HANDLE port, int32_t kind, int32_t baud);
HANDLE OpenSerialWithHandshake(const std::wstring& device, int32_t kind, int32_t baud);

}  // namespace qlp
