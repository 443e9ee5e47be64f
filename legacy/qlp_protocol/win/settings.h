#pragma once
// The library's Windows pieces shared by the DLL and its tests: the settings file beside the
// DLL ([AGPS] Server, Port, Account, Password; the account and the password are kept nowhere
// else and are empty unless the file names them) and the transports of the link kinds.
#include <cstdint>
#include <string>

#include "legacy/qlp_protocol/api.h"
#include "legacy/qlp_protocol/lib_parts.h"

namespace qlp {

AidingSettings ReadAidingSettings(const std::wstring& iniPath);

// The serial ports and sockets of the link kinds.
TransportFactory& WindowsTransports();

}  // namespace qlp
